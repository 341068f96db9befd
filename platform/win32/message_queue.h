// The thread's message queue: messages made from host events, waiting to be taken.
#pragma once

namespace win32 {

void resetMessageQueue();

}  // namespace win32
