/*
 * Assembles DDS files as little-endian bytes and decodes such files back into pixel levels. The
 * append helpers feed the header and the block builders, and a file is a finished header with the
 * payload joined on, so nothing here checks that the two agree. Decoding parses the header first,
 * because the description it fills decides how many levels are read from the file and how many are
 * filtered from the level before.
 */
#include "tests/d3dx8/dds_fixtures.h"

#include <algorithm>
#include <cstdlib>

namespace ddstest {

// Writes the low byte first and drops anything above bit 15, so 0x1234 becomes 34 12.
void putU16(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void putU32(Bytes& bytes, std::uint32_t value) {
    putU16(bytes, value & 0xFFFF);
    putU16(bytes, value >> 16);
}

// Overwrites four bytes in place and never grows the buffer; at() throws if the offset reaches
// past the end.
void setU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = std::uint8_t(value >> (8 * i));
}

Bytes makeHeader(const Header& h) {
    bool compressed = (h.format.flags & DDPF_FOURCC) != 0;
    std::uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (h.mipMapCount != 0) flags |= DDSD_MIPMAPCOUNT;
    // Compressed formats store the size of the whole top level, with partial blocks rounded up:
    // DXT1 at 6x10 is 2 * 3 blocks * 8 = 48 bytes. Other formats store the bytes of one row
    // without padding, so 3 texels of 24 bits give 9.
    std::uint32_t pitch = compressed ? ((h.width + 3) / 4) * ((h.height + 3) / 4) *
                                           (h.format.fourCC == fourCC('D', 'X', 'T', '1') ? 8 : 16)
                                     : (h.width * h.format.bitCount + 7) / 8;
    std::uint32_t caps = DDSCAPS_TEXTURE;
    // A count of 1 sets the mipmap-count flag above but not these caps, since one level is no
    // chain.
    if (h.mipMapCount > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;

    Bytes b;
    putU32(b, kMagic);
    putU32(b, kHeaderSize);
    putU32(b, flags);
    putU32(b, h.height);
    putU32(b, h.width);
    putU32(b, pitch);
    putU32(b, 0);  // depth
    putU32(b, h.mipMapCount);
    for (int i = 0; i < 11; ++i) putU32(b, 0);
    putU32(b, kPixelFormatSize);
    putU32(b, h.format.flags);
    putU32(b, h.format.fourCC);
    putU32(b, h.format.bitCount);
    putU32(b, h.format.red);
    putU32(b, h.format.green);
    putU32(b, h.format.blue);
    putU32(b, h.format.alpha);
    putU32(b, caps);
    // The first of these zero words is the one at kCaps2, which the seed corpus patches to make a
    // cube map.
    for (int i = 0; i < 4; ++i) putU32(b, 0);
    return b;
}

Bytes makeFile(const Header& header, const Bytes& data) {
    Bytes file = makeHeader(header);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes rawPixels(const PixelFormat& format, const std::vector<std::uint32_t>& values) {
    Bytes b;
    // Only the low bitCount / 8 bytes survive: 0x11223344 in a 16-bit format gives 44 33. The DXT
    // formats leave bitCount at 0 and would yield no bytes.
    for (std::uint32_t v : values)
        for (std::uint32_t i = 0; i < format.bitCount / 8; ++i)
            b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}

std::array<std::uint8_t, 8> colorBlock(std::uint32_t c0, std::uint32_t c1, std::uint32_t indices) {
    Bytes b;
    putU16(b, c0);
    putU16(b, c1);
    putU32(b, indices);
    std::array<std::uint8_t, 8> block;
    for (int i = 0; i < 8; ++i) block[i] = b[i];
    return block;
}

std::array<std::uint8_t, 16> dxt3Block(std::uint64_t alphas, std::uint32_t c0, std::uint32_t c1,
                                       std::uint32_t indices) {
    std::array<std::uint8_t, 16> block;
    for (int i = 0; i < 8; ++i) block[i] = std::uint8_t(alphas >> (8 * i));
    auto color = colorBlock(c0, c1, indices);
    for (int i = 0; i < 8; ++i) block[8 + i] = color[i];
    return block;
}

std::array<std::uint8_t, 16> dxt5Block(std::uint32_t a0, std::uint32_t a1,
                                       std::uint64_t alphaIndices, std::uint32_t c0,
                                       std::uint32_t c1, std::uint32_t indices) {
    std::array<std::uint8_t, 16> block;
    block[0] = std::uint8_t(a0);
    block[1] = std::uint8_t(a1);
    // Sixteen 3-bit indices fill 48 bits, so the top 16 bits of alphaIndices are ignored.
    for (int i = 0; i < 6; ++i) block[2 + i] = std::uint8_t(alphaIndices >> (8 * i));
    auto color = colorBlock(c0, c1, indices);
    for (int i = 0; i < 8; ++i) block[8 + i] = color[i];
    return block;
}

std::vector<std::uint32_t> gradient(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            pixels.push_back(((x * 7 + y) & 0xFF) << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 |
                             ((x ^ y) & 0xFF));
    return pixels;
}

Bytes dxt5File(std::uint32_t width, std::uint32_t height) {
    Bytes data;
    std::uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    // The first alpha stays within 0xB1..0xF0 and the second within 0..0x3F, so each block uses
    // the eight-value alpha mode. `i | 1` keeps the index multiplier from being zero in block 0.
    for (std::uint32_t i = 0; i < blocks; ++i)
        append(data, dxt5Block(0xF0 - (i & 0x3F), i & 0x3F, 0x053977053977ull * (i | 1),
                               rgb565(i & 31, (i >> 5) & 63, 31 - (i & 31)), rgb565(3, 9, 27),
                               0xE4E4E4E4u ^ i));
    return makeFile({width, height, kDxt5, 0}, data);
}

DecodedLevel boxFilterLevel(const DecodedLevel& source) {
    DecodedLevel next;
    // Halving rounds down but stops at 1, so 5x3 goes to 2x1 and then 1x1.
    next.width = std::max<std::uint32_t>(1, source.width / 2);
    next.height = std::max<std::uint32_t>(1, source.height / 2);
    next.pixels.resize(std::size_t(next.width) * next.height);
    dds::boxFilter({source.pixels.data(), source.width, source.height, source.width},
                   {next.pixels.data(), next.width, next.height, next.width});
    return next;
}

dds::DdsError decodeImage(std::span<const std::uint8_t> file, std::uint32_t levels,
                          DecodedImage& image, std::uint32_t colorKey) {
    // Cleared before parsing, and filled only from the finished local result, so an early return
    // cannot leave old levels behind.
    image = {};
    DecodedImage result;
    if (dds::DdsError e = dds::parseDdsHeader(file, result.description); e != dds::DdsError::None)
        return e;
    const dds::DdsDescription& d = result.description;
    const std::uint32_t wanted = dds::levelsToMake(d, levels);
    for (std::uint32_t i = 0; i < wanted; ++i) {
        if (i >= d.levelCount) {
            // Needs an earlier level to filter, which holds as long as levelCount is at least 1.
            // The new level is complete before push_back can move the vector's storage.
            result.levels.push_back(boxFilterLevel(result.levels.back()));
            continue;
        }
        // This reference is good for the current pass only, because a later append may reallocate
        // the vector.
        DecodedLevel& level = result.levels.emplace_back();
        level.width = std::max<std::uint32_t>(1, d.width >> i);
        level.height = std::max<std::uint32_t>(1, d.height >> i);
        level.pixels.resize(std::size_t(level.width) * level.height);
        if (!dds::decodeStoredLevel(file, d, i,
                                    {level.pixels.data(), level.width, level.height, level.width},
                                    colorKey))
            std::abort();  // a level the accepted header stores must decode
    }
    image = std::move(result);
    return dds::DdsError::None;
}

}  // namespace ddstest
