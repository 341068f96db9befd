// What the message queue needs to know of the windows: which exist, and which one takes
// messages that name no window of ours.
#pragma once

#include <windows.h>

#include "platform/host/host.h"

namespace win32 {

// The handle of a live window for a host window id; a host event naming window 0 goes to the
// window made last. Null when there is no such window.
HWND windowForHostEvent(host::WindowId id);

void resetWindows();

}  // namespace win32
