// The source format and the steps that turn parsed cells into the atlas and its files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/atlas/atlas.h"
#include "tools/atlas/atlas_source.h"
#include "tools/atlas/dds_writer.h"
#include "tools/atlas/png_preview.h"

namespace zt::atlas {
namespace {

using ::testing::HasSubstr;

// A 3 x 2 picture at scale 2: 6 x 4 texels in the middle of the cell.
const char* const kSmallSprite = R"(# a test sprite
cell 5  # a comment may follow a value
scale 2

palette  # symbol, colour, name
. none   clear
r ff0000 red
G 00Ff80 green

grid
.rG
Gr.
end
)";

// The 3 x 2 picture becomes 6 x 4 texels at scale 2, and centring it in a 64-texel cell leaves (64
// - 6) / 2 = 29 free columns on the left and (64 - 4) / 2 = 30 free rows above. Checking the whole
// cell also catches stray texels outside the picture.
TEST(ParseSource, PlacesTheScaledGridInTheMiddleOfTheCell) {
    const CellImage image = parseSource(kSmallSprite, "small.txt");
    EXPECT_EQ(image.cell, 5);
    const Rgba clear{}, red{255, 0, 0, 255}, green{0, 255, 128, 255};
    // Columns 29..34 and rows 30..33 hold the picture; each source pixel is 2 x 2 texels.
    const std::vector<std::string> expected{".rG", ".rG", "Gr.", "Gr."};
    for (int y = 0; y < kCellSize; ++y) {
        for (int x = 0; x < kCellSize; ++x) {
            Rgba want = clear;
            if (x >= 29 && x < 35 && y >= 30 && y < 34) {
                // Only x is halved here, because the expected rows are already written out twice.
                // Texel (31, 32), for example, reads row 2, column 1, which is 'r'.
                const char symbol = expected[size_t(y - 30)][size_t((x - 29) / 2)];
                want = symbol == 'r' ? red : symbol == 'G' ? green : clear;
            }
            ASSERT_EQ(image.at(x, y), want) << "texel " << x << ", " << y;
        }
    }
}

// The centre lies between texels 31 and 32, so distances are taken from texel middles: (34, 33) is
// about 2.9 out, inside the core of 4, and (52, 32) is 20.5 out, past the radius of 20.
TEST(ParseSource, GlowIsOpaqueInTheCoreAndFadesToNothingAtTheRadius) {
    const CellImage image = parseSource(R"(cell 8
glow
radius 20
core 4
falloff 1
stop 0 ffffff
stop 1 ff0000
end
)",
                                        "glow.txt");
    EXPECT_EQ(image.cell, 8);
    const Rgba middle = image.at(32, 32);
    EXPECT_EQ(middle.a, 255);
    EXPECT_EQ(middle.r, 255);
    EXPECT_GT(middle.g, 240) << "the colour of the inner stop";
    EXPECT_EQ(image.at(34, 33).a, 255) << "inside the core";
    // With core 4 and radius 20 this texel is (12.5 - 4) / (20 - 4), about 0.53, through the fade.
    // A straight-line fade gives an alpha near 119, so the bounds of 100 and 155 leave room for
    // rounding without accepting a wrong curve.
    const Rgba halfway = image.at(32 + 12, 32);  // 12.5 texels out: 0.5 of the way to the rim
    EXPECT_GT(halfway.a, 100);
    EXPECT_LT(halfway.a, 155);
    EXPECT_EQ(halfway.r, 255);
    EXPECT_LT(halfway.g, 140) << "the colour moves toward the outer stop";
    EXPECT_EQ(image.at(32 + 20, 32), Rgba{}) << "at the radius";
    EXPECT_EQ(image.at(2, 2), Rgba{});
}

// Four steps allow the alphas 255 * k / 4 for k from 1 to 4, rounded to 64, 128, 191 and 255; the
// 0 comes from the texels beyond the radius. Collecting the whole cell into a set shows both that
// no value in between occurs and that no ring is missing.
TEST(ParseSource, GlowStepsCutTheFadeIntoRings) {
    const CellImage image = parseSource(
        "cell 8\nglow\nradius 20\ncore 4\nfalloff 1\nsteps 4\nstop 0 ffffff\nstop 1 ff0000\nend\n",
        "rings.txt");
    std::set<int> alphas;
    for (const Rgba& texel : image.pixels) alphas.insert(texel.a);
    EXPECT_EQ(alphas, (std::set<int>{0, 64, 128, 191, 255}));
}

