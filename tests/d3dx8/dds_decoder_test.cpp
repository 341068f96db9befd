/*
 * Checks DDS decoding from file bytes to A8R8G8B8 pixels, using files assembled in memory. A test
 * describes size, format and stored level count, adds the pixel data, decodes the result and
 * compares pixels as hex text. The number of levels asked for is separate from the number stored:
 * 0 asks for the full chain, and levels the file lacks are averaged down from the last one it has.
 * Damaged files go through both the header parser and the full decoder, which must give the same
 * reason, and the decoder must leave no image behind.
 */
#include "platform/d3dx8/dds_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/d3dx8/dds_fixtures.h"

namespace {

using namespace ddstest;
using dds::DdsError;

// Always eight digits, so a failed comparison shows the channels in fixed places as AARRGGBB.
// Eight digits and the terminator fit the buffer.
std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. After a failure
// the test therefore goes on with an image that has no levels, which is why callers check the
// levels before indexing them.
DecodedImage decodeOk(const Bytes& file, std::uint32_t levels) {
    DecodedImage image;
    DdsError error = decodeImage(file, levels, image);
    EXPECT_EQ(error, DdsError::None) << dds::ddsErrorName(error);
    return image;
}

// Uncompressed layouts: raw pixel values in, A8R8G8B8 out.
struct LayoutCase {
    const char* name;
    PixelFormat format;
    // One entry for each pixel, in the file's own bit layout. The expected list must be of the
    // same length, since the number of raw entries becomes the image width.
    std::vector<std::uint32_t> raw;
    std::vector<std::uint32_t> expected;
};

// GoogleTest finds this by the argument's type and prints the case name; without it, a failure
// would show the struct as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class UncompressedLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(UncompressedLayout, DecodesEveryPixelByItsMasks) {
    const LayoutCase& c = GetParam();
    std::uint32_t width = std::uint32_t(c.raw.size());
    // A single row keeps row packing out of this test. The stored level count of 0 stands for one
    // level.
    DecodedImage image = decodeOk(makeFile({width, 1, c.format, 0}, rawPixels(c.format, c.raw)), 1);
    ASSERT_EQ(image.levels.size(), 1u);
    ASSERT_EQ(image.levels[0].pixels.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(hex(image.levels[0].pixels[i]), hex(c.expected[i])) << "pixel " << i;
}

// A channel narrower than 8 bits must reach the full range, so its bits are repeated downwards:
// 2-bit alpha 10 becomes 10101010, or 0xAA. Wider ones keep their top 8 bits, so 10-bit 0x200
// becomes 0x80. Formats with no alpha mask decode as opaque. The case names become parts of test
// names, so they must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, UncompressedLayout,
    testing::Values(
        LayoutCase{"A8R8G8B8", kA8R8G8B8, {0x80112233, 0x00FFFFFF}, {0x80112233, 0x00FFFFFF}},
        // The unused byte of X8R8G8B8 holds garbage; alpha is opaque whatever it says.
        LayoutCase{"X8R8G8B8", kX8R8G8B8, {0x7F112233, 0x00000000}, {0xFF112233, 0xFF000000}},
        LayoutCase{"A8B8G8R8", kA8B8G8R8, {0x80332211, 0xFF0000FF}, {0x80112233, 0xFFFF0000}},
        LayoutCase{"A2R10G10B10",
                   kA2R10G10B10,
                   {2u << 30 | 0x3FFu << 20 | 0x200u << 10 | 0x000, 0},
                   {0xAAFF8000, 0x00000000}},
        LayoutCase{"R8G8B8", kR8G8B8, {0x112233, 0xFFFFFF}, {0xFF112233, 0xFFFFFFFF}},
        // 5-bit v expands to (v << 3) | (v >> 2), 6-bit v to (v << 2) | (v >> 4).
        LayoutCase{"R5G6B5",
                   kR5G6B5,
                   {rgb565(31, 0, 0), rgb565(1, 1, 1), rgb565(16, 32, 16), rgb565(31, 63, 31)},
                   {0xFFFF0000, 0xFF080408, 0xFF848284, 0xFFFFFFFF}},
        LayoutCase{"X1R5G5B5", kX1R5G5B5, {0xFC00, 0x4210}, {0xFFFF0000, 0xFF848484}},
        LayoutCase{"A1R5G5B5", kA1R5G5B5, {0x801F, 0x001F}, {0xFF0000FF, 0x000000FF}},
        LayoutCase{"A4R4G4B4", kA4R4G4B4, {0x8421, 0xF0F0}, {0x88442211, 0xFF00FF00}},
        // 3- and 2-bit channels repeat their bits: 101 -> 10110110, 01 -> 01010101.
        LayoutCase{"A8R3G3B2", kA8R3G3B2, {0x80A9, 0x00FF}, {0x80B64955, 0x00FFFFFF}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(DdsDecoder, RowsOfOddWidth24BitFilesArePackedWithoutPadding) {
    // 3 × 2 at 3 bytes a pixel: 9-byte rows. A reader that pads rows to 4 bytes misplaces row 1.
    std::vector<std::uint32_t> raw = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    // The stored rows take 18 bytes, with row 1 starting at byte 9. A reader that pads would look
    // for it at byte 12.
    DecodedImage image = decodeOk(makeFile({3, 2, kR8G8B8, 0}, rawPixels(kR8G8B8, raw)), 1);
    ASSERT_FALSE(image.levels.empty());
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(hex(image.levels[0].pixels[i]), hex(0xFF000000 | raw[i])) << "pixel " << i;
}

// Texel i takes index i % 4, so each row of a block shows colours 0, 1, 2, 3.
constexpr std::uint32_t kIndexRamp = 0xE4E4E4E4;

TEST(DdsDecoder, Dxt1FourColourBlockInterpolatesThirds) {
    Bytes data;
    // As 16-bit values, red 0xF800 is greater than blue 0x001F, which selects the four-colour
    // mode. Index 2 is two thirds of color0 and one third of color1: red 2 × 255 / 3 = 0xAA, blue
    // 255 / 3 = 0x55. Index 3 is the reverse.
    append(data, colorBlock(rgb565(31, 0, 0), rgb565(0, 0, 31), kIndexRamp));
    DecodedImage image = decodeOk(makeFile({4, 4, kDxt1, 0}, data), 1);
    ASSERT_FALSE(image.levels.empty());
    const std::uint32_t expected[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(hex(image.levels[0].pixels[i]), hex(expected[i % 4])) << "texel " << i;
}

TEST(DdsDecoder, Dxt1ThreeColourBlockHasMidpointAndTransparentBlack) {
    // color0 <= color1 selects the three-colour mode, equal colours included.
    for (auto [c0, c1, mid] : {std::tuple{rgb565(0, 0, 31), rgb565(31, 0, 0), 0xFF7F007Fu},
                               std::tuple{rgb565(4, 8, 4), rgb565(4, 8, 4), 0xFF212021u}}) {
        // The midpoint of 0 and 255 is 127.5 and is expected to round down to 0x7F. In the second
        // pair, 5-bit 4 expands to 0x21 and 6-bit 8 to 0x20, and the mean of two equal colours is
        // that colour.
        Bytes data;
        append(data, colorBlock(c0, c1, kIndexRamp));
        DecodedImage image = decodeOk(makeFile({4, 4, kDxt1, 0}, data), 1);
        ASSERT_FALSE(image.levels.empty());
        const auto& p = image.levels[0].pixels;
        EXPECT_EQ(hex(p[2]), hex(mid));
        EXPECT_EQ(hex(p[3]), "00000000");
        // Just index 3 is transparent in this mode; the two end colours keep full alpha.
        EXPECT_EQ(p[0] >> 24, 0xFFu);
        EXPECT_EQ(p[1] >> 24, 0xFFu);
    }
}

TEST(DdsDecoder, Dxt3UsesExplicitAlphaAndAlwaysFourColours) {
    // Alphas 0..15 in texel order; colours in the order DXT1 would read as three-colour mode.
    std::uint64_t alphas = 0xFEDCBA9876543210ull;
    Bytes data;
    append(data, dxt3Block(alphas, rgb565(0, 0, 31), rgb565(31, 0, 0), kIndexRamp));
    DecodedImage image = decodeOk(makeFile({4, 4, kDxt3, 0}, data), 1);
    ASSERT_FALSE(image.levels.empty());
    // Blue is color0 and the smaller value, yet index 2 is still a third of the way to red and
    // index 3 is an opaque colour, not transparent black. The 4-bit alphas expand by × 17, so 10
    // becomes 170, or 0xAA, and 15 becomes 255.
    const std::uint32_t rgb[4] = {0x0000FF, 0xFF0000, 0x5500AA, 0xAA0055};
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(hex(image.levels[0].pixels[i]), hex((i * 17) << 24 | rgb[i % 4]))
            << "texel " << i;
}

TEST(DdsDecoder, Dxt5InterpolatesAlphaInBothModes) {
    // Texel i takes alpha index i % 8.
    std::uint64_t ramp = 0;
    // Sixteen 3-bit indices fill 48 bits. The widening comes before the shift because the last one
    // is shifted by 45, too far for a 32-bit value.
    for (int i = 0; i < 16; ++i) ramp |= std::uint64_t(i % 8) << (3 * i);
    struct Case {
        std::uint32_t a0, a1;
        std::uint32_t expected[8];
    };
    // Indices 0 and 1 are the end values themselves. In the first case index 2 is (6 × 210 + 0) /
    // 7 = 180 and index 7 is 210 / 7 = 30. In the second, index 2 is 255 / 5 = 51, while 6 and 7
    // are the fixed values.
    const Case cases[] = {
        // a0 > a1: six interpolated steps of a seventh.
        {210, 0, {210, 0, 180, 150, 120, 90, 60, 30}},
        // a0 <= a1: four steps of a fifth, then 0 and 255.
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const Case& c : cases) {
        Bytes data;
        // The colour indices are all 0, so each texel is color0, blue, and just alpha varies.
        append(data, dxt5Block(c.a0, c.a1, ramp, rgb565(0, 0, 31), rgb565(31, 0, 0), 0));
        DecodedImage image = decodeOk(makeFile({4, 4, kDxt5, 0}, data), 1);
        ASSERT_FALSE(image.levels.empty());
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(hex(image.levels[0].pixels[i]), hex(c.expected[i % 8] << 24 | 0x0000FF))
                << "a0 " << c.a0 << " texel " << i;
    }
}

TEST(DdsDecoder, EdgeBlocksOfSidesNotMultipleOfFourAreCropped) {
    // 5 × 3: two blocks across, one down; the second block's first column becomes column 4.
    Bytes data;
    append(data, colorBlock(rgb565(31, 0, 0), 0, 0));  // all red
    // Green, with texel (1, 0), which falls outside the image, black.
    append(data, colorBlock(rgb565(0, 63, 0), 0, 0x00000004));
    // The 4 in the index word sets the second 2-bit index to 1, which picks color1, black. Written
    // without cropping, that texel would land at 0 × 5 + 5, the first pixel of row 1, and turn it
    // from red to black.
    DecodedImage image = decodeOk(makeFile({5, 3, kDxt1, 0}, data), 1);
    ASSERT_FALSE(image.levels.empty());
    const auto& level = image.levels[0];
    ASSERT_EQ(level.pixels.size(), 15u);
    // Rows of the decoded level are 5 pixels apart, the image width, and not 8, the width of the
    // two blocks. The fourth row of both blocks is dropped as well.
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(hex(level.pixels[y * 5 + x]), "FFFF0000");
        EXPECT_EQ(hex(level.pixels[y * 5 + 4]), "FF00FF00") << "row " << y;
    }
}

// The larger side decides: it is halved, rounding down, until it is 1. 8192 is 2 to the 13th, so
// it takes 13 halvings and 14 levels, even beside a side of 1.
TEST(DdsDecoder, FullChainLength) {
    EXPECT_EQ(dds::fullChainLength(256, 256), 9u);
    EXPECT_EQ(dds::fullChainLength(5, 3), 3u);
    EXPECT_EQ(dds::fullChainLength(1, 1), 1u);
    EXPECT_EQ(dds::fullChainLength(1, 8192), 14u);
}

TEST(DdsDecoder, BoxFilterAveragesEachChannelOfTwoByTwoBlocksWithRounding) {
    // Left block: alpha 0,0,0,2 -> 1 (0.5 rounds up); red 1,1,1,0 -> 1 (0.75);
    // green 0,0,0,1 -> 0 (0.25); blue 10,20,30,40 -> 25.
    DecodedLevel source{4, 2, {}};
    // Two rows of four pixels, so the left block is entries 0, 1, 4 and 5. Adding 2 before
    // dividing by 4 gives the rounding: alpha (2 + 2) / 4 = 1, green (1 + 2) / 4 = 0, blue (100 +
    // 2) / 4 = 25.
    source.pixels = {0x0001000A, 0x00010014, 0x40FF0000, 0x3FFFFF00,
                     0x0001001E, 0x02000128, 0x00000000, 0xC1000000};
    DecodedLevel next = boxFilterLevel(source);
    ASSERT_EQ(next.width, 2u);
    ASSERT_EQ(next.height, 1u);
    EXPECT_EQ(hex(next.pixels[0]), hex(0x01010019));
    // Right block: alpha (0x40 + 0x3F + 0 + 0xC1) / 4 = 0x50, red (0xFF + 0xFF) / 4 = 0x80,
    // green (0xFF + 2) / 4 = 0x40: each channel on its own, alpha not premultiplied.
    EXPECT_EQ(hex(next.pixels[1]), hex(0x50804000));
}

TEST(DdsDecoder, BoxFilterKeepsASideOfOneAndDropsTheOddLastColumn) {
    // With a width of 1 there is no second column to average, so pairs of rows are used: (0x10 +
    // 0x20) / 2 = 0x18 and (0x30 + 0x50) / 2 = 0x40.
    DecodedLevel column{1, 4, {0x00000010, 0x00000020, 0x00000030, 0x00000050}};
    DecodedLevel next = boxFilterLevel(column);
    ASSERT_EQ(next.width, 1u);
    ASSERT_EQ(next.height, 2u);
    EXPECT_EQ(next.pixels[0], 0x18u);
    EXPECT_EQ(next.pixels[1], 0x40u);

    // The last column and row hold 1000, so reading either would move the mean away from (4 + 8 +
    // 12 + 16) / 4 = 10.
    DecodedLevel odd{3, 3, {4, 8, 1000, 12, 16, 1000, 1000, 1000, 1000}};
    next = boxFilterLevel(odd);
    ASSERT_EQ(next.pixels.size(), 1u);
    EXPECT_EQ(next.pixels[0], 10u);
}

TEST(DdsDecoder, BuildsTheFullChainFromOneStoredLevel) {
    std::vector<std::uint32_t> pixels = gradient(8, 4);
    DecodedImage image = decodeOk(makeFile({8, 4, kA8R8G8B8, 0}, rawPixels(kA8R8G8B8, pixels)), 0);
    ASSERT_EQ(image.levels.size(), 4u);
    // The description keeps the count stored in the file, not the number of levels returned.
    EXPECT_EQ(image.description.levelCount, 1u);
    EXPECT_EQ(image.levels[0].pixels, pixels);
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(image.levels[i].width, sizes[i].first);
        EXPECT_EQ(image.levels[i].height, sizes[i].second);
        // Comparing with the filter applied to the level above shows that the chain is built step
        // by step. The filter's own arithmetic is checked by the two tests before this one.
        EXPECT_EQ(image.levels[i].pixels, boxFilterLevel(image.levels[i - 1]).pixels);
    }
}

TEST(DdsDecoder, UsesStoredLevelsAndBuildsOnlyTheMissingOnes) {
    // 8 × 8 with two stored levels of flat, unrelated colours: levels 2 and 3 must come from the
    // stored level 1, not from level 0.
    Bytes data = rawPixels(kA8R8G8B8, std::vector<std::uint32_t>(64, 0xFF102030));
    // 16 pixels are the 4 × 4 of level 1, and levels follow one another in the file with nothing
    // between them.
    Bytes level1 = rawPixels(kA8R8G8B8, std::vector<std::uint32_t>(16, 0x80405060));
    data.insert(data.end(), level1.begin(), level1.end());
    Bytes file = makeFile({8, 8, kA8R8G8B8, 2}, data);

    DecodedImage image = decodeOk(file, 0);
    ASSERT_EQ(image.levels.size(), 4u);
    EXPECT_EQ(image.description.levelCount, 2u);
    // A flat colour averages to itself, so levels 2 and 3 show which level they were built from.
    const std::uint32_t expected[4] = {0xFF102030, 0x80405060, 0x80405060, 0x80405060};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::uint32_t p : image.levels[i].pixels) ASSERT_EQ(hex(p), hex(expected[i]));

    // Asking for 1 leaves out a stored level, and asking for 3 uses both stored levels and builds
    // one more.
    EXPECT_EQ(decodeOk(file, 1).levels.size(), 1u);
    EXPECT_EQ(decodeOk(file, 3).levels.size(), 3u);
    EXPECT_EQ(decodeOk(file, 99).levels.size(), 4u);  // more than the chain is clamped
}

TEST(DdsDecoder, CompressedFilesWithTheirOwnMipLevels) {
    // 8 × 8 DXT1: 4 blocks, then 1, 1, 1 for 4 × 4, 2 × 2 and 1 × 1.
    const std::uint32_t colors[4] = {rgb565(31, 0, 0), rgb565(0, 63, 0), rgb565(0, 0, 31),
                                     rgb565(31, 63, 31)};
    const std::uint32_t argb[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Bytes data;
    for (int i = 0; i < 4; ++i) append(data, colorBlock(colors[0], 0, 0));
    // A level smaller than 4 × 4 still takes a whole 8-byte block, so the data is 32 + 3 × 8 = 56
    // bytes. As each level has its own colour, one read from a wrong offset, or built instead of
    // read, would show.
    for (int level = 1; level < 4; ++level) append(data, colorBlock(colors[level], 0, 0));
    DecodedImage image = decodeOk(makeFile({8, 8, kDxt1, 4}, data), 0);
    ASSERT_EQ(image.levels.size(), 4u);
    for (std::size_t level = 0; level < 4; ++level) {
        EXPECT_EQ(image.levels[level].width, 8u >> level);
        for (std::uint32_t p : image.levels[level].pixels)
            ASSERT_EQ(hex(p), hex(argb[level])) << "level " << level;
    }
}

TEST(DdsDecoder, ColourKeyClearsMatchingStoredPixelsBeforeLevelsAreBuilt) {
    std::vector<std::uint32_t> pixels = {0xFFFF00FF, 0xFF204060, 0xFF204060, 0xFF204060};
    Bytes file = makeFile({2, 2, kA8R8G8B8, 0}, rawPixels(kA8R8G8B8, pixels));
    DecodedImage image;
    // The order matters: averaging first would mix the key's red into level 1 and give (0xFF + 3 ×
    // 0x20) / 4, about 0x58, instead of 0x18. A matching pixel loses its alpha as well as its
    // colour.
    ASSERT_EQ(decodeImage(file, 0, image, 0xFFFF00FF), DdsError::None);
    EXPECT_EQ(image.levels[0].pixels[0], 0u);
    EXPECT_EQ(image.levels[0].pixels[1], 0xFF204060u);
    // (0 + 3 × 0xFF) / 4 rounds to 0xBF; the key's magenta does not bleed into the mean.
    EXPECT_EQ(hex(image.levels[1].pixels[0]), hex(0xBF183048));
}

// Malformed files, each refused with its own reason.
struct MalformedCase {
    const char* name;
    Bytes file;
    DdsError expected;
};

// Three levels of 16, 4 and 1 pixels at 4 bytes each make exactly 84 bytes. There must be no spare
// byte, since other tests cut the end off and expect a refusal.
Bytes validRgbFile() {
    return makeFile({4, 4, kA8R8G8B8, 3}, Bytes(4 * (16 + 4 + 1), 0x5A));
}

// The file is taken by value, so a case changes its own copy and the valid file stays usable for
// the next one.
Bytes withU32(Bytes file, std::size_t offset, std::uint32_t value) {
    setU32(file, offset, value);
    return file;
}

// Four bytes a pixel are enough for any format of up to 32 bits, so such a file is refused for its
// format and not for missing data.
Bytes withFormat(const PixelFormat& format, std::uint32_t width = 4, std::uint32_t height = 4) {
    return makeFile({width, height, format, 0}, Bytes(std::size_t(width) * height * 4, 0));
}

// The cases below aim at one fault at a time, so the expected reason does not hang on a second one
// by accident. Where a fault in the format needs other fields changed to stand alone, they are
// changed too.
std::vector<MalformedCase> malformedCases() {
    Bytes valid = validRgbFile();
    PixelFormat palette{DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    PixelFormat noRed = kX8R8G8B8;
    noRed.red = 0;
    PixelFormat gapInRed = kR5G6B5;
    // 0xD800 is 11011 in the top five bits: the mask stays inside red's place but has a hole at
    // bit 13.
    gapInRed.red = 0xD800;
    PixelFormat overlap = kR5G6B5;
    // The green mask is still one unbroken run, but it now includes bit 11, the lowest bit of red.
    overlap.green = 0x0FE0;
    PixelFormat tooWide = kR5G6B5;
    // Bits 16 to 20 lie outside a 16-bit pixel.
    tooWide.red = 0x1F0000;
    PixelFormat gapInAlpha = kA8R8G8B8;
    gapInAlpha.alpha = 0xF0000000 | 0x0F;
    // Blue gives up its low four bits to the second part of alpha. Otherwise the masks would
    // overlap, and the case would no longer test the gap.
    gapInAlpha.blue = 0xF0;
    PixelFormat bits8 = kR5G6B5;
    bits8.bitCount = 8;
    // These masks are unbroken, separate and fill 8 bits, so the bit count is the one thing left
    // to refuse.
    bits8.red = 0xE0, bits8.green = 0x1C, bits8.blue = 0x03;
    PixelFormat bits0 = kX8R8G8B8;
    bits0.bitCount = 0;
    PixelFormat bits64 = kX8R8G8B8;
    bits64.bitCount = 64;

    // 8 × 8 takes four blocks of 8 bytes, and this is one byte less.
    Bytes dxt1Short = makeFile({8, 8, kDxt1, 0}, Bytes(4 * 8 - 1, 0));
    Bytes lastLevelShort(valid.begin(), valid.end() - 1);
    // Three levels are declared but the 64 bytes hold just the first; 84 are needed.
    Bytes wrongMipsForData = makeFile({4, 4, kA8R8G8B8, 3}, Bytes(4 * 16, 0));

    // Limits are tested one step past what is accepted: 127 bytes where the header ends at 128, a
    // side of 8193, and four levels where 4 × 4 has three. Some cases also lack pixel data once
    // changed, Width8193 and MipsBeyondChain among them, so these checks must come before the one
    // for length, or the reason would be Truncated.
    return {
        {"Empty", {}, DdsError::TooShort},
        {"HeaderCutShort", Bytes(valid.begin(), valid.begin() + 127), DdsError::TooShort},
        {"WrongMagic", withU32(valid, kMagicField, fourCC('D', 'D', 'S', 'X')), DdsError::BadMagic},
        {"HeaderSizeZero", withU32(valid, kSize, 0), DdsError::BadHeaderSize},
        {"HeaderSize125", withU32(valid, kSize, 125), DdsError::BadHeaderSize},
        {"PixelFormatSize24", withU32(valid, kPfSize, 24), DdsError::BadPixelFormatSize},
        {"WidthZero", withU32(valid, kWidth, 0), DdsError::ZeroSize},
        {"HeightZero", withU32(valid, kHeight, 0), DdsError::ZeroSize},
        {"Width8193", withU32(valid, kWidth, 8193), DdsError::TooLarge},
        {"HeightMaxUint", withU32(valid, kHeight, 0xFFFFFFFF), DdsError::TooLarge},
        {"VolumeCap", withU32(valid, kCaps2, DDSCAPS2_VOLUME), DdsError::VolumeTexture},
        {"DepthTwo", withU32(withU32(valid, kFlags, 0x1007 | DDSD_DEPTH), kDepth, 2),
         DdsError::VolumeTexture},
        {"CubeMap", withU32(valid, kCaps2, DDSCAPS2_CUBEMAP | 0xFC00), DdsError::CubeMap},
        {"FourCCDxt2", withFormat({DDPF_FOURCC, fourCC('D', 'X', 'T', '2')}),
         DdsError::UnsupportedFormat},
        {"FourCCDx10", withFormat({DDPF_FOURCC, fourCC('D', 'X', '1', '0')}),
         DdsError::UnsupportedFormat},
        {"FourCCZero", withFormat({DDPF_FOURCC, 0}), DdsError::UnsupportedFormat},
        {"Palette8", withFormat(palette), DdsError::UnsupportedFormat},
        {"Luminance", withFormat({DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0}),
         DdsError::UnsupportedFormat},
        {"AlphaOnly", withFormat({DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF}), DdsError::UnsupportedFormat},
        {"Yuv", withFormat({DDPF_YUV, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}),
         DdsError::UnsupportedFormat},
        {"NoFormatFlags", withFormat({0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}),
         DdsError::UnsupportedFormat},
        {"BitCount8", withFormat(bits8), DdsError::BadBitCount},
        {"BitCount0", withFormat(bits0), DdsError::BadBitCount},
        {"BitCount64", withFormat(bits64), DdsError::BadBitCount},
        {"RedMaskMissing", withFormat(noRed), DdsError::BadBitMasks},
        {"RedMaskWithGap", withFormat(gapInRed), DdsError::BadBitMasks},
        {"MasksOverlap", withFormat(overlap), DdsError::BadBitMasks},
        {"MaskWiderThanPixel", withFormat(tooWide), DdsError::BadBitMasks},
        {"AlphaMaskWithGap", withFormat(gapInAlpha), DdsError::BadBitMasks},
        {"MipsBeyondChain", withU32(valid, kMipMapCount, 4), DdsError::TooManyLevels},
        {"MipsMaxUint", withU32(valid, kMipMapCount, 0xFFFFFFFF), DdsError::TooManyLevels},
        {"NoPixelData", Bytes(valid.begin(), valid.begin() + 128), DdsError::Truncated},
        {"LastMipLevelShort", lastLevelShort, DdsError::Truncated},
        {"DeclaredMipsMissing", wrongMipsForData, DdsError::Truncated},
        {"Dxt1OneBlockShort", dxt1Short, DdsError::Truncated},
        // The largest accepted size with a full chain declared and no data: refused before any
        // allocation for its 358 MB.
        {"HugeHeaderNoData", makeHeader({8192, 8192, kA8R8G8B8, 14}), DdsError::Truncated},
    };
}

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedFile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFile, IsRefusedWithItsReasonAndNoImage) {
    const MalformedCase& c = GetParam();
    dds::DdsDescription description;
    // The parser is given the whole file and must report missing pixel data itself, before
    // decoding starts. Names are compared so that a failure shows the reason in words.
    EXPECT_EQ(dds::ddsErrorName(dds::parseDdsHeader(c.file, description)),
              dds::ddsErrorName(c.expected));
    DecodedImage image;
    image.levels.resize(1);  // must be cleared on failure
    EXPECT_EQ(dds::ddsErrorName(decodeImage(c.file, 0, image)), dds::ddsErrorName(c.expected));
    EXPECT_TRUE(image.levels.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedFile, testing::ValuesIn(malformedCases()),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DdsDecoder, EveryPrefixOfAValidFileIsRefused) {
    // One uncompressed file with several levels and one compressed, so that cuts fall inside
    // levels and inside blocks.
    Bytes files[] = {validRgbFile(), dxt5File(12, 8)};
    for (const Bytes& file : files) {
        DecodedImage whole;
        // The whole file must decode first, or the refusals below would prove nothing about the
        // missing bytes.
        ASSERT_EQ(decodeImage(file, 0, whole), DdsError::None);
        for (std::size_t size = 0; size < file.size(); ++size) {
            Bytes prefix(file.begin(), file.begin() + size);
            DecodedImage image;
            DdsError error = decodeImage(prefix, 0, image);
            // The magic and header take 128 bytes. A file of exactly 128 has a full header and no
            // pixels, so it counts as truncated.
            ASSERT_EQ(error, size < 128 ? DdsError::TooShort : DdsError::Truncated) << size;
        }
    }
}

TEST(DdsDecoder, AcceptsHeadersThatCarefulReadersMustNotRelyOn) {
    // Flags cleared except what sizes need, pitch and linear size wrong, depth 1 with its flag,
    // a mip count of 5 without the mipmap-count flag (one level), trailing bytes after the data.
    Bytes file = makeFile({2, 2, kA8R8G8B8, 0},
                          rawPixels(kA8R8G8B8, {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10}));
    // This replaces the whole flags field, so the size, pixel format and mip count flags are gone.
    // Width, height and format must still be read.
    setU32(file, kFlags, DDSD_DEPTH);
    setU32(file, kPitch, 12345);
    setU32(file, kDepth, 1);
    // 2 × 2 has a chain of two levels, so if this count were used without its flag, the file would
    // be refused for too many levels.
    setU32(file, kMipMapCount, 5);
    file.insert(file.end(), 7, 0xEE);
    DecodedImage image = decodeOk(file, 1);
    ASSERT_FALSE(image.levels.empty());
    EXPECT_EQ(image.description.levelCount, 1u);
    // The last stored pixel would be wrong if the false pitch had been used to find row 1.
    EXPECT_EQ(hex(image.levels[0].pixels[3]), "0D0E0F10");
}

}  // namespace
