/*
 * Turns a DDS image held in memory into 32-bit ARGB pixels and shrinks such pixels to the next
 * smaller level. parseDdsHeader comes first: it checks the header and fills a description, and
 * decodeStoredLevel relies on that for masks, bit counts and level sizes it does not check again.
 * Decoding walks the tightly packed levels to the requested one, then goes through channel masks
 * for uncompressed data or through 4 × 4 blocks for DXT data. Pixels go into memory the caller
 * owns, with the caller's pitch, and nothing is kept between calls.
 */
#include "platform/d3dx8/dds_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/d3dx8/dds_layout.h"

namespace dds {

namespace {

using namespace layout;

// Any of these bits makes parseDdsHeader refuse an uncompressed file, even when the RGB flag is
// set beside it.
constexpr std::uint32_t kPaletteFlags =
    DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8;

// Assembled byte by byte, so the result is little-endian on any host and `p` needs no alignment.
std::uint32_t readU16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Moves the lowest set bit down to bit 0; an unbroken run of ones then shares no bit with itself
// plus one. 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0; 0x5 fails because 5 & 6 is 4. Zero has to
// leave first, since its 32 trailing zeros would make the shift undefined.
bool isContiguous(std::uint32_t mask) {
    if (mask == 0) return false;
    std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

DdsError checkMasks(const DdsDescription& d) {
    // 32 bits are a case of their own because shifting a 32-bit value by 32 is undefined. For 16
    // bits the result is 0xFFFF, so a mask reaching into bit 16 is refused.
    std::uint32_t fits = d.bitCount == 32 ? 0xFFFFFFFFu : (1u << d.bitCount) - 1;
    for (std::uint32_t mask : {d.redMask, d.greenMask, d.blueMask})
        if (!isContiguous(mask) || (mask & ~fits) != 0) return DdsError::BadBitMasks;
    // Unlike the colours, alpha may be absent, so a zero mask passes here.
    if (d.alphaMask != 0 && (!isContiguous(d.alphaMask) || (d.alphaMask & ~fits) != 0))
        return DdsError::BadBitMasks;
    std::uint32_t overlap = (d.redMask & d.greenMask) | (d.redMask & d.blueMask) |
                            (d.greenMask & d.blueMask) |
                            (d.alphaMask & (d.redMask | d.greenMask | d.blueMask));
    return overlap == 0 ? DdsError::None : DdsError::BadBitMasks;
}

std::uint32_t blockBytes(DdsEncoding encoding) {
    return encoding == DdsEncoding::Dxt1 ? 8 : 16;
}

// Computed in 64 bits from sizes of at most 8192, so nothing here can overflow.
std::uint64_t levelBytes(const DdsDescription& d, std::uint32_t width, std::uint32_t height) {
    // Rows are taken as packed with no padding, which is also how decodeRgbLevel steps through
    // them.
    if (d.encoding == DdsEncoding::Rgb) return std::uint64_t(width) * height * (d.bitCount / 8);
    // Partial blocks are stored whole, so the count rounds up: a side of 5 takes 2 blocks, and a 1
    // × 1 DXT1 level still takes 8 bytes.
    std::uint64_t blocksWide = (std::uint64_t(width) + 3) / 4;
    std::uint64_t blocksHigh = (std::uint64_t(height) + 3) / 4;
    return blocksWide * blocksHigh * blockBytes(d.encoding);
}

// The shorter side stays at 1 while the longer one goes on shrinking: 8 × 2 gives 4 × 1, 2 × 1, 1
// × 1. `level` must be below 32 for the shift to be defined.
std::uint32_t levelSide(std::uint32_t side, std::uint32_t level) {
    return std::max<std::uint32_t>(1, side >> level);
}

// One channel of an uncompressed layout, expanded to 8 bits: narrow channels by repeating their
// bits (5-bit v gives (v << 3) | (v >> 2)), so 0 and the channel's maximum map to 0 and 255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> narrow{};

    explicit Channel(std::uint32_t m) : mask(m) {
        // An absent channel keeps zero bits, and with zero bits the repeating loop below would not
        // advance.
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
        if (bits > 8) return;
        // The pattern is placed at the top and copied downwards until 8 bits are filled. For 3
        // bits, v = 5 gives 160, then 160 | 20 | 2 = 182; for 1 bit, v = 1 gives 255.
        for (std::uint32_t v = 0; v < (1u << bits); ++v) {
            std::uint32_t top = v << (8 - bits);
            std::uint32_t value = top;
            for (int s = bits; s < 8; s += bits) value |= top >> s;
            narrow[v] = std::uint8_t(value);
        }
    }

    std::uint32_t expand(std::uint32_t pixel, std::uint32_t absent) const {
        if (mask == 0) return absent;
        std::uint32_t v = (pixel & mask) >> shift;
        // A channel wider than 8 bits has no table and keeps its top 8 bits: a 10-bit 1023 becomes
        // 1023 >> 2 = 255.
        return bits <= 8 ? narrow[v] : v >> (bits - 8);
    }
};

// `src` advances by the packed row size while the output advances by its own pitch, so texels
// between `width` and the pitch are left as they were.
void decodeRgbLevel(const DdsDescription& d, const std::uint8_t* src, const LevelView& level) {
    const std::size_t width = level.width;
    const std::uint32_t bytes = d.bitCount / 8;
    if (d.bitCount == 32 && d.redMask == 0x00FF0000 && d.greenMask == 0x0000FF00 &&
        d.blueMask == 0x000000FF && (d.alphaMask == 0xFF000000 || d.alphaMask == 0)) {
        // The atlas's own layout: a straight copy, alpha forced opaque when the file has none.
        std::uint32_t opaque = d.alphaMask == 0 ? 0xFF000000u : 0u;
        for (std::uint32_t y = 0; y < level.height; ++y, src += width * 4) {
            std::uint32_t* out = level.pixels + y * level.pitchPixels;
            // On a little-endian host the file's bytes are already the in-memory form of the
            // pixels; elsewhere each one has to be assembled.
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out, src, width * 4);
                if (opaque != 0)
                    for (std::size_t x = 0; x < width; ++x) out[x] |= opaque;
            } else {
                for (std::size_t x = 0; x < width; ++x) out[x] = readU32(src + 4 * x) | opaque;
            }
        }
        return;
    }
    // The tables are built once per level, so each pixel costs only a mask, a shift and a lookup
    // per channel.
    Channel red(d.redMask), green(d.greenMask), blue(d.blueMask), alpha(d.alphaMask);
    for (std::uint32_t y = 0; y < level.height; ++y) {
        std::uint32_t* out = level.pixels + y * level.pitchPixels;
        for (std::size_t x = 0; x < width; ++x, src += bytes) {
            // A 24-bit pixel is read as exactly three bytes; a four-byte read would run past the
            // data at the last pixel.
            std::uint32_t pixel = bytes == 4   ? readU32(src)
                                  : bytes == 3 ? readU16(src) | std::uint32_t(src[2]) << 16
                                               : readU16(src);
            // A file without alpha gets 255, so its pixels come out opaque.
            out[x] = alpha.expand(pixel, 255) << 24 | red.expand(pixel, 0) << 16 |
                     green.expand(pixel, 0) << 8 | blue.expand(pixel, 0);
        }
    }
}

