// The keyboard as the desktop host hands it on: SDL's keys to the program's virtual keys, and the
// keys that are the window's own (Alt+F4 closes, F11 and Alt+Enter switch fullscreen), which the
// program never sees.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

namespace host {

// The virtual key SDL's key stands for; 0 for a key the program cannot name.
uint32_t virtualKeyOf(SDL_Keycode key);

enum class KeyAction { Ignore, Deliver, Close, ToggleFullscreen };

struct RoutedKey {
    KeyAction action = KeyAction::Ignore;
    uint32_t virtualKey = 0;  // for Deliver
};

class KeyRouter {
  public:
    // One press (down) or release of a key, with the modifiers held and whether it is the key's
    // own repeat.
    RoutedKey route(SDL_Keycode key, uint16_t modifiers, bool down, bool repeat);

  private:
    // A Return whose press was taken as Alt+Enter; its release is taken too.
    bool returnTaken_ = false;
};

}  // namespace host
