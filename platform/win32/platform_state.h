// The layer keeps per-process state (classes, windows, the message queue, the key state). Tests
// and tools that run the program more than once in one process start each run from nothing.
#pragma once

namespace win32 {

// Forgets every class, window, queued message and key state, as a new process would start.
void resetPlatformState();

}  // namespace win32
