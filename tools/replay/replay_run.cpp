#include "tools/replay/replay_run.h"

#include "game/simulation.h"

namespace zt::replay {

void applyHeldInput(Controls& controls, const HeldInput& held, bool controllerPresent) {
    keyboardPass(controls, held.keyboard);
    if (controllerPresent) controllerPass(controls, held.controller);
}

void runReplay(World& world, uint64_t frames, const InputScript& script, TraceWriter& trace,
               ReplayChecks* checks) {
    Controls controls;
    InputCursor cursor(script);
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        if (world.resetRequested != 0) resetWorld(world);
        // As in the program: the controller is read only when one was there at start-up.
        applyHeldInput(controls, cursor.next(), script.controllerAtStart);
        simulateFrame(world, controls);
        trace.writeFrame(frame, world, controls);
        if (checks != nullptr) checks->checkFrame(frame, world, controls);
    }
}

}  // namespace zt::replay