// Each argument must already fit in 8 bits, or it would spill into the channel above it.
std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// The four colours of a colour block. `allowTransparent` is DXT1's rule: with color0 <= color1
// the block has three colours and index 3 is transparent black; DXT3 and DXT5 always have four.
void blockColors(const std::uint8_t* block, bool allowTransparent,
                 std::array<std::uint32_t, 4>& colors) {
    std::uint32_t c0 = readU16(block);
    std::uint32_t c1 = readU16(block + 2);
    std::uint32_t r[4], g[4], b[4];
    for (int i = 0; i < 2; ++i) {
        std::uint32_t c = i == 0 ? c0 : c1;
        // The endpoints are 5:6:5 colours, widened by repeating their top bits so that 31 and 63
        // both become 255.
        std::uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
        r[i] = r5 << 3 | r5 >> 2;
        g[i] = g6 << 2 | g6 >> 4;
        b[i] = b5 << 3 | b5 >> 2;
    }
    // The raw 16-bit values are compared, not the widened colours. The two extra colours lie at
    // one third and two thirds, rounded: between 255 and 0 they are 170 and 85.
    if (c0 > c1 || !allowTransparent) {
        r[2] = (2 * r[0] + r[1] + 1) / 3, g[2] = (2 * g[0] + g[1] + 1) / 3;
        b[2] = (2 * b[0] + b[1] + 1) / 3;
        r[3] = (r[0] + 2 * r[1] + 1) / 3, g[3] = (g[0] + 2 * g[1] + 1) / 3;
        b[3] = (b[0] + 2 * b[1] + 1) / 3;
        colors[3] = argb(255, r[3], g[3], b[3]);
    } else {
        // The midpoint is rounded down: 255 and 0 give 127.
        r[2] = (r[0] + r[1]) / 2, g[2] = (g[0] + g[1]) / 2, b[2] = (b[0] + b[1]) / 2;
        colors[3] = 0;
    }
    for (int i = 0; i < 3; ++i) colors[i] = argb(255, r[i], g[i], b[i]);
}

