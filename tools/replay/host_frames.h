#pragma once
// What the recorder's and the player's hosts share: the program's keys and its window's close.

#include <windows.h>

#include <cstdint>

#include "game/input.h"
#include "platform/host/host.h"

namespace zt::replay {

struct KeyBinding {
    bool ControlsDown::*control;
    uint32_t virtualKey;
};
// The five keys the program reads, in the order its input step reads them.
inline constexpr KeyBinding kProgramKeys[] = {
    {&ControlsDown::up, VK_UP},      {&ControlsDown::down, VK_DOWN},
    {&ControlsDown::left, VK_LEFT},  {&ControlsDown::right, VK_RIGHT},
    {&ControlsDown::fire, VK_SPACE},
};

inline host::Event windowEvent(host::EventKind kind, host::WindowId window, uint32_t virtualKey) {
    host::Event event;
    event.kind = kind;
    event.window = window;
    event.virtualKey = virtualKey;
    return event;
}

}  // namespace zt::replay