// One malformed text with the place and wording its error must have; lines are counted from 1.
struct BadSource {
    const char* what;
    const char* text;
    int line;              // the line the message must name
    const char* mentions;  // part of the message
};

// Shared by the cases below: a valid header and palette for a 4-pixel grid.
#define HEAD "cell 1\nscale 2\npalette\n. none\nx 102030\ngrid\n"

const BadSource kBadSources[] = {
    {"unknown keyword", "cell 1\ncolour red\n", 2, "unknown keyword 'colour'"},
    {"cell out of range", "cell 16\n", 1, "16 is outside 0 to 15"},
    {"cell not a number", "cell one\n", 1, "not a whole number"},
    {"second cell", "cell 1\ncell 2\n", 2, "second 'cell'"},
    {"keyword without its value", "cell\n", 1, "takes 1 value"},
    {"scale too large", "cell 1\nscale 65\n", 2, "outside 1 to 64"},
    {"grid before the palette", "cell 1\nscale 1\ngrid\nx\nend\n", 3, "'palette' must come"},
    {"colour not hex", "cell 1\nscale 1\npalette\nx 12345g\n", 4, "not a colour"},
    {"colour too short", "cell 1\nscale 1\npalette\nx fff\n", 4, "not a colour"},
    {"palette symbol twice", "cell 1\nscale 1\npalette\nx 000000\nx ffffff\n", 5, "defined twice"},
    {"palette symbol longer than one character", "cell 1\nscale 1\npalette\nxy 000000\n", 4,
     "one printable character"},
    {"row narrower than the first", HEAD "....\n.xx\n.xx.\nend\n", 8, "3 pixels wide"},
    {"symbol missing from the palette", HEAD "....\n.xq.\nend\n", 8, "column 3: 'q'"},
    {"blank line inside the grid", HEAD "....\n\n.xx.\nend\n", 8, "blank line"},
    {"grid without end", HEAD "....\n.xx.\n", 6, "no 'end'"},
    {"content after end", HEAD ".xx.\nend\ncell 2\n", 9, "nothing may follow"},
    {"grid wider than the cell at its scale",
     "cell 1\nscale 2\npalette\nx 000000\ngrid\n"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\nend\n",
     6, "33 pixels wide"},
    {"image touches the cell's edge",
     "cell 1\nscale 32\npalette\n. none\nx 000000\ngrid\nx.\n..\nend\n", 6, "edge of its cell"},
    {"image fully transparent", HEAD "....\n....\nend\n", 6, "fully transparent"},
    {"source with no image", "cell 1\nscale 1\n\n", 3, "without a 'grid' or a 'glow'"},
    {"glow without radius", "cell 8\nglow\ncore 2\nfalloff 1\nstop 0 ffffff\nstop 1 000000\nend\n",
     2, "no 'radius'"},
    {"glow core not inside the radius",
     "cell 8\nglow\nradius 10\ncore 10\nfalloff 1\nstop 0 ffffff\nstop 1 000000\nend\n", 4,
     "smaller than the radius"},
    {"glow stops out of order",
     "cell 8\nglow\nradius 10\ncore 2\nfalloff 1\nstop 0 ffffff\nstop 0.7 ff0000\nstop 0.5 "
     "00ff00\nstop 1 000000\nend\n",
     8, "rise from 0 to 1"},
    {"glow radius past the cell", "cell 8\nglow\nradius 40\n", 3, "40 is outside 1 to 32"},
    {"glow with a palette", "cell 8\nscale 1\npalette\nx 000000\nglow\n", 2, "no 'scale'"},
    {"glow unknown parameter", "cell 8\nglow\nradius 10\nsize 3\n", 4, "unknown glow parameter"},
};
#undef HEAD

TEST(ParseSource, RejectsMalformedSourcesNamingTheLine) {
    for (const BadSource& bad : kBadSources) {
        SCOPED_TRACE(bad.what);
        try {
            parseSource(bad.text, "assets/bad.txt");
            // Reached only when the parser returned without throwing. The failure is not fatal, so
            // the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& error) {
            const std::string message = error.what();
            EXPECT_THAT(message, HasSubstr("assets/bad.txt:" + std::to_string(bad.line) + ": "));
            EXPECT_THAT(message, HasSubstr(bad.mentions));
        }
    }
}

// Builds an image without the parser, with one marked texel whose red value is the cell number, so
// a test can tell from the atlas which image landed where.
CellImage imageOf(int cell, const std::string& origin) {
    CellImage image;
    image.cell = cell;
    image.origin = origin;
    image.at(10, 20) = Rgba{uint8_t(cell), 2, 3, 255};
    return image;
}