// Decodes one 4 × 4 block straight into the level: `rows` × `cols` texels at `dst`, `stride`
// pixels apart. Blocks on the right and bottom edges of a side that is not a multiple of 4 hold
// texels outside the image; those are dropped.
template <DdsEncoding encoding>
void decodeBlock(const std::uint8_t* block, std::uint32_t* dst, std::size_t stride,
                 std::uint32_t rows, std::uint32_t cols) {
    std::array<std::uint32_t, 4> colors;
    // A DXT1 block is colour data alone; in DXT3 and DXT5 the first 8 bytes hold alpha and the
    // colours follow.
    const std::uint8_t* colorBlock = encoding == DdsEncoding::Dxt1 ? block : block + 8;
    blockColors(colorBlock, encoding == DdsEncoding::Dxt1, colors);
    std::uint32_t indices = readU32(colorBlock + 4);
    // DXT3: explicit 4-bit alphas, texel 0 in the low nibble; DXT5: 3-bit indices into eight
    // alphas, texel 0 in the low bits.
    std::uint64_t alphaBits = 0;
    std::uint32_t alphas[8] = {};
    if constexpr (encoding == DdsEncoding::Dxt3) {
        for (int i = 0; i < 8; ++i) alphaBits |= std::uint64_t(block[i]) << (8 * i);
    } else if constexpr (encoding == DdsEncoding::Dxt5) {
        std::uint32_t a0 = block[0], a1 = block[1];
        alphas[0] = a0;
        alphas[1] = a1;
        // The order of the endpoints picks the mode. Here the loop fills entries 2 to 7 with six
        // steps: for 255 and 0, entry 2 is (6 * 255 + 3) / 7 = 219.
        if (a0 > a1) {
            for (std::uint32_t i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        } else {
            // Only four steps, in entries 2 to 5, which leaves the last two for the exact values 0
            // and 255. For 0 and 255, entry 2 is (255 + 2) / 5 = 51.
            for (std::uint32_t i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
            alphas[6] = 0;
            alphas[7] = 255;
        }
        for (int i = 0; i < 6; ++i) alphaBits |= std::uint64_t(block[2 + i]) << (8 * i);
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < cols; ++x) {
            // Indices are numbered by a full row of 4 even when `cols` is smaller, because the
            // block stores the dropped texels too.
            std::uint32_t i = 4 * y + x;
            std::uint32_t texel = colors[(indices >> (2 * i)) & 3];
            // The colour's own alpha is replaced. Multiplying a 4-bit alpha by 17 repeats its
            // nibble: 8 gives 136 and 15 gives 255.
            if constexpr (encoding == DdsEncoding::Dxt3)
                texel = (texel & 0x00FFFFFF) | std::uint32_t((alphaBits >> (4 * i)) & 15) * 17
                                                   << 24;
            else if constexpr (encoding == DdsEncoding::Dxt5)
                texel = (texel & 0x00FFFFFF) | alphas[(alphaBits >> (3 * i)) & 7] << 24;
            dst[y * stride + x] = texel;
        }
    }
}

// Blocks are stored row by row, and `src` moves on by a whole block even when an edge cuts it. At
// width 5 the second block of a row writes one column.
template <DdsEncoding encoding>
void decodeBlocks(const std::uint8_t* src, const LevelView& level) {
    const std::uint32_t width = level.width, height = level.height;
    for (std::uint32_t by = 0; by < height; by += 4) {
        for (std::uint32_t bx = 0; bx < width; bx += 4, src += blockBytes(encoding)) {
            decodeBlock<encoding>(src, level.pixels + by * level.pitchPixels + bx,
                                  level.pitchPixels, std::min<std::uint32_t>(4, height - by),
                                  std::min<std::uint32_t>(4, width - bx));
        }
    }
}

// Turns the run-time encoding into a template argument, so the choice is made once per level and
// not per texel.
void decodeBlockLevel(const DdsDescription& d, const std::uint8_t* src, const LevelView& level) {
    switch (d.encoding) {
        case DdsEncoding::Dxt1:
            decodeBlocks<DdsEncoding::Dxt1>(src, level);
            break;
        case DdsEncoding::Dxt3:
            decodeBlocks<DdsEncoding::Dxt3>(src, level);
            break;
        case DdsEncoding::Dxt5:
            decodeBlocks<DdsEncoding::Dxt5>(src, level);
            break;
        // decodeStoredLevel sends uncompressed levels to decodeRgbLevel, so this case writes
        // nothing.
        case DdsEncoding::Rgb:
            break;
    }
}

}  // namespace

