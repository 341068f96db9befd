#pragma once
// The frame sequence, the frames-per-second count and the 30 ms pacing.

#include <windows.h>

extern int quitRequested;  // set by the window's close request; ends the message loop
extern HWND mainWindow;
extern int frameCount;    // frames counted since fps was last published
extern int fps;           // frames counted in the last completed interval of 1000 ms or more
extern DWORD fpsStamp;    // clock reading when fps was last published
extern DWORD frameStamp;  // clock reading at the end of the previous frame's wait

inline constexpr DWORD kFrameInterval = 30;  // ms from one frame's wait to the next frame
inline constexpr DWORD kFpsInterval = 1000;  // ms between publications of fps

// One frame: the reset when asked, input, the simulation, rendering, the count and the wait.
void tickFrame();
void countFrame();
// Busy-waits until 30 ms have passed since the previous frame's wait ended.
void paceFrame();
