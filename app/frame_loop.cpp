#include "app/frame_loop.h"

#include "app/frame_record.h"
#include "app/input.h"
#include "app/program_state.h"
#include "game/simulation.h"
#include "render/frame.h"

int quitRequested = 0;
HWND mainWindow = nullptr;
int frameCount = 0;
int fps = 0;
DWORD fpsStamp = 0;
DWORD frameStamp = 0;

void tickFrame() {
    if (world.resetRequested != 0) resetWorld(world);
    updateInput();
    // Stepped with the controls the frame's record holds, so what it says the frame ran on is.
    simulateFrame(world, frameInProgress().controls);
    renderFrame(world, fps);
    countFrame();
    paceFrame();
    endFrameRecord();
}

void countFrame() {
    frameCount += 1;
    if (timeGetTime() - fpsStamp < kFpsInterval) return;
    fps = frameCount;
    frameCount = 0;
    fpsStamp = timeGetTime();
    frameInProgress().rateCounted = true;
}

void paceFrame() {
    // Unsigned differences keep the wait finite across the clock's wrap at 2^32 ms.
    while (timeGetTime() - frameStamp < kFrameInterval) {
    }
    frameStamp = timeGetTime();
}
