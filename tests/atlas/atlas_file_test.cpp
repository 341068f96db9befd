// The built tex1.dds, read back with a reader of its own rather than the builder's code, so a
// fault in the writer cannot hide behind the same fault in the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;
// Four cells of 64 texels fill each 256-texel side.
constexpr int kCell = 64;
constexpr size_t kHeaderBytes = 128;  // magic and the 124-byte header
constexpr int kGlowCell = 8;

// A file that cannot be opened gives an empty vector, which the size check in SetUp reports.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first, whatever the byte order of the machine. Offsets are not checked:
// the caller must know that the file is long enough.
uint32_t word(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

struct Texel {
    uint8_t r, g, b, a;
};

class BuiltAtlas : public ::testing::Test {
  protected:
    // Reads the file once for the whole suite; the tests share the bytes and only read them.
    static void SetUpTestSuite() { bytes_ = readFile(ZT_ATLAS_DDS); }

    void SetUp() override {
        // Expects 128 + 256 * 256 * 4 = 262272 bytes. A fatal failure here skips the test body, so
        // texel() and word() never index a short file.
        ASSERT_EQ(bytes_.size(), kHeaderBytes + size_t{kSide} * kSide * 4)
            << ZT_ATLAS_DDS << " is missing or not a 256 x 256 32-bit image";
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // A texel of cell `cell` at (x, y) inside the cell; the file stores B, G, R, A.
    Texel texel(int cell, int x, int y) const {
        // Cells are numbered row by row. Cell 6 is column 2, row 1, so its texel (0, 0) lies at
        // (128, 64) in the atlas, at byte 128 + (64 * 256 + 128) * 4 = 66176.
        const int ax = (cell % 4) * kCell + x;
        const int ay = (cell / 4) * kCell + y;
        const size_t o = kHeaderBytes + (size_t(ay) * kSide + size_t(ax)) * 4;
        const auto& b = bytes_;
        return {b[o + 2], b[o + 1], b[o], b[o + 3]};
    }

    // Packs the cell row by row with alpha in the top byte, so whole images can be compared as
    // vectors.
    std::vector<uint32_t> cellPixels(int cell) const {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const Texel t = texel(cell, x, y);
                pixels.push_back(uint32_t{t.a} << 24 | uint32_t{t.r} << 16 | uint32_t{t.g} << 8 |
                                 t.b);
            }
        }
        return pixels;
    }

    static std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> BuiltAtlas::bytes_;

TEST_F(BuiltAtlas, HeaderDescribesUncompressedA8R8G8B8) {
    const auto& b = bytes();
    EXPECT_EQ(word(b, 0), 0x20534444u) << "magic 'DDS '";
    EXPECT_EQ(word(b, 4), 124u) << "header size";
    EXPECT_EQ(word(b, 8), 0x100Fu) << "flags: caps, height, width, pitch, pixel format";
    EXPECT_EQ(word(b, 12), 256u) << "height";
    EXPECT_EQ(word(b, 16), 256u) << "width";
    // 256 texels of 4 bytes each.
    EXPECT_EQ(word(b, 20), 1024u) << "pitch";
    // Accepts 0 as well as 1, since a file without mipmaps may leave the count at zero.
    EXPECT_LE(word(b, 28), 1u) << "one mip level";
    EXPECT_EQ(word(b, 76), 32u) << "pixel format size";
    EXPECT_EQ(word(b, 80), 0x41u) << "pixel format flags: RGB with alpha";
    EXPECT_EQ(word(b, 84), 0u) << "no FourCC";
    EXPECT_EQ(word(b, 88), 32u) << "bits per texel";
    EXPECT_EQ(word(b, 92), 0x00FF0000u) << "red mask";
    EXPECT_EQ(word(b, 96), 0x0000FF00u) << "green mask";
    EXPECT_EQ(word(b, 100), 0x000000FFu) << "blue mask";
    EXPECT_EQ(word(b, 104), 0xFF000000u) << "alpha mask";
    EXPECT_EQ(word(b, 108), 0x1000u) << "caps: texture";
}

// Every image the game draws: something opaque to see, and a clear border and corners, so that
// nothing of it shows at the edge of a sprite or in a neighbouring cell.
TEST_F(BuiltAtlas, EveryUsedCellHasAnImageInsideAClearBorder) {
    for (int cell = 0; cell < 12; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        int opaque = 0;
        int borderHits = 0;
        int cornerHits = 0;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const uint8_t a = texel(cell, x, y).a;
                if (a == 255) ++opaque;
                if (a == 0) continue;
                if (x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1) ++borderHits;
                // A corner is a 6 x 6 block, so both conditions must hold: texel (5, 58) counts,
                // while (5, 30) does not.
                const bool nearLeftOrRight = x < 6 || x >= kCell - 6;
                const bool nearTopOrBottom = y < 6 || y >= kCell - 6;
                if (nearLeftOrRight && nearTopOrBottom) ++cornerHits;
            }
        }
        EXPECT_GE(opaque, 30) << "too little to see";
        EXPECT_EQ(borderHits, 0) << "texels on the cell's outermost ring";
        EXPECT_EQ(cornerHits, 0) << "texels in the cell's corners";
    }
}

