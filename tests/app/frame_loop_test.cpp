// The frame sequence as the whole program runs it: the fps count, the 30 ms pacing, messages
// against frames, the close request, the one reset and the shutdown.

#include <gtest/gtest.h>

#include <vector>

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/program_state.h"
#include "game/tables.h"
#include "render/graphics.h"
#include "tests/app/program_run.h"

namespace apptest {
namespace {

// The fps value each frame drew, and when each frame was presented.
struct FrameLog {
    std::vector<int> fpsShown{0};  // 1-based: fpsShown[n] is frame n's
    std::vector<uint64_t> presentedAt{0};
};

void logFrames(ProgramRun& run, FrameLog& log, uint32_t workMs = 0) {
    run.onFrame = [&run, &log, workMs](int) {
        log.fpsShown.push_back(fps);
        log.presentedAt.push_back(run.micros());
        run.advanceMs(workMs);
    };
}

TEST(FrameCount, FirstFrameShowsZeroThenOneUntilTheNextPublication) {
    ProgramRun run;
    FrameLog log;
    logFrames(run, log);
    ASSERT_EQ(run.run(40), 0);

    EXPECT_EQ(log.fpsShown[1], 0);
    // The first count publishes at once (the clock is far past 1000 ms); about a second passes
    // before the next one.
    for (int frame = 2; frame <= 36; ++frame) EXPECT_EQ(log.fpsShown[frame], 1) << frame;
    EXPECT_GT(log.fpsShown[40], 1);
}

// The count a steady frame time settles on: frames shorter than the pace wait for it, longer
// ones never wait (a count and a pace take a handful of clock readings, not a spin).
TEST(FrameCount, SteadyFramesReadTheirRate) {
    struct Row {
        uint32_t workMs;
        int frames;
        int settledFrom;
        int expectedFps;
        bool waits;
    };
    // 33 x 30 ms falls short of 1000 ms, 34 x 30 ms does not; 22 x 45 ms is 990 ms.
    for (const Row& row : {Row{0, 160, 80, 34, true}, Row{45, 100, 60, 23, false}}) {
        SCOPED_TRACE(::testing::Message() << row.workMs << " ms of work a frame");
        ProgramRun run;
        std::vector<int> fpsShown{0};
        std::vector<uint32_t> readings{0};
        run.onFrame = [&](int) {
            fpsShown.push_back(fps);
            readings.push_back(run.host.readings());
            run.advanceMs(row.workMs);
        };
        ASSERT_EQ(run.run(row.frames), 0);
        for (int frame = row.settledFrom; frame <= row.frames; ++frame) {
            EXPECT_EQ(fpsShown[frame], row.expectedFps) << frame;
            if (!row.waits) {
                EXPECT_LT(readings[frame] - readings[frame - 1], 8u) << frame;
            }
        }
    }
}

// The first frame does not wait; each later one starts 30 ms after the one before, across the
// wrap of the 32-bit millisecond clock too.
TEST(FramePacing, FramesStartThirtyMillisecondsApart) {
    struct Row {
        const char* what;
        uint32_t startMs;
        int frames;
        bool crossesTheWrap;
    };
    for (const Row& row : {Row{"from a clock far from its wrap", 10'000'000, 6, false},
                           Row{"across the wrap", 0xFFFFFFFFu - 100, 12, true}}) {
        SCOPED_TRACE(row.what);
        ProgramRun run(row.startMs);
        FrameLog log;
        logFrames(run, log);
        ASSERT_EQ(run.run(row.frames), 0);
        EXPECT_LT(log.presentedAt[2] - log.presentedAt[1], 1000u);  // under a millisecond
        if (row.crossesTheWrap) {
            ASSERT_GT(run.micros() / 1000, uint64_t{0xFFFFFFFF});
        }
        for (int frame = 3; frame <= row.frames; ++frame) {
            EXPECT_GE(log.presentedAt[frame] - log.presentedAt[frame - 1], 29'900u) << frame;
            EXPECT_LT(log.presentedAt[frame] - log.presentedAt[frame - 1], 31'000u) << frame;
        }
    }
}

TEST(MessageLoop, EveryWaitingMessageIsHandledBeforeTheNextFrame) {
    ProgramRun run;
    std::vector<InputState> up{0}, left{0};
    run.onFrame = [&](int frame) {
        up.push_back(inputUp);
        left.push_back(inputLeft);
        if (frame == 1) {
            // Down and up again before frame 2: were a frame run between them, it would see up.
            run.keyDown(VK_UP);
            run.keyUp(VK_UP);
            run.keyDown(VK_LEFT);
        }
    };
    ASSERT_EQ(run.run(3), 0);
    EXPECT_EQ(up[2], 0);
    EXPECT_EQ(left[2], 1);
    EXPECT_EQ(left[3], 2);
}

TEST(MessageLoop, CloseEndsTheLoopAtItsNextTestLeavingLaterMessagesUntaken) {
    ProgramRun run;
    run.onFrame = [&](int frame) {
        if (frame != 3) return;
        run.close();
        run.keyDown(VK_SPACE);
    };
    EXPECT_EQ(run.run(1000), 0);
    EXPECT_EQ(run.framesPresented(), 3);
    // One message per pass: the close was handled, then the loop ended before the next message.
    EXPECT_EQ(run.host.pendingEvents(), 1u);
    EXPECT_EQ(GetKeyState(VK_SPACE) & 0x80, 0);
    // The window is not destroyed: it goes with the process.
    EXPECT_EQ(run.host.windows().size(), 1u);
}

TEST(MessageLoop, ShutdownReleasesEveryObjectAndClearsItsHandle) {
    ProgramRun run;
    run.host.attachController(1, "pad");
    bool allMade = false;
    run.onFrame = [&](int) {
        allMade = direct3d && device && textures[0] && directInput && joystick;
    };
    ASSERT_EQ(run.run(2), 0);
    EXPECT_TRUE(allMade) << "the atlas is read from the tests' working directory";
    EXPECT_EQ(direct3d, nullptr);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(textures[0], nullptr);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(directInput, nullptr);
    EXPECT_EQ(joystick, nullptr);
}

TEST(WorldReset, RunsInTheFirstFrameOnly) {
    ProgramRun run;
    world.stageFrame = 150;  // kept by the reset
    std::vector<int32_t> shipHp{0};
    run.onFrame = [&](int frame) {
        if (frame == 1) {
            EXPECT_EQ(world.resetRequested, 0);
            EXPECT_EQ(world.playerSlot, 0);
            EXPECT_EQ(world.actors[0].type, kShip);
            EXPECT_EQ(world.actors[0].hp, 3);  // placed by the reset the program start asks for
            EXPECT_EQ(world.stageFrame, 151);
            world.actors[0].hp = 0;  // the ship destroyed: nothing restarts the game
            world.score = 77;
        }
        shipHp.push_back(world.actors[0].hp);
    };
    ASSERT_EQ(run.run(5), 0);
    EXPECT_EQ(shipHp[1], 0);
    for (int frame = 2; frame <= 5; ++frame) EXPECT_EQ(shipHp[frame], 0) << frame;
    EXPECT_EQ(world.score, 77);
}

TEST(Window, HasItsTitleClientSizeMinimiseBoxAndIsVisibleFromCreation) {
    ProgramRun run;
    ASSERT_EQ(run.run(1), 0);
    ASSERT_EQ(run.host.windows().size(), 1u);
    const host::ScriptedHost::WindowRecord& window = run.host.windows()[0];
    EXPECT_EQ(window.title, "Zantoria");
    EXPECT_EQ(window.desc.clientWidth, 480);
    EXPECT_EQ(window.desc.clientHeight, 640);
    EXPECT_TRUE(window.desc.minimizeBox);
    EXPECT_TRUE(window.desc.visible);
    EXPECT_TRUE(run.host.messageBoxes().empty());
}

TEST(StartUp, WithoutVideoTheFirstBoxEndsTheProgramBeforeAnyWindow) {
    ProgramRun run;
    run.host.setVideoAvailable(false);
    EXPECT_EQ(run.run(1), 0);
    EXPECT_EQ(run.framesPresented(), 0);
    EXPECT_TRUE(run.host.windows().empty());
    ASSERT_EQ(run.host.messageBoxes().size(), 1u);
    EXPECT_EQ(run.host.messageBoxes()[0].text, "Direct3D の作成に失敗しました。");
    EXPECT_EQ(run.host.messageBoxes()[0].caption, "Base");
}

TEST(StartUp, WithNoDeviceKindTheSecondBoxEndsTheProgramWithTheWindowShown) {
    ProgramRun run;
    run.host.setDeviceSupport({false, false, false});
    EXPECT_EQ(run.run(1), 0);
    EXPECT_EQ(run.framesPresented(), 0);
    EXPECT_EQ(run.host.windows().size(), 1u);
    ASSERT_EQ(run.host.messageBoxes().size(), 1u);
    EXPECT_EQ(run.host.messageBoxes()[0].text, "Direct3D の初期化に失敗しました。");
    EXPECT_EQ(run.host.messageBoxes()[0].caption, "Zantoria");
    EXPECT_EQ(direct3d, nullptr);
}

TEST(StartUp, DeviceFallingBackToTheReferenceKindStartsSilently) {
    ProgramRun run;
    run.host.setDeviceSupport({false, false, true});
    EXPECT_EQ(run.run(2), 0);
    EXPECT_EQ(run.framesPresented(), 2);
    EXPECT_TRUE(run.host.messageBoxes().empty());
}

}  // namespace
}  // namespace apptest
