// The game controllers the desktop host shows the program: every pad seen since start-up, each
// with an id that stays its own while it comes and goes, read in DirectInput's layout.
#pragma once

#include <SDL_gamecontroller.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace host {

class SdlPads {
  public:
    SdlPads() = default;
    ~SdlPads();
    SdlPads(const SdlPads&) = delete;
    SdlPads& operator=(const SdlPads&) = delete;

    // Starts SDL's controller subsystem the first time; whether it is up.
    bool ensure();
    bool up() const { return up_; }

    // The pads attached now, their list brought up to date first.
    int count();
    bool info(int index, ControllerInfo& info) const;
    bool read(uint32_t id, ControllerState& state);

    // A pad came or went (SDL's device events).
    void added() { openNew(); }
    void removed() { closeDetached(); }

  private:
    // A pad that goes away keeps its entry (without a controller), so that the same pad plugged
    // in again gets its id back: SDL numbers it anew.
    struct Pad {
        uint32_t id = 0;
        SDL_JoystickGUID guid{};
        std::string serial;
        SDL_GameController* controller = nullptr;  // null while detached
    };

    void openNew();
    void closeDetached();
    Pad* withId(uint32_t id);

    bool tried_ = false;
    bool up_ = false;
    std::vector<Pad> pads_;
    uint32_t nextId_ = 1;
};

}  // namespace host
