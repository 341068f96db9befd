#include "platform/host/sdl_keys.h"

#include <windows.h>  // the virtual-key names only

namespace host {

namespace {

// SDL keycodes and the Windows virtual keys they stand for; letters and digits are mapped by
// their ASCII codes below.
struct KeyPair {
    SDL_Keycode sdl;
    uint32_t vk;
};
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_KP_0, VK_NUMPAD0},
    {SDLK_KP_1, VK_NUMPAD1},
    {SDLK_KP_2, VK_NUMPAD2},
    {SDLK_KP_3, VK_NUMPAD3},
    {SDLK_KP_4, VK_NUMPAD4},
    {SDLK_KP_5, VK_NUMPAD5},
    {SDLK_KP_6, VK_NUMPAD6},
    {SDLK_KP_7, VK_NUMPAD7},
    {SDLK_KP_8, VK_NUMPAD8},
    {SDLK_KP_9, VK_NUMPAD9},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_F1, VK_F1},
    {SDLK_F2, VK_F2},
    {SDLK_F3, VK_F3},
    {SDLK_F4, VK_F4},
    {SDLK_F5, VK_F5},
    {SDLK_F6, VK_F6},
    {SDLK_F7, VK_F7},
    {SDLK_F8, VK_F8},
    {SDLK_F9, VK_F9},
    {SDLK_F10, VK_F10},
    {SDLK_F11, VK_F11},
    {SDLK_F12, VK_F12},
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
    const uint32_t vk = virtualKeyOf(key);
    if (vk == 0) return {KeyAction::Ignore};
    return {KeyAction::Deliver, vk};
}

}  // namespace host
