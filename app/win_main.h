#pragma once
// The window procedure of the class "BASE": a close request ends the loop, the rest is default.

#include <windows.h>

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
