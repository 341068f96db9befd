// How the platform's window handles name host windows: the handle is the host's window id. The
// Windows layer hands them out, the device presents into the window they name.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/host/host.h"

namespace platform {

inline HWND handleOf(host::WindowId id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}
inline host::WindowId windowIdOf(HWND hwnd) {
    return static_cast<host::WindowId>(reinterpret_cast<uintptr_t>(hwnd));
}

}  // namespace platform
