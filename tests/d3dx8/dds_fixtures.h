// DDS files built in memory for the loader's tests, the fuzzer's seed corpus and the benchmarks:
// a header from a few fields, raw pixels in any uncompressed layout, and DXT blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/d3dx8/dds_decoder.h"
#include "platform/d3dx8/dds_layout.h"

namespace ddstest {

using Bytes = std::vector<std::uint8_t>;

// The file layout's names (offsets, for corrupting single fields, and flags) come with the
// fixtures.
using namespace dds::layout;

struct PixelFormat {
    std::uint32_t flags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

inline constexpr PixelFormat kA8R8G8B8{
    DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
inline constexpr PixelFormat kX8R8G8B8{DDPF_RGB, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
inline constexpr PixelFormat kA8B8G8R8{
    DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
inline constexpr PixelFormat kA2R10G10B10{
    DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
inline constexpr PixelFormat kR8G8B8{DDPF_RGB, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
inline constexpr PixelFormat kR5G6B5{DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
inline constexpr PixelFormat kX1R5G5B5{DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0};
inline constexpr PixelFormat kA1R5G5B5{
    DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
inline constexpr PixelFormat kA4R4G4B4{
    DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
inline constexpr PixelFormat kA8R3G3B2{
    DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x00E0, 0x001C, 0x0003, 0xFF00};
inline constexpr PixelFormat kDxt1{DDPF_FOURCC, fourCC('D', 'X', 'T', '1')};
inline constexpr PixelFormat kDxt3{DDPF_FOURCC, fourCC('D', 'X', 'T', '3')};
inline constexpr PixelFormat kDxt5{DDPF_FOURCC, fourCC('D', 'X', 'T', '5')};

struct Header {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    PixelFormat format = kA8R8G8B8;
    std::uint32_t mipMapCount = 0;  // 0: no mipmap-count flag
};

// Magic and header, 128 bytes, with the flags and caps a careful writer sets.
Bytes makeHeader(const Header& header);
// Header followed by `data`.
Bytes makeFile(const Header& header, const Bytes& data);

void putU16(Bytes& bytes, std::uint32_t value);
void putU32(Bytes& bytes, std::uint32_t value);
void setU32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// Raw pixel values, each written little-endian in bitCount / 8 bytes, rows tightly packed.
Bytes rawPixels(const PixelFormat& format, const std::vector<std::uint32_t>& values);

// Packs 5:6:5 colour from components in their own ranges (r, b 0..31, g 0..63).
constexpr std::uint32_t rgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r << 11 | g << 5 | b;
}

// A DXT colour block: two 5:6:5 colours and 2-bit indices, texel i in bits 2i..2i+1.
std::array<std::uint8_t, 8> colorBlock(std::uint32_t c0, std::uint32_t c1, std::uint32_t indices);
// DXT3: 4-bit alphas (texel i in bits 4i..4i+3) then a colour block.
std::array<std::uint8_t, 16> dxt3Block(std::uint64_t alphas, std::uint32_t c0, std::uint32_t c1,
                                       std::uint32_t indices);
// DXT5: two alpha end points, 3-bit alpha indices (texel i in bits 3i..3i+2), a colour block.
std::array<std::uint8_t, 16> dxt5Block(std::uint32_t a0, std::uint32_t a1,
                                       std::uint64_t alphaIndices, std::uint32_t c0,
                                       std::uint32_t c1, std::uint32_t indices);

template <std::size_t N>
void append(Bytes& bytes, const std::array<std::uint8_t, N>& block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
}

// A whole file decoded as the loader decodes it: the header checked, the stored levels decoded
// (texels equal to a non-zero `colorKey` turn transparent black), the missing ones box-filtered
// from the last stored one. `levels` 0 is the full chain. On failure `image` is left empty.
struct DecodedLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // A8R8G8B8, rows top to bottom, no padding
};
struct DecodedImage {
    dds::DdsDescription description;
    std::vector<DecodedLevel> levels;
};
dds::DdsError decodeImage(std::span<const std::uint8_t> file, std::uint32_t levels,
                          DecodedImage& image, std::uint32_t colorKey = 0);
// The next smaller level through the loader's box filter.
DecodedLevel boxFilterLevel(const DecodedLevel& source);

// A width × height A8R8G8B8 picture whose texels all differ, for benchmarks and the corpus.
std::vector<std::uint32_t> gradient(std::uint32_t width, std::uint32_t height);
// A file of uniform DXT5 blocks covering width × height, one stored level.
Bytes dxt5File(std::uint32_t width, std::uint32_t height);

}  // namespace ddstest