const char* ddsErrorName(DdsError error) {
    switch (error) {
        case DdsError::None:
            return "None";
        case DdsError::TooShort:
            return "TooShort";
        case DdsError::BadMagic:
            return "BadMagic";
        case DdsError::BadHeaderSize:
            return "BadHeaderSize";
        case DdsError::BadPixelFormatSize:
            return "BadPixelFormatSize";
        case DdsError::ZeroSize:
            return "ZeroSize";
        case DdsError::TooLarge:
            return "TooLarge";
        case DdsError::VolumeTexture:
            return "VolumeTexture";
        case DdsError::CubeMap:
            return "CubeMap";
        case DdsError::UnsupportedFormat:
            return "UnsupportedFormat";
        case DdsError::BadBitCount:
            return "BadBitCount";
        case DdsError::BadBitMasks:
            return "BadBitMasks";
        case DdsError::TooManyLevels:
            return "TooManyLevels";
        case DdsError::Truncated:
            return "Truncated";
    }
    // Reached only by a value that is none of the enumerators.
    return "Unknown";
}

// Checks run in order and the first failure is returned, so a file with several faults reports the
// earliest one.
DdsError parseDdsHeader(std::span<const std::uint8_t> file, DdsDescription& description) {
    description = {};
    // This has to precede every read: the highest field used ends at byte 116, within the 128
    // bytes required here.
    if (file.size() < kHeaderBytes) return DdsError::TooShort;
    const std::uint8_t* h = file.data();
    if (readU32(h) != kMagic) return DdsError::BadMagic;
    if (readU32(h + kSize) != kHeaderSize) return DdsError::BadHeaderSize;
    if (readU32(h + kPfSize) != kPixelFormatSize) return DdsError::BadPixelFormatSize;

    // Filled in a local and copied out only on success, so after an error the caller holds a
    // default description with no levels.
    DdsDescription d;
    std::uint32_t flags = readU32(h + kFlags);
    d.width = readU32(h + kWidth);
    d.height = readU32(h + kHeight);
    if (d.width == 0 || d.height == 0) return DdsError::ZeroSize;
    // The size limit comes before any size arithmetic, since levelBytes counts on small sides.
    if (d.width > kMaxDimension || d.height > kMaxDimension) return DdsError::TooLarge;
    std::uint32_t caps2 = readU32(h + kCaps2);
    // A depth flag with a depth of 0 or 1 is accepted as a flat image.
    if ((caps2 & DDSCAPS2_VOLUME) != 0 || ((flags & DDSD_DEPTH) != 0 && readU32(h + kDepth) > 1))
        return DdsError::VolumeTexture;
    if ((caps2 & DDSCAPS2_CUBEMAP) != 0) return DdsError::CubeMap;

    std::uint32_t pfFlags = readU32(h + kPfFlags);
    // A four-character code takes precedence: when this flag is set, the RGB flag and the masks
    // are not looked at.
    if ((pfFlags & DDPF_FOURCC) != 0) {
        std::uint32_t code = readU32(h + kPfFourCC);
        if (code == fourCC('D', 'X', 'T', '1'))
            d.encoding = DdsEncoding::Dxt1;
        else if (code == fourCC('D', 'X', 'T', '3'))
            d.encoding = DdsEncoding::Dxt3;
        else if (code == fourCC('D', 'X', 'T', '5'))
            d.encoding = DdsEncoding::Dxt5;
        else
            return DdsError::UnsupportedFormat;
    } else if ((pfFlags & DDPF_RGB) != 0 &&
               (pfFlags & (kPaletteFlags | DDPF_YUV | DDPF_LUMINANCE | DDPF_ALPHA)) == 0) {
        d.encoding = DdsEncoding::Rgb;
        d.bitCount = readU32(h + kPfBitCount);
        if (d.bitCount != 16 && d.bitCount != 24 && d.bitCount != 32) return DdsError::BadBitCount;
        d.redMask = readU32(h + kPfRedMask);
        d.greenMask = readU32(h + kPfGreenMask);
        d.blueMask = readU32(h + kPfBlueMask);
        // Without the alpha flag the mask field is ignored, whatever it contains.
        d.alphaMask = (pfFlags & DDPF_ALPHAPIXELS) != 0 ? readU32(h + kPfAlphaMask) : 0;
        if (DdsError e = checkMasks(d); e != DdsError::None) return e;
    } else {
        return DdsError::UnsupportedFormat;
    }

    // Writers that store one level often leave the count 0 or drop the flag.
    std::uint32_t mipCount = readU32(h + kMipMapCount);
    d.levelCount = (flags & DDSD_MIPMAPCOUNT) != 0 && mipCount > 1 ? mipCount : 1;
    if (d.levelCount > fullChainLength(d.width, d.height)) return DdsError::TooManyLevels;

    // The stored pitch and linear size are ignored: writers disagree about them, and the sizes
    // follow from the format alone.
    for (std::uint32_t i = 0; i < d.levelCount; ++i)
        d.dataBytes += levelBytes(d, levelSide(d.width, i), levelSide(d.height, i));
    // The subtraction cannot wrap because the length was checked first. Extra bytes after the last
    // level are accepted.
    if (d.dataBytes > file.size() - kHeaderBytes) return DdsError::Truncated;

    description = d;
    return DdsError::None;
}

