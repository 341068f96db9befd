// How the platform layer's window handles name host windows: the handle is the host's window id.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/host/host.h"

namespace win32 {

inline HWND handleOf(host::WindowId id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}
inline host::WindowId windowIdOf(HWND hwnd) {
    return static_cast<host::WindowId>(reinterpret_cast<uintptr_t>(hwnd));
}

}  // namespace win32
