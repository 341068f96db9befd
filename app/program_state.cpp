/*
 * Defines the world and rewinds it, with the frame loop, input and graphics globals, by plain
 * assignment.
 */
#include "app/program_state.h"

#include "app/frame_loop.h"
#include "app/frame_record.h"
#include "app/input.h"
#include "render/graphics.h"

World world;

void restoreProgramStart() {
    world = World{};
    quitRequested = 0;
    mainWindow = nullptr;
    frameCount = 0;
    fps = 0;
    fpsStamp = 0;
    frameStamp = 0;
    // The next frame to end is numbered 1 again.
    resetFrameRecords();
    inputUp = inputDown = inputLeft = inputRight = inputFire = 0;
    // Overwritten without Release: an object still held would leak.
    directInput = nullptr;
    joystick = nullptr;
    joystickPresent = false;
    joystickState = {};
    direct3d = nullptr;
    device = nullptr;
    presentParams = {};
    for (IDirect3DTexture8*& texture : textures) texture = nullptr;
    font = nullptr;
}