// Gives one image for each cell that must be drawn, in ascending order, so an image's index equals
// its cell number. The case with a missing cell relies on that when it erases index 7.
std::vector<CellImage> usedCells() {
    std::vector<CellImage> cells;
    for (int cell = 0; cell < kFirstUnusedCell; ++cell) {
        cells.push_back(imageOf(cell, "cell" + std::to_string(cell) + ".txt"));
    }
    return cells;
}

TEST(AssembleAtlas, PutsEachImageInItsCell) {
    const AtlasImage atlas = assembleAtlas(usedCells());
    EXPECT_EQ(atlas.at(10, 20), (Rgba{0, 2, 3, 255}));
    // Cell 6: column 2, row 1.
    EXPECT_EQ(atlas.at(2 * 64 + 10, 64 + 20), (Rgba{6, 2, 3, 255}));
    // With four cells in a row, cell 11 is at column 11 % 4 = 3 and row 11 / 4 = 2, each step
    // being 64 texels.
    EXPECT_EQ(atlas.at(3 * 64 + 10, 2 * 64 + 20), (Rgba{11, 2, 3, 255}));
    EXPECT_EQ(atlas.at(10, 3 * 64 + 20), Rgba{}) << "cell 12 stays empty";
}

TEST(AssembleAtlas, RejectsAWrongSetOfCells) {
    struct Case {
        const char* what;
        std::vector<CellImage> cells;
        const char* mentions;
    };
    // Each case starts from the complete valid set and is then altered through back(), so the
    // change must come before the next push_back.
    std::vector<Case> cases;
    cases.push_back(
        {"a cell drawn twice", usedCells(), "again.txt: cell 3 is already drawn by cell3.txt"});
    cases.back().cells.push_back(imageOf(3, "again.txt"));
    cases.push_back({"a cell missing", usedCells(), "no source draws cell 7"});
    cases.back().cells.erase(cases.back().cells.begin() + 7);
    cases.push_back({"an unused cell drawn", usedCells(), "extra.txt: cell 12 is never drawn"});
    cases.back().cells.push_back(imageOf(12, "extra.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            assembleAtlas(c.cells);
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.mentions));
        }
    }
}

TEST(EncodeDds, StoresTexelsRowByRowAsBgra) {
    AtlasImage atlas;
    // The four components differ from each other, so a swap of any two shows in the bytes.
    atlas.at(5, 7) = Rgba{0x11, 0x22, 0x33, 0x44};
    atlas.at(255, 255) = Rgba{0xAA, 0xBB, 0xCC, 0xDD};
    const std::vector<uint8_t> bytes = encodeDds(atlas);
    ASSERT_EQ(bytes.size(), 128u + 256u * 256u * 4u);
    // Texel (5, 7) is number 7 * 256 + 5 = 1797, which puts it at 128 + 1797 * 4 = 7316. A writer
    // that stored rows from the bottom or swapped x and y would miss this offset.
    const size_t first = 128 + (7 * 256 + 5) * 4;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + first, bytes.begin() + first + 4),
              (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
    // The last texel must be the last four bytes, so nothing may follow the pixel data.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
              (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0xDD}));
}

TEST(ComposePreview, MagnifiesAndBlendsOverTheField) {
    AtlasImage atlas;
    atlas.at(1, 0) = Rgba{255, 255, 255, 255};
    atlas.at(2, 0) = Rgba{255, 0, 0, 128};
    const std::vector<uint8_t> rgb = composePreview(atlas, 3, kFieldColour);
    ASSERT_EQ(rgb.size(), size_t{768} * 768 * 3);
    auto pixel = [&](int x, int y) {
        const size_t o = (size_t(y) * 768 + size_t(x)) * 3;
        return std::vector<int>{rgb[o], rgb[o + 1], rgb[o + 2]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 64, 64})) << "transparent shows the field";
    EXPECT_EQ(pixel(3, 0), (std::vector<int>{255, 255, 255}));
    // Pixel (5, 2) is the far corner of the 3 x 3 block of texel (1, 0), as 5 / 3 = 1 and 2 / 3 =
    // 0; pixel 6 already belongs to the next texel.
    EXPECT_EQ(pixel(5, 2), (std::vector<int>{255, 255, 255})) << "one texel is 3 x 3 pixels";
    // Alpha 128 is about 0.502, so red is 255 * 0.502 = 128 and the field's 64 shrinks to 64 *
    // 0.498, rounded to 32.
    EXPECT_EQ(pixel(6, 0), (std::vector<int>{128, 32, 32})) << "half-transparent red";
}

}  // namespace
}  // namespace zt::atlas
