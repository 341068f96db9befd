/*
 * Each part of the layer clears its own state; this call runs all three resets.
 */
#include "platform/win32/platform_state.h"

#include "platform/win32/key_state.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window_registry.h"

namespace win32 {

void resetPlatformState() {
    resetMessageQueue();
    resetWindows();
    resetKeyState();
}

}  // namespace win32
