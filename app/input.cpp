#include "app/input.h"

#include "app/frame_record.h"

InputState inputUp = 0;
InputState inputDown = 0;
InputState inputLeft = 0;
InputState inputRight = 0;
InputState inputFire = 0;

IDirectInput8A* directInput = nullptr;
IDirectInputDevice8A* joystick = nullptr;
bool joystickPresent = false;
DIJOYSTATE joystickState = {};

void initJoystick(HINSTANCE instance) {
    joystickPresent = true;
    if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  reinterpret_cast<LPVOID*>(&directInput), nullptr))) {
        joystickPresent = false;
        return;
    }
    if (FAILED(directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, enumJoystickCallback, nullptr,
                                        DIEDFL_ATTACHEDONLY)))
        joystickPresent = false;
    if (joystick == nullptr) joystickPresent = false;
    if (joystickPresent) {
        // Results ignored: a controller that will not take the format simply reads nothing.
        joystick->SetDataFormat(&c_dfDIJoystick);
        joystick->Acquire();
    }
}

BOOL CALLBACK enumJoystickCallback(LPCDIDEVICEINSTANCEA instance, LPVOID) {
    if (FAILED(directInput->CreateDevice(instance->guidInstance, &joystick, nullptr)))
        return DIENUM_CONTINUE;
    return DIENUM_STOP;
}

namespace {

bool keyDown(int virtualKey) {
    return (GetKeyState(virtualKey) & 0x80) != 0;
}

}  // namespace

void pollJoystick() {
    // A detached controller fails here, which the program goes on without (the frame's record
    // notes it): what joystickState then holds is the device's to say (ours leaves a released
    // controller).
    joystick->Poll();
    const HRESULT read = joystick->GetDeviceState(sizeof(DIJOYSTATE), &joystickState);
    frameInProgress().controllerAnswered = SUCCEEDED(read);
}

void updateInput() {
    Controls controls{inputUp, inputDown, inputLeft, inputRight, inputFire};
    // What the step reads goes into the frame's record as it is read.
    FrameRecord& frame = frameInProgress();
    // The keys are read in the pass's order: up, down, left, right, fire.
    frame.keys = ControlsDown{.up = keyDown(VK_UP),
                              .down = keyDown(VK_DOWN),
                              .left = keyDown(VK_LEFT),
                              .right = keyDown(VK_RIGHT),
                              .fire = keyDown(VK_SPACE)};
    keyboardPass(controls, frame.keys);
    if (joystickPresent) {
        pollJoystick();
        frame.controller =
            controllerConditions(joystickState.lX, joystickState.lY, joystickState.rgbButtons[0]);
        // Compared with what the keyboard pass has just written, not with the previous frame.
        controllerPass(controls, frame.controller);
    }
    inputUp = controls.inputUp;
    inputDown = controls.inputDown;
    inputLeft = controls.inputLeft;
    inputRight = controls.inputRight;
    inputFire = controls.inputFire;
    frame.controls = controls;
}

void releaseInput() {
    if (directInput != nullptr) {
        directInput->Release();
        directInput = nullptr;
    }
    if (joystick != nullptr) {
        joystick->Release();
        joystick = nullptr;
    }
}
