// The thread's key state, as the key messages taken from the queue have left it.
#pragma once

#include <windows.h>

namespace win32 {

bool keyDown(WPARAM virtualKey);
// Called as a key message is taken from the queue, so that GetKeyState follows what was taken.
void noteKeyMessage(UINT message, WPARAM virtualKey);
// Called as focus leaves: no key stays held once the window stops hearing the keyboard.
void releaseHeldKeys();
void resetKeyState();

}  // namespace win32
