/*
 * Runs the program one frame per tickFrame call: the polled controls step the shared world, which
 * is then drawn, counted and paced.
 */
#include "app/frame_loop.h"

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
    // Before the simulation, so the same frame already steps the fresh world.
    if (world.resetRequested != 0) resetWorld(world);
    updateInput();
    simulateFrame(world, Controls{inputUp, inputDown, inputLeft, inputRight, inputFire});
    // Shows the fps an earlier frame published, as countFrame runs afterwards.
    renderFrame(world, fps);
    countFrame();
    paceFrame();
}

void countFrame() {
    frameCount += 1;
    if (timeGetTime() - fpsStamp < kFpsInterval) return;
    fps = frameCount;
    frameCount = 0;
    fpsStamp = timeGetTime();
}

void paceFrame() {
    // Unsigned differences keep the wait finite across the clock's wrap at 2^32 ms.
    while (timeGetTime() - frameStamp < kFrameInterval) {
    }
    frameStamp = timeGetTime();
}