bool boxFilter(const ConstLevelView& source, const LevelView& next) {
    if (next.width != std::max<std::uint32_t>(1, source.width / 2) ||
        next.height != std::max<std::uint32_t>(1, source.height / 2) ||
        source.pitchPixels < source.width || next.pitchPixels < next.width)
        return false;
    // A side of 1 averages its one row or column with itself.
    // Sizes in locals: the stores below could otherwise alias them and force reloads.
    const std::size_t sourcePitch = source.pitchPixels, pitch = next.pitchPixels;
    const std::size_t width = next.width, height = next.height;
    // A step of 0 makes both samples of a pair the same texel, so a source of one row is not read
    // beyond that row.
    const std::size_t rowStep = source.height > 1 ? sourcePitch : 0;
    const std::size_t columnStep = source.width > 1 ? 1 : 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint32_t* row0 = source.pixels + 2 * y * sourcePitch;
        const std::uint32_t* row1 = row0 + rowStep;
        std::uint32_t* out = next.pixels + y * pitch;
        for (std::size_t x = 0; x < width; ++x) {
            // Two channels at a time in 16-bit lanes: four bytes and the rounding 2 sum to at
            // most 1022, so no lane carries into the next.
            std::uint32_t a = row0[2 * x], b = row0[2 * x + columnStep];
            std::uint32_t c = row1[2 * x], d = row1[2 * x + columnStep];
            std::uint32_t blueRed = 0x00020002 + (a & 0x00FF00FF) + (b & 0x00FF00FF) +
                                    (c & 0x00FF00FF) + (d & 0x00FF00FF);
            std::uint32_t greenAlpha = 0x00020002 + ((a >> 8) & 0x00FF00FF) +
                                       ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                                       ((d >> 8) & 0x00FF00FF);
            // The shift divides by 4 but also moves the upper lane's low bits into the top of the
            // lower lane; the mask removes them. Channel values 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
            out[x] = ((blueRed >> 2) & 0x00FF00FF) | ((greenAlpha >> 2) & 0x00FF00FF) << 8;
        }
    }
    return true;
}

