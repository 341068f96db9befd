// The program's record of each frame, as a watcher reads it: at every frame's end it holds what
// that frame's input step read (keys, the controller and whether it answered), the controls the
// world was stepped with and whether the frame rate was counted; while the next frame runs, it
// stays the last frame's.

#include <gtest/gtest.h>

#include <vector>

#include "app/frame_loop.h"
#include "app/frame_record.h"
#include "app/input.h"
#include "app/program_state.h"
#include "tests/app/program_run.h"

namespace apptest {
namespace {

bool same(const ControlsDown& a, const ControlsDown& b) {
    return a.up == b.up && a.down == b.down && a.left == b.left && a.right == b.right &&
           a.fire == b.fire;
}

bool same(const Controls& a, const Controls& b) {
    return a.inputUp == b.inputUp && a.inputDown == b.inputDown && a.inputLeft == b.inputLeft &&
           a.inputRight == b.inputRight && a.inputFire == b.inputFire;
}

TEST(FrameRecord, HoldsWhatEachFrameReadUntilTheNextEnds) {
    struct Seen {
        ControlsDown keys;
        ControlsDown controller;
        bool answered = false;
        Controls controls;
        bool counted = false;
    };
    ProgramRun run;
    run.host.attachController(1, "pad");
    std::vector<Seen> expected(1);  // what each frame read, as the test made it and saw it
    std::vector<FrameRecord> records;
    Seen next;  // what the next frame will read
    DWORD lastFpsStamp = 0;
    run.onFrame = [&](int frame) {
        // Inside frame `frame`: the record is still the frame before's.
        records.push_back(lastFrame());
        Seen seen = next;
        seen.controls = {inputUp, inputDown, inputLeft, inputRight, inputFire};
        expected.push_back(seen);
        // This frame's count comes after its presentation: noted at the next one.
        if (frame > 1) expected[static_cast<size_t>(frame - 1)].counted = fpsStamp != lastFpsStamp;
        lastFpsStamp = fpsStamp;
        run.advanceMs(30);

        // The next frame's keys and controller, on a pattern of their own.
        const bool fireDown = frame % 4 < 2;
        if (fireDown != next.keys.fire) fireDown ? run.keyDown(VK_SPACE) : run.keyUp(VK_SPACE);
        next.keys.fire = fireDown;
        const bool leftDown = frame % 7 == 3;
        if (leftDown != next.keys.left) leftDown ? run.keyDown(VK_LEFT) : run.keyUp(VK_LEFT);
        next.keys.left = leftDown;
        host::ControllerState pad;
        if (frame % 5 == 0) pad.y = 65535;
        if (frame % 3 == 0) pad.buttons[0] = 0x80;
        if (frame == 20) run.host.detachController(1);
        if (frame == 24) run.host.attachController(1, "pad");
        run.host.setControllerState(1, pad);
        next.answered = frame < 20 || frame >= 24;
        next.controller =
            next.answered ? controllerConditions(pad.x, pad.y, pad.buttons[0]) : ControlsDown{};
    };
    // The first frame's input: nothing held, the controller attached and at rest.
    next.answered = true;
    ASSERT_EQ(run.run(40), 0);

    ASSERT_EQ(records.size(), 40u);
    const FrameRecord& last = lastFrame();
    EXPECT_EQ(last.frame, 40u);
    EXPECT_EQ(last.world, &world);
    for (size_t i = 0; i < records.size(); ++i) {
        const FrameRecord& r = records[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(r.frame, i);
        if (i == 0) {
            EXPECT_EQ(r.world, nullptr);
            continue;
        }
        const Seen& e = expected[i];
        EXPECT_EQ(r.world, &world);
        EXPECT_TRUE(same(r.keys, e.keys));
        EXPECT_TRUE(same(r.controller, e.controller));
        EXPECT_EQ(r.controllerAnswered, e.answered);
        EXPECT_TRUE(same(r.controls, e.controls));
        EXPECT_EQ(r.rateCounted, e.counted);
    }
    // The frame rate is counted at the first frame, then once a second of frames (30 ms each).
    EXPECT_TRUE(records[1].rateCounted);
    int counts = 0;
    for (const FrameRecord& r : records) counts += r.rateCounted ? 1 : 0;
    EXPECT_GE(counts, 2);
}

// A program without a controller reads none: nothing of one is recorded.
TEST(FrameRecord, WithoutAControllerNoneIsRead) {
    ProgramRun run;
    run.keyDown(VK_UP);
    ASSERT_EQ(run.run(3), 0);
    const FrameRecord& last = lastFrame();
    EXPECT_EQ(last.frame, 3u);
    EXPECT_TRUE(last.keys.up);
    EXPECT_FALSE(last.controllerAnswered);
    EXPECT_TRUE(same(last.controller, ControlsDown{}));
    EXPECT_EQ(last.controls.inputUp, 2);
}

}  // namespace
}  // namespace apptest
