#pragma once
// The largest surface the software device makes (texture or back buffer) and the length of a
// full mipmap chain, shared by the device and the DDS loader so a file the loader accepts is one
// the device can hold.

#include <algorithm>
#include <bit>
#include <cstdint>

namespace platform {

inline constexpr uint32_t kMaxSurfaceSize = 8192;

// Levels from width x height halving down to 1 x 1; 0 for an empty surface.
constexpr uint32_t fullChainLength(uint32_t width, uint32_t height) {
    const uint32_t side = std::max(width, height);
    return side == 0 ? 0 : static_cast<uint32_t>(std::bit_width(side));
}

inline constexpr uint32_t kMaxChainLength = fullChainLength(kMaxSurfaceSize, kMaxSurfaceSize);
static_assert(kMaxChainLength == 14);

}  // namespace platform
