#pragma once
// The five controls from the keyboard and the first game controller, read once per frame.

#include <windows.h>
#include <dinput.h>

#include "game/input.h"

extern InputState inputUp;
extern InputState inputDown;
extern InputState inputLeft;
extern InputState inputRight;
extern InputState inputFire;

extern IDirectInput8A* directInput;
extern IDirectInputDevice8A* joystick;
extern bool joystickPresent;  // decided once at start-up
extern DIJOYSTATE joystickState;

// Opens the first attached game controller that can be created; any failure leaves the game on
// the keyboard alone, silently.
void initJoystick(HINSTANCE instance);
BOOL CALLBACK enumJoystickCallback(LPCDIDEVICEINSTANCEA instance, LPVOID context);
void pollJoystick();
void updateInput();
// Releases the DirectInput object, then the controller.
void releaseInput();
