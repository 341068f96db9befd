#pragma once
// The frame driver of zantoria-replay: from program start, each frame resets the world when asked,
// runs the input step (keyboard pass, then controller pass), the simulation steps, and traces.

#include <cstdint>

#include "game/input.h"
#include "game/world.h"
#include "tools/replay/input_script.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/trace.h"

namespace zt::replay {

// One frame's input step from what is held, as the program's updateInput does it.
void applyHeldInput(Controls& controls, const HeldInput& held, bool controllerPresent);

// Runs frames from a world at program start (resetRequested set), traces each frame and compares
// the frames a recorded run checks.
void runReplay(World& world, uint64_t frames, const InputScript& script, TraceWriter& trace,
               ReplayChecks* checks = nullptr);

}  // namespace zt::replay
