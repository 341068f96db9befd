#include "platform/host/sdl_pads.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace host {

namespace {

// The joystick buttons in DirectInput's order for a standard pad: the south face button first.
constexpr SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};

// SDL's -32768..32767 onto 0..65535, so that full deflection reaches both exact ends.
int32_t axisValue(Sint16 v) {
    return static_cast<int32_t>(v) + 32768;
}

}  // namespace

SdlPads::~SdlPads() {
    for (Pad& p : pads_)
        if (p.controller) SDL_GameControllerClose(p.controller);
}

bool SdlPads::ensure() {
    if (!tried_) {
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
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        bool open = std::any_of(pads_.begin(), pads_.end(), [instance](const Pad& p) {
            return p.controller &&
                   SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.controller)) == instance;
        });
        if (open) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller) continue;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
        const char* serialText = SDL_JoystickGetSerial(joystick);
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
    closeDetached();
    openNew();
    return static_cast<int>(
        std::count_if(pads_.begin(), pads_.end(), [](const Pad& p) { return p.controller; }));
}

bool SdlPads::info(int index, ControllerInfo& info) const {
    if (index < 0) return false;
    for (const Pad& p : pads_) {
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
    // The D-pad is the stick at full deflection, as a pad's driver reports it to DirectInput.
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) s.x = 0;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) s.x = 65535;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP)) s.y = 0;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) s.y = 65535;
    for (size_t i = 0; i < std::size(kButtons); ++i)
        s.buttons[i] = SDL_GameControllerGetButton(p, kButtons[i]) ? 0x80 : 0;
    state = s;
    return true;
}

}  // namespace host
