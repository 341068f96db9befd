// The COM root interface id, kept to this layer so it cannot clash with another layer's copy.
#pragma once

#include <windows.h>

namespace dinput8 {

inline constexpr GUID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace dinput8
