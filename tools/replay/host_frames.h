#pragma once
// What the recorder's and the player's hosts share: the program's keys and its window's close.

#include <cstdint>
#include <iterator>

#include "game/input.h"
#include "platform/host/host.h"
#include "platform/host/host_facts.h"

namespace zt::replay {

struct KeyBinding {
    bool ControlsDown::*control;
    uint32_t virtualKey;
};
// The five keys the program reads, in the order its input step reads them.
inline constexpr KeyBinding kProgramKeys[] = {
    {&ControlsDown::up, host::facts::kProgramKeys[0].virtualKey},
    {&ControlsDown::down, host::facts::kProgramKeys[1].virtualKey},
    {&ControlsDown::left, host::facts::kProgramKeys[2].virtualKey},
    {&ControlsDown::right, host::facts::kProgramKeys[3].virtualKey},
    {&ControlsDown::fire, host::facts::kProgramKeys[4].virtualKey},
};
static_assert(std::size(kProgramKeys) == std::size(host::facts::kProgramKeys));

inline host::Event windowEvent(host::EventKind kind, host::WindowId window, uint32_t virtualKey) {
    host::Event event;
    event.kind = kind;
    event.window = window;
    event.virtualKey = virtualKey;
    return event;
}

}  // namespace zt::replay
