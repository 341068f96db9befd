/*
 * Tracks game controllers through SDL and turns a pad's left stick, d-pad and buttons into the
 * host's axis and button values. ensure() starts the subsystem; until that has succeeded there are
 * no pads to list or read. count() brings the shared list up to date, info() picks from that list
 * by position, and read() finds a pad by id and can reopen it on its own. Entries are not erased:
 * a detached pad only loses its controller pointer, which is how the other methods tell it from an
 * attached one.
 */
#include "platform/host/sdl_pads.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/host/host_facts.h"

namespace host {

namespace {

// SDL's button for each of a standard pad's.
SDL_GameControllerButton sdlButton(facts::PadButton b) {
    switch (b) {
        case facts::PadButton::South:
            return SDL_CONTROLLER_BUTTON_A;
        case facts::PadButton::East:
            return SDL_CONTROLLER_BUTTON_B;
        case facts::PadButton::West:
            return SDL_CONTROLLER_BUTTON_X;
        case facts::PadButton::North:
            return SDL_CONTROLLER_BUTTON_Y;
        case facts::PadButton::LeftShoulder:
            return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        case facts::PadButton::RightShoulder:
            return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        case facts::PadButton::Back:
            return SDL_CONTROLLER_BUTTON_BACK;
        case facts::PadButton::Start:
            return SDL_CONTROLLER_BUTTON_START;
        case facts::PadButton::LeftStick:
            return SDL_CONTROLLER_BUTTON_LEFTSTICK;
        case facts::PadButton::RightStick:
            return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
        case facts::PadButton::Guide:
            return SDL_CONTROLLER_BUTTON_GUIDE;
    }
    // Reached only by a value outside the cases; SDL reports its invalid button as not pressed.
    return SDL_CONTROLLER_BUTTON_INVALID;
}

// SDL's -32768..32767 onto 0..65535, so that full deflection reaches both exact ends.
int32_t axisValue(Sint16 v) {
    // -32768 becomes 0, a centred 0 becomes 32768 and 32767 becomes 65535.
    return static_cast<int32_t>(v) + 32768;
}

}  // namespace

SdlPads::~SdlPads() {
    for (Pad& p : pads_)
        if (p.controller) SDL_GameControllerClose(p.controller);
}

bool SdlPads::ensure() {
    if (!tried_) {
        // Set before the attempt, so a failed start is remembered and not tried again on later
        // calls.
        tried_ = true;
        up_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return up_;
}

void SdlPads::openNew() {
    if (!up_) return;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // The index i shifts as devices come and go, so open pads are recognised by instance id,
        // which stays fixed for one connection.
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        bool open = std::any_of(pads_.begin(), pads_.end(), [instance](const Pad& p) {
            return p.controller &&
                   SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.controller)) == instance;
        });
        // Opening a pad twice would raise SDL's reference count, and the single close made later
        // would not release it.
        if (open) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller) continue;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
        const char* serialText = SDL_JoystickGetSerial(joystick);
        // A pad without a serial gets an empty one, so identical pads of that kind match on GUID
        // alone and the first detached entry is taken.
        std::string serial = serialText ? serialText : "";
        // The same make (and serial, where the pad reports one) in the place of a pad that went
        // away is that pad back again.
        auto back = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) {
            return !p.controller && std::memcmp(&p.guid, &guid, sizeof guid) == 0 &&
                   p.serial == serial;
        });
        if (back != pads_.end()) {
            back->controller = controller;
            continue;
        }
        pads_.push_back(Pad{nextId_++, guid, std::move(serial), controller});
    }
}

void SdlPads::closeDetached() {
    if (!up_) return;
    for (Pad& p : pads_) {
        if (!p.controller || SDL_GameControllerGetAttached(p.controller)) continue;
        SDL_GameControllerClose(p.controller);
        p.controller = nullptr;
    }
}

SdlPads::Pad* SdlPads::withId(uint32_t id) {
    for (Pad& p : pads_)
        if (p.id == id) return &p;
    return nullptr;
}

int SdlPads::count() {
    if (!ensure()) return 0;
    // Closing comes first: a pad with id 1 that was quickly replugged must free its entry before
    // openNew() can match it, or it would be listed as a new pad with another id.
    closeDetached();
    openNew();
    return static_cast<int>(
        std::count_if(pads_.begin(), pads_.end(), [](const Pad& p) { return p.controller; }));
}

bool SdlPads::info(int index, ControllerInfo& info) const {
    if (index < 0) return false;
    for (const Pad& p : pads_) {
        // Only attached pads use up the index. With entries attached, detached, attached, index 1
        // passes the first, skips the second without counting and lands on the third.
        if (!p.controller || index-- != 0) continue;
        info = ControllerInfo{};
        info.id = p.id;
        const char* name = SDL_GameControllerName(p.controller);
        std::strncpy(info.name, name ? name : "Game controller", sizeof info.name - 1);
        return true;
    }
    return false;
}

bool SdlPads::read(uint32_t id, ControllerState& state) {
    if (!up_) return false;
    // The getters below return SDL's stored state, so it is refreshed here without waiting for
    // event polling.
    SDL_GameControllerUpdate();
    Pad* pad = withId(id);
    if (!pad) return false;
    if (pad->controller && !SDL_GameControllerGetAttached(pad->controller)) closeDetached();
    if (!pad->controller) {
        // A pad that went away may be back before its event has been taken. Opening pads may
        // grow the list, so the entry is looked up again.
        openNew();
        pad = withId(id);
    }
    SDL_GameController* p = pad->controller;
    if (!p) return false;
    ControllerState s;
    s.x = axisValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX));
    s.y = axisValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY));
    facts::dpadAsStick(SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                       SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                       SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP),
                       SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN), s.x, s.y);
    for (size_t i = 0; i < std::size(facts::kButtonOrder); ++i)
        s.buttons[i] = SDL_GameControllerGetButton(p, sdlButton(facts::kButtonOrder[i]))
                           ? facts::kButtonDown
                           : 0;
    // Written only once the whole reading is done; on each false return the caller's state is
    // untouched.
    state = s;
    return true;
}

}  // namespace host
