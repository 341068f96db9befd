#include "platform/host/sdl_keys.h"

#include "platform/host/host_facts.h"

namespace host {

namespace {

// SDL keycodes and the virtual keys they stand for; letters and digits are mapped by their
// ASCII codes below.
struct KeyPair {
    SDL_Keycode sdl;
    uint32_t vk;
};
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, facts::kVkBack},
    {SDLK_TAB, facts::kVkTab},
    {SDLK_RETURN, facts::kVkReturn},
    {SDLK_KP_ENTER, facts::kVkReturn},
    {SDLK_LSHIFT, facts::kVkShift},
    {SDLK_RSHIFT, facts::kVkShift},
    {SDLK_LCTRL, facts::kVkControl},
    {SDLK_RCTRL, facts::kVkControl},
    {SDLK_LALT, facts::kVkMenu},
    {SDLK_RALT, facts::kVkMenu},
    {SDLK_PAUSE, facts::kVkPause},
    {SDLK_CAPSLOCK, facts::kVkCapital},
    {SDLK_ESCAPE, facts::kVkEscape},
    {SDLK_SPACE, facts::kVkSpace},
    {SDLK_PAGEUP, facts::kVkPrior},
    {SDLK_PAGEDOWN, facts::kVkNext},
    {SDLK_END, facts::kVkEnd},
    {SDLK_HOME, facts::kVkHome},
    {SDLK_LEFT, facts::kVkLeft},
    {SDLK_UP, facts::kVkUp},
    {SDLK_RIGHT, facts::kVkRight},
    {SDLK_DOWN, facts::kVkDown},
    {SDLK_INSERT, facts::kVkInsert},
    {SDLK_DELETE, facts::kVkDelete},
    {SDLK_KP_0, facts::numpadKey(0)},
    {SDLK_KP_1, facts::numpadKey(1)},
    {SDLK_KP_2, facts::numpadKey(2)},
    {SDLK_KP_3, facts::numpadKey(3)},
    {SDLK_KP_4, facts::numpadKey(4)},
    {SDLK_KP_5, facts::numpadKey(5)},
    {SDLK_KP_6, facts::numpadKey(6)},
    {SDLK_KP_7, facts::numpadKey(7)},
    {SDLK_KP_8, facts::numpadKey(8)},
    {SDLK_KP_9, facts::numpadKey(9)},
    {SDLK_KP_MULTIPLY, facts::kVkMultiply},
    {SDLK_KP_PLUS, facts::kVkAdd},
    {SDLK_KP_MINUS, facts::kVkSubtract},
    {SDLK_KP_PERIOD, facts::kVkDecimal},
    {SDLK_KP_DIVIDE, facts::kVkDivide},
    {SDLK_F1, facts::functionKey(1)},
    {SDLK_F2, facts::functionKey(2)},
    {SDLK_F3, facts::functionKey(3)},
    {SDLK_F4, facts::functionKey(4)},
    {SDLK_F5, facts::functionKey(5)},
    {SDLK_F6, facts::functionKey(6)},
    {SDLK_F7, facts::functionKey(7)},
    {SDLK_F8, facts::functionKey(8)},
    {SDLK_F9, facts::functionKey(9)},
    {SDLK_F10, facts::functionKey(10)},
    {SDLK_F11, facts::functionKey(11)},
    {SDLK_F12, facts::functionKey(12)},
};

}  // namespace

uint32_t virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
    for (const KeyPair& k : kKeys)
        if (k.sdl == key) return k.vk;
    return 0;  // a key the program cannot name
}

RoutedKey KeyRouter::route(SDL_Keycode key, uint16_t modifiers, bool down, bool repeat) {
    // Alt+F4 closes the window where no window manager takes it first.
    if (down && key == SDLK_F4 && (modifiers & KMOD_ALT))
        return {repeat ? KeyAction::Ignore : KeyAction::Close};
    // F11 and Alt+Enter switch fullscreen on and off. They are the window's, as Alt+F4 is: the
    // program never sees them.
    if (key == SDLK_F11) return {down && !repeat ? KeyAction::ToggleFullscreen : KeyAction::Ignore};
    // Pause and P pause and resume, in the host: the program only finds its clock stopped.
    if (key == SDLK_PAUSE || key == SDLK_p)
        return {down && !repeat ? KeyAction::TogglePause : KeyAction::Ignore};
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        if (down && (modifiers & KMOD_ALT)) {
            returnTaken_ = true;
            return {repeat ? KeyAction::Ignore : KeyAction::ToggleFullscreen};
        }
        if (returnTaken_) {
            if (!down) returnTaken_ = false;
            return {KeyAction::Ignore};
        }
    }
    const uint32_t vk = map_.press(virtualKeyOf(key), down);
    if (vk == 0) return {KeyAction::Ignore};
    return {KeyAction::Deliver, vk};
}

}  // namespace host
