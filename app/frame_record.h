#pragma once
// What each frame of the program read, and where it ended, as the frame loop keeps it: the keys
// and the controller its input step read, the controls the world was stepped with, whether it
// counted its frame rate, and the world it left. The frame loop fills the record of the frame
// running and steps the world with its controls; at the frame's end the record becomes the last
// frame's, which stays as it is until the next frame ends. Whoever watches the program run (the
// recorder, tests) reads that one, and never writes it.

#include <cstdint>

#include "game/input.h"
#include "game/world.h"

struct FrameRecord {
    uint64_t frame = 0;  // frames ended since the program started, this one the last
    ControlsDown keys;   // the five keys as the input step read them
    // The controller's conditions as the input step read them (none when it has no controller),
    // and whether its state came back when read: a controller pulled out answers no more.
    ControlsDown controller;
    bool controllerAnswered = false;
    Controls controls;         // what the world was stepped with
    bool rateCounted = false;  // the frame published its frame rate
    const World* world = nullptr;
};

// The last frame that ended (frame 0, all else empty, before the first).
const FrameRecord& lastFrame();
// The frame running now, as far as it has read (its number is not yet set): for a watcher whose
// process ends in the middle of a frame that was played all the same.
const FrameRecord& frameUnderWay();

// The frame loop's own: the record of the frame running now, which its steps fill; its end, which
// makes that record the last frame's; and the state a fresh process starts in.
FrameRecord& frameInProgress();
void endFrameRecord();
void resetFrameRecords();