TEST_F(BuiltAtlas, UnusedCellsAreEmpty) {
    for (int cell = 12; cell < 16; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        // Compares colour as well as alpha, so a coloured but fully transparent texel fails too.
        for (uint32_t pixel : cellPixels(cell)) ASSERT_EQ(pixel, 0u);
    }
}

// Partial transparency would blend into a halo on the field; only the glow may fade.
TEST_F(BuiltAtlas, SpritesHaveHardEdges) {
    for (int cell = 0; cell < 12; ++cell) {
        if (cell == kGlowCell) continue;
        SCOPED_TRACE("cell " + std::to_string(cell));
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const uint8_t a = texel(cell, x, y).a;
                // The cast makes the message show a number; a uint8_t would be printed as a
                // character.
                ASSERT_TRUE(a == 0 || a == 255) << "alpha " << int(a) << " at " << x << ", " << y;
            }
        }
    }
}

// Bullets are all drawn 4 x 4 units: the shot itself must be a small part of the square.
TEST_F(BuiltAtlas, BulletsAreSmallInsideTheirCells) {
    for (int cell = 4; cell <= 7; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        // The extents start inside out, so the first visible texel sets all four. In an empty cell
        // right stays -1, which the assertion after the scan catches.
        int left = kCell, right = -1, top = kCell, bottom = -1;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                if (texel(cell, x, y).a == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, 0);
        // Both ends are included, hence the + 1: columns 8 to 55 are 48 texels, the widest
        // allowed.
        EXPECT_LE(right - left + 1, kCell * 3 / 4);
        EXPECT_LE(bottom - top + 1, kCell * 3 / 4);
    }
}

// The particle glow: opaque in the middle, then fading steadily outward to nothing.
TEST_F(BuiltAtlas, GlowFadesFromAnOpaqueMiddle) {
    EXPECT_EQ(texel(kGlowCell, 32, 32).a, 255);
    const std::array<std::pair<int, int>, 4> directions{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (auto [dx, dy] : directions) {
        SCOPED_TRACE("direction " + std::to_string(dx) + ", " + std::to_string(dy));
        // The cell's centre lies between texels 31 and 32, so each walk starts on its own side and
        // covers 32 texels out to the edge.
        int x = dx < 0 ? 31 : 32;
        int y = dy < 0 ? 31 : 32;
        int previous = 255;
        bool sawPartial = false;
        for (; x >= 0 && y >= 0 && x < kCell && y < kCell; x += dx, y += dy) {
            const int a = texel(kGlowCell, x, y).a;
            // Equal neighbours are allowed, so the opaque middle may be several texels wide; only
            // a rise in alpha fails.
            ASSERT_LE(a, previous) << "at " << x << ", " << y;
            sawPartial = sawPartial || (a > 0 && a < 255);
            previous = a;
        }
        // Holds the alpha of the last texel walked, the one on the cell's edge.
        EXPECT_EQ(previous, 0);
        EXPECT_TRUE(sawPartial) << "a hard disc, not a glow";
    }
}

TEST_F(BuiltAtlas, NoTwoCellsShowTheSameImage) {
    std::set<std::vector<uint32_t>> images;
    for (int cell = 0; cell < 12; ++cell) {
        // insert reports false in second when an equal image is already in the set, so the later
        // cell of a matching pair is named.
        EXPECT_TRUE(images.insert(cellPixels(cell)).second) << "cell " << cell << " repeats";
    }
}

TEST(AtlasPreview, BuildWritesAMagnifiedPng) {
    const std::vector<uint8_t> png = readFile(ZT_ATLAS_PREVIEW);
    // 24 bytes reach just past the width at offset 16 and the height at offset 20, the last fields
    // read below.
    ASSERT_GE(png.size(), 24u) << ZT_ATLAS_PREVIEW << " is missing";
    const std::array<uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    auto bigEndian = [&](size_t o) {
        return uint32_t{png[o]} << 24 | uint32_t{png[o + 1]} << 16 | uint32_t{png[o + 2]} << 8 |
               png[o + 3];
    };
    // Wider than the 256-texel atlas means that the preview is enlarged.
    EXPECT_GT(bigEndian(16), 256u) << "width";
    EXPECT_EQ(bigEndian(16), bigEndian(20)) << "square";
}

}  // namespace
