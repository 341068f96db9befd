// The DDS file layout: the magic, the header's size, the byte offsets of its fields and the
// flag bits, as the loader reads them and the atlas tool and the tests' fixtures write them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dds::layout {

constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

inline constexpr std::uint32_t kMagic = fourCC('D', 'D', 'S', ' ');
inline constexpr std::uint32_t kHeaderSize = 124;  // after the magic
inline constexpr std::uint32_t kPixelFormatSize = 32;

// Byte offsets from the start of the file (the magic counts).
enum Field : std::size_t {
    kMagicField = 0,
    kSize = 4,
    kFlags = 8,
    kHeight = 12,
    kWidth = 16,
    kPitch = 20,
    kDepth = 24,
    kMipMapCount = 28,
    kPfSize = 76,
    kPfFlags = 80,
    kPfFourCC = 84,
    kPfBitCount = 88,
    kPfRedMask = 92,
    kPfGreenMask = 96,
    kPfBlueMask = 100,
    kPfAlphaMask = 104,
    kCaps = 108,
    kCaps2 = 112,
};

// Header flags: which fields hold a value.
inline constexpr std::uint32_t DDSD_CAPS = 0x1;
inline constexpr std::uint32_t DDSD_HEIGHT = 0x2;
inline constexpr std::uint32_t DDSD_WIDTH = 0x4;
inline constexpr std::uint32_t DDSD_PITCH = 0x8;
inline constexpr std::uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
inline constexpr std::uint32_t DDSD_LINEARSIZE = 0x80000;
inline constexpr std::uint32_t DDSD_DEPTH = 0x800000;
// Pixel-format flags.
inline constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr std::uint32_t DDPF_ALPHA = 0x2;
inline constexpr std::uint32_t DDPF_FOURCC = 0x4;
inline constexpr std::uint32_t DDPF_PALETTEINDEXED4 = 0x8;
inline constexpr std::uint32_t DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr std::uint32_t DDPF_RGB = 0x40;
inline constexpr std::uint32_t DDPF_YUV = 0x200;
inline constexpr std::uint32_t DDPF_PALETTEINDEXED1 = 0x800;
inline constexpr std::uint32_t DDPF_PALETTEINDEXED2 = 0x1000;
inline constexpr std::uint32_t DDPF_LUMINANCE = 0x20000;
// First and second caps words.
inline constexpr std::uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr std::uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr std::uint32_t DDSCAPS_MIPMAP = 0x400000;
inline constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
inline constexpr std::uint32_t DDSCAPS2_VOLUME = 0x200000;

}  // namespace dds::layout
