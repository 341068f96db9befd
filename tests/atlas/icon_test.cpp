// The icons drawn from the ship's cell: nearest-neighbour scaling, and the PNG and .ico files read
// back with readers of their own.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/atlas/atlas.h"
#include "tools/atlas/icon.h"

namespace zt::atlas {
namespace {

// Every texel names its place: red and green its column and row in the cell, blue the cell; the
// alpha follows a checker of 3 x 3 blocks, so transparency shows where it lands.
AtlasImage labelledAtlas() {
    AtlasImage atlas;
    for (int y = 0; y < kAtlasSize; ++y) {
        for (int x = 0; x < kAtlasSize; ++x) {
            const int cell = (y / kCellSize) * kCellsPerRow + x / kCellSize;
            // The checker runs on atlas coordinates and 3 does not divide 64, so the pattern is
            // shifted from one cell to the next. The expected alpha is therefore looked up in the
            // atlas and not worked out from the place in the cell.
            const bool opaque = (x / 3 + y / 3) % 2 == 0;
            atlas.at(x, y) = {static_cast<uint8_t>(x % kCellSize),
                              static_cast<uint8_t>(y % kCellSize), static_cast<uint8_t>(cell),
                              static_cast<uint8_t>(opaque ? 255 : 0)};
        }
    }
    return atlas;
}

TEST(ScaleCell, EachPixelIsTheTexelUnderItsCentre) {
    const AtlasImage atlas = labelledAtlas();
    // Cell 6 sits at column 2, row 1, so neither offset is zero and a mistake in either one shows.
    for (int cell : {kShipCell, 6}) {
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const IconImage icon = scaleCell(atlas, cell, size);
            const int left = (cell % kCellsPerRow) * kCellSize;
            const int top = (cell / kCellsPerRow) * kCellSize;
            ASSERT_EQ(icon.size, size);
            ASSERT_EQ(icon.pixels.size(), size_t(size) * size);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const Rgba& pixel = icon.at(x, y);
                    // Texels per pixel. At size 16 this is 4 and pixel 0 samples texel floor(0.5 *
                    // 4) = 2, not 0; at 256 it is 0.25 and pixels 0 to 3 all sample texel 0. Size
                    // 48 gives a ratio that is not whole, where pixel 2 samples floor(3.33) = 3.
                    const double scale = double(kCellSize) / size;
                    const int tx = int(std::floor((x + 0.5) * scale));
                    const int ty = int(std::floor((y + 0.5) * scale));
                    // Blue holds the cell number, so this fails as soon as a sample strays into a
                    // neighbouring cell.
                    ASSERT_EQ(pixel.b, cell) << "size " << size << " at " << x << "," << y;
                    ASSERT_EQ(pixel.r, tx) << "size " << size << " at " << x << "," << y;
                    ASSERT_EQ(pixel.g, ty) << "size " << size << " at " << x << "," << y;
                    ASSERT_EQ(pixel.a, atlas.at(left + tx, top + ty).a);
                }
            }
        }
    }
}

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// Uses libpng's simplified reader, which needs a zeroed png_image with its version set. The first
// call reads the header, and the format chosen before the second makes it convert to 8-bit RGBA.
bool decodePng(const uint8_t* bytes, size_t size, DecodedPng& out) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(size_t(out.width) * out.height);
    // Writes straight into the vector, so Rgba must be exactly four bytes in the order r, g, b, a.
    // A row stride of 0 means rows without padding.
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

TEST(EncodeIconPng, ReadsBackAsTheIconWithItsAlpha) {
    const IconImage icon = scaleCell(labelledAtlas(), kShipCell, 48);
    const std::vector<uint8_t> png = encodeIconPng(icon);
    DecodedPng decoded;
    ASSERT_TRUE(decodePng(png.data(), png.size(), decoded));
    EXPECT_EQ(decoded.width, 48);
    EXPECT_EQ(decoded.height, 48);
    // Compares the colours under transparent pixels too, so an encoder that cleared them would
    // fail.
    EXPECT_TRUE(decoded.pixels == icon.pixels);
}

// Reads a little-endian number of up to four bytes, starting from its highest byte: the bytes 00
// 01 give 1 * 256 + 0 = 256. Reading past the end throws through at().
uint32_t le(const std::vector<uint8_t>& bytes, size_t offset, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + size_t(i));
    return value;
}