// The result may exceed `levelCount`; decodeStoredLevel refuses those further levels, so their
// pixels must come from elsewhere, such as boxFilter.
std::uint32_t levelsToMake(const DdsDescription& description, std::uint32_t levels) {
    std::uint32_t chain = fullChainLength(description.width, description.height);
    return levels == 0 || levels > chain ? chain : levels;
}

bool decodeStoredLevel(std::span<const std::uint8_t> file, const DdsDescription& d,
                       std::uint32_t index, const LevelView& out, std::uint32_t colorKey) {
    // The index is tested first, so levelSide gets only levels the description contains.
    if (index >= d.levelCount || out.pixels == nullptr || out.width != levelSide(d.width, index) ||
        out.height != levelSide(d.height, index) || out.pitchPixels < out.width)
        return false;
    std::uint64_t offset = kHeaderBytes;
    // Levels lie back to back from the largest down, so a level's offset is the sum of the sizes
    // before it.
    for (std::uint32_t i = 0; i < index; ++i)
        offset += levelBytes(d, levelSide(d.width, i), levelSide(d.height, i));
    // The header was checked against a file; this one must still hold the level.
    if (offset + levelBytes(d, out.width, out.height) > file.size()) return false;
    const std::uint8_t* src = file.data() + offset;
    if (d.encoding == DdsEncoding::Rgb)
        decodeRgbLevel(d, src, out);
    else
        decodeBlockLevel(d, src, out);
    // Keyed texels turn transparent before smaller levels are built from them.
    if (colorKey != 0)
        for (std::uint32_t y = 0; y < out.height; ++y) {
            std::uint32_t* row = out.pixels + y * out.pitchPixels;
            // The comparison covers the whole decoded pixel, alpha included: a key of 0xFF000000
            // matches opaque black but not black with a lower alpha.
            std::replace(row, row + out.width, colorKey, 0u);
        }
    return true;
}

}  // namespace dds
