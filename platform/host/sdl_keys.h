// The keyboard as the desktop host hands it on: SDL's keys to the program's virtual keys through
// the player's key map, and the keys that are the window's own (Alt+F4 closes, F11 and Alt+Enter
// switch fullscreen, Pause and P pause), which the program never sees.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

#include "platform/host/key_map.h"

namespace host {

// The virtual key SDL's key stands for; 0 for a key the program cannot name.
uint32_t virtualKeyOf(SDL_Keycode key);

enum class KeyAction { Ignore, Deliver, Close, ToggleFullscreen, TogglePause };

struct RoutedKey {
    KeyAction action = KeyAction::Ignore;
    uint32_t virtualKey = 0;  // for Deliver
};

class KeyRouter {
  public:
    KeyRouter() = default;
    explicit KeyRouter(KeyMap map) : map_(map) {}

    // One press (down) or release of a key, with the modifiers held and whether it is the key's
    // own repeat.
    RoutedKey route(SDL_Keycode key, uint16_t modifiers, bool down, bool repeat);

  private:
    KeyMap map_;
    // A Return whose press was taken as Alt+Enter; its release is taken too.
    bool returnTaken_ = false;
};

}  // namespace host