// One entry of an .ico as Windows reads it: a PNG, or a bitmap of BGRA rows from the bottom with
// an AND mask after it that must be set exactly where the pixel is transparent.
std::vector<Rgba> decodeIcoEntry(const std::vector<uint8_t>& file, size_t offset, size_t bytes,
                                 int side) {
    static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    // A bitmap entry begins with its header size, 40, so its first byte can never be taken for the
    // 0x89 of a PNG. The caller must have checked that the entry lies within the file.
    if (std::equal(std::begin(kPngSignature), std::end(kPngSignature),
                   file.begin() + long(offset))) {
        DecodedPng png;
        EXPECT_TRUE(decodePng(file.data() + offset, bytes, png));
        EXPECT_EQ(png.width, side);
        EXPECT_EQ(png.height, side);
        return png.pixels;
    }
    EXPECT_EQ(le(file, offset, 4), 40u) << "BITMAPINFOHEADER size";
    EXPECT_EQ(le(file, offset + 4, 4), uint32_t(side));
    EXPECT_EQ(le(file, offset + 8, 4), uint32_t(side * 2)) << "colour and mask halves";
    EXPECT_EQ(le(file, offset + 14, 2), 32u);
    EXPECT_EQ(le(file, offset + 16, 4), 0u) << "BI_RGB";
    const size_t colours = offset + 40;
    // Mask rows hold one bit per pixel and are padded to whole 32-bit words: side 16 takes 4
    // bytes, and side 48 takes (48 + 31) / 32 = 2 words, or 8 bytes.
    const size_t maskRow = size_t(side + 31) / 32 * 4;
    const size_t mask = colours + size_t(side) * side * 4;
    // For side 48 this is 40 + 9216 + 8 * 48 = 9640 bytes.
    EXPECT_EQ(bytes, 40 + size_t(side) * side * 4 + maskRow * side);
    std::vector<Rgba> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y) {
        const int row = side - 1 - y;  // stored from the bottom
        for (int x = 0; x < side; ++x) {
            const size_t p = colours + (size_t(row) * side + x) * 4;
            const Rgba pixel{file.at(p + 2), file.at(p + 1), file.at(p), file.at(p + 3)};
            // The leftmost pixel of each mask byte is its highest bit, so x = 0 shifts by 7 and x
            // = 7 by 0.
            const bool masked = (file.at(mask + size_t(row) * maskRow + x / 8) >> (7 - x % 8)) & 1;
            EXPECT_EQ(masked, pixel.a == 0) << side << " px at " << x << "," << y;
            pixels[size_t(y) * side + x] = pixel;
        }
    }
    return pixels;
}

TEST(EncodeIco, HoldsEverySizeAsWindowsReadsIt) {
    const AtlasImage atlas = labelledAtlas();
    std::vector<IconImage> icons;
    for (int size : kIcoSizes) icons.push_back(scaleCell(atlas, kShipCell, size));
    const std::vector<uint8_t> file = encodeIco(icons);

    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(le(file, 0, 2), 0u);
    EXPECT_EQ(le(file, 2, 2), 1u) << "type: icon";
    ASSERT_EQ(le(file, 4, 2), icons.size());
    // The image data starts after the 6-byte header and one 16-byte entry per image, at byte 70
    // for four images.
    size_t expectedOffset = 6 + 16 * icons.size();
    for (size_t i = 0; i < icons.size(); ++i) {
        const size_t entry = 6 + 16 * i;
        const int side = icons[i].size;
        EXPECT_EQ(file.at(entry), side == 256 ? 0 : side) << "width byte; 0 stands for 256";
        EXPECT_EQ(file.at(entry + 1), side == 256 ? 0 : side);
        EXPECT_EQ(le(file, entry + 6, 2), 32u) << "bits per pixel";
        const size_t bytes = le(file, entry + 8, 4);
        const size_t offset = le(file, entry + 12, 4);
        EXPECT_EQ(offset, expectedOffset) << "entries follow each other without gaps";
        // Has to stop the test on failure, because decoding the entry reads from raw pointers and
        // iterators.
        ASSERT_LE(offset + bytes, file.size());
        EXPECT_TRUE(decodeIcoEntry(file, offset, bytes, side) == icons[i].pixels) << side << " px";
        expectedOffset = offset + bytes;
    }
    EXPECT_EQ(expectedOffset, file.size());
    // Windows reads the 256-pixel image as PNG.
    EXPECT_EQ(file.at(le(file, 6 + 16 * 3 + 12, 4) + 1), 'P');
}

TEST(EncodeIco, RefusesSizesAnIcoCannotDescribe) {
    // The directory has a single byte for each side, with 0 already taken for 256, so 512 cannot
    // be expressed.
    EXPECT_THROW(encodeIco({scaleCell(labelledAtlas(), kShipCell, 512)}), SourceError);
}

}  // namespace
}  // namespace zt::atlas
