// DDS files to A8R8G8B8 pixels, with no device: the header is validated against the bytes that
// are really there before anything is allocated, so any file, however malformed, gives either a
// decoded image or an error and never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/common/surface_limits.h"

namespace dds {

// Largest width or height accepted, the largest surface the device makes; bigger headers are
// refused as absurd.
inline constexpr std::uint32_t kMaxDimension = platform::kMaxSurfaceSize;
// Magic plus header.
inline constexpr std::size_t kHeaderBytes = 128;

enum class DdsError {
    None,
    TooShort,            // fewer bytes than magic and header
    BadMagic,            // not "DDS "
    BadHeaderSize,       // header size field is not 124
    BadPixelFormatSize,  // pixel-format size field is not 32
    ZeroSize,            // width or height 0
    TooLarge,            // width or height above kMaxDimension
    VolumeTexture,       // depth flag with a depth above 1, or the volume cap
    CubeMap,             // cube-map cap
    UnsupportedFormat,   // a fourCC other than DXT1/3/5, palettes, luminance, YUV, alpha-only
    BadBitCount,         // uncompressed with other than 16, 24 or 32 bits per pixel
    BadBitMasks,         // a colour mask missing, not contiguous, overlapping or too wide
    TooManyLevels,       // more mip levels than the size's full chain
    Truncated,           // the stored levels need more bytes than the file holds
    OutOfMemory,
};

const char* ddsErrorName(DdsError error);

enum class DdsEncoding { Rgb, Dxt1, Dxt3, Dxt5 };

struct DdsDescription {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levelCount = 0;  // levels stored in the file, at least 1
    DdsEncoding encoding = DdsEncoding::Rgb;
    // Uncompressed layouts only: bits per pixel and channel masks (alpha 0 when there is none).
    std::uint32_t bitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    std::uint64_t dataBytes = 0;  // bytes of all stored levels, right after the header
};

// One level in A8R8G8B8 (alpha in bits 24-31, blue in 0-7), rows top to bottom, no padding.
struct DdsLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

struct DdsImage {
    DdsDescription description;
    std::vector<DdsLevel> levels;
};

// Number of levels from width × height down to 1 × 1.
using platform::fullChainLength;

// Validates the header against the whole file (truncation included) without decoding.
DdsError parseDdsHeader(std::span<const std::uint8_t> file, DdsDescription& description);

// Decodes `levels` levels (0: the full chain; more than the full chain is clamped to it). Pixels
// of the stored levels equal to a non-zero `colorKey` (A8R8G8B8) become transparent black; levels
// the file does not store are then built from the last stored one by a 2 × 2 box filter. On
// failure `image` is left empty.
DdsError decodeDds(std::span<const std::uint8_t> file, std::uint32_t levels, DdsImage& image,
                   std::uint32_t colorKey = 0);

// The next smaller level: each pixel the rounded mean of a 2 × 2 block, per channel; a side of 1
// stays 1 and an odd side drops its last row or column.
DdsLevel boxFilterLevel(const DdsLevel& source);

}  // namespace dds
