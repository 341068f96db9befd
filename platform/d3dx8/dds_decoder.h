// DDS files to A8R8G8B8 pixels, with no device: the header is validated against the bytes that
// are really there before anything is allocated, so any file, however malformed, gives either a
// decoded image or an error and never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/common/surface_limits.h"
#include "platform/d3dx8/dds_layout.h"

namespace dds {

// Largest width or height accepted, the largest surface the device makes; bigger headers are
// refused as absurd.
inline constexpr std::uint32_t kMaxDimension = platform::kMaxSurfaceSize;
// Magic plus header: where the pixels start.
inline constexpr std::size_t kHeaderBytes = 4 + layout::kHeaderSize;

// The largest file whose every byte can matter: the header and a full chain of the largest
// accepted size at 32 bits per pixel. A longer file can only be padding or something else.
constexpr std::uint64_t largestFileBytes() {
    std::uint64_t bytes = kHeaderBytes;
    for (std::uint64_t side = kMaxDimension; side >= 1; side /= 2) bytes += side * side * 4;
    return bytes;
}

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

// A level's A8R8G8B8 pixels wherever the caller keeps them (a texture's locked memory, say):
// rows of `width` texels, `pitchPixels` apart.
template <typename Pixel>
struct BasicLevelView {
    Pixel* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t pitchPixels = 0;
};
using LevelView = BasicLevelView<std::uint32_t>;
using ConstLevelView = BasicLevelView<const std::uint32_t>;

// Number of levels from width × height down to 1 × 1.
using platform::fullChainLength;

// Validates the header against the whole file (truncation included) without decoding.
DdsError parseDdsHeader(std::span<const std::uint8_t> file, DdsDescription& description);

// How many levels a load makes when `levels` are asked for: 0 or more than the full chain
// give the full chain.
std::uint32_t levelsToMake(const DdsDescription& description, std::uint32_t levels);

// Decodes stored level `index` of a file parseDdsHeader accepted as `description` into `out`,
// which must have that level's size; texels equal to a non-zero `colorKey` become transparent
// black. False (and `out` untouched) for an index the file does not store or a view of the wrong
// size.
bool decodeStoredLevel(std::span<const std::uint8_t> file, const DdsDescription& description,
                       std::uint32_t index, const LevelView& out, std::uint32_t colorKey = 0);

// The next smaller level of `source` into `next`, which must have the next smaller size (false if
// not): each pixel the rounded mean of a 2 × 2 block, per channel; a side of 1 stays 1 and an
// odd side drops its last row or column.
bool boxFilter(const ConstLevelView& source, const LevelView& next);

}  // namespace dds
