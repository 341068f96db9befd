// What every glyph source owes the font, held to the FreeType source on Linux and to the GDI one
// in the Windows build's tests: the program's face with the characters of its texts, cell and
// character heights, full coverage and blank glyphs, weight and slant from the record. Where the
// two may differ, the tolerance of the source under test says by how much.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/d3dx8/glyph_source.h"
#include "render/program_font.h"
#include "render/texts.h"

namespace {

struct SourceTolerance {
    // The font mapper may round the cell of a positive height by this many pixels.
    int cellHeightSlack;
    // A negative height (the character without its internal leading) is at least this much
    // taller than the same number as a cell height.
    int characterHeightGain;
};
#ifdef _WIN32
constexpr SourceTolerance kTolerance{1, 0};  // GDI
#else
constexpr SourceTolerance kTolerance{0, 1};  // FreeType
#endif

// The face the program asks for.
constexpr const char* kProgramFace = fontFaceName;

// The program's font record with another face or height.
LOGFONTA logFontFor(const char* face, LONG height = kProgramFontHeight) {
    LOGFONTA logFont = programFont(height);
    std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
    std::strncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
    return logFont;
}

// Rows of a glyph's image that hold any coverage, the coverage total and peak.
struct Ink {
    int top = 0, bottom = 0, total = 0, peak = 0;
    double topCentre = 0, bottomCentre = 0;  // mean x of the ink in the top and bottom thirds
};

Ink inkOf(d3dxfont::GlyphSource& glyphs, char32_t c) {
    d3dxfont::GlyphImage image;
    Ink ink;
    if (!glyphs.renderGlyph(c, &image)) return ink;
    ink.top = image.height;
    double topSum = 0, topWeight = 0, bottomSum = 0, bottomWeight = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int value = image.coverage[y * image.pitch + x];
            if (!value) continue;
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
            ink.total += value;
            ink.peak = std::max(ink.peak, value);
            if (y < image.height / 3) topSum += x * value, topWeight += value;
            if (y >= image.height * 2 / 3) bottomSum += x * value, bottomWeight += value;
        }
    }
    ink.topCentre = topWeight ? topSum / topWeight : 0;
    ink.bottomCentre = bottomWeight ? bottomSum / bottomWeight : 0;
    return ink;
}

TEST(GlyphSourceContract, TheProgramFaceHasTheCharactersOfItsTexts) {
    auto glyphs = d3dxfont::createGlyphSource(logFontFor(kProgramFace));
    ASSERT_NE(glyphs, nullptr);
    RecordProperty("family", std::string(glyphs->familyName()));
    EXPECT_FALSE(glyphs->familyName().empty());
    for (char32_t c : {U'S', U'0', U'`', U'ヽ', U'´', U'ノ', U'ア', U'あ', U'日'})
        EXPECT_TRUE(glyphs->hasGlyph(c))
            << "U+" << std::hex << unsigned(c) << " in " << glyphs->familyName();
    // Each of the score line's Japanese characters has ink of its own.
    for (char32_t c : {U'ヽ', U'´', U'ノ'}) EXPECT_GT(inkOf(*glyphs, c).total, 255);
}

TEST(GlyphSourceContract, APositiveHeightIsTheCellAndANegativeOneTheCharacter) {
    for (LONG height : {12, 16, 24, 40}) {
        SCOPED_TRACE(height);
        auto glyphs = d3dxfont::createGlyphSource(logFontFor(kProgramFace, height));
        ASSERT_NE(glyphs, nullptr);
        const d3dxfont::LineMetrics& m = glyphs->metrics();
        EXPECT_NEAR(m.height, height, kTolerance.cellHeightSlack);
        EXPECT_EQ(m.ascent + m.descent, m.height);
        EXPECT_GT(m.ascent, m.descent);
        EXPECT_GT(m.averageWidth, 0);
        // An ideographic glyph fits the cell.
        d3dxfont::GlyphImage image;
        ASSERT_TRUE(glyphs->renderGlyph(U'日', &image));
        EXPECT_GT(image.width, 0);
        EXPECT_LE(image.bearingY, m.ascent + 1);
        EXPECT_LE(image.height - image.bearingY, m.descent + 1);
    }
    auto cell = d3dxfont::createGlyphSource(logFontFor(kProgramFace, 16));
    auto character = d3dxfont::createGlyphSource(logFontFor(kProgramFace, -16));
    ASSERT_TRUE(cell && character);
    // The character height leaves out the internal leading, so the same number is larger.
    EXPECT_GE(character->metrics().height, 16 + kTolerance.characterHeightGain);
    Ink cellInk = inkOf(*cell, U'H');
    Ink characterInk = inkOf(*character, U'H');
    EXPECT_GE(characterInk.bottom - characterInk.top, cellInk.bottom - cellInk.top);
}

TEST(GlyphSourceContract, CoverageRunsToFullAndBlanksHaveNoImage) {
    auto glyphs = d3dxfont::createGlyphSource(logFontFor(kProgramFace, 24));
    ASSERT_NE(glyphs, nullptr);
    // The stems of "H" are solid: the coverage reaches the full 255.
    Ink h = inkOf(*glyphs, U'H');
    EXPECT_EQ(h.peak, 255);
    EXPECT_GT(h.bottom - h.top, 10);

    d3dxfont::GlyphImage space;
    ASSERT_TRUE(glyphs->renderGlyph(U' ', &space));
    EXPECT_EQ(space.width * space.height, 0);
    EXPECT_GT(space.advance, 0);
}

TEST(GlyphSourceContract, WeightAndItalicComeFromTheRecord) {
    for (LONG height : {16, 24}) {
        SCOPED_TRACE(height);
        LOGFONTA regularFont = logFontFor(kProgramFace, height);
        LOGFONTA boldFont = regularFont;
        boldFont.lfWeight = FW_BOLD;
        LOGFONTA italicFont = regularFont;
        italicFont.lfItalic = TRUE;
        auto regular = d3dxfont::createGlyphSource(regularFont);
        auto bold = d3dxfont::createGlyphSource(boldFont);
        auto italic = d3dxfont::createGlyphSource(italicFont);
        ASSERT_TRUE(regular && bold && italic);

        EXPECT_GT(inkOf(*bold, U'M').total, inkOf(*regular, U'M').total * 11 / 10);
        // The upright stroke of "l" leans right in italics: its top sits right of its bottom.
        Ink upright = inkOf(*regular, U'l');
        Ink slanted = inkOf(*italic, U'l');
        EXPECT_GT(slanted.topCentre - slanted.bottomCentre,
                  upright.topCentre - upright.bottomCentre + 1.0);
    }
}

#ifdef _WIN32
// GDI only: a character beyond the code page's plane renders as the missing-glyph image.
TEST(GlyphSourceContract, ACharacterBeyondTheCodePageRendersAsTheMissingGlyph) {
    auto glyphs = d3dxfont::createGlyphSource(logFontFor(kProgramFace, 24));
    ASSERT_NE(glyphs, nullptr);
    d3dxfont::GlyphImage beyond;
    EXPECT_TRUE(glyphs->renderGlyph(U'\U0001F600', &beyond));
    EXPECT_FALSE(glyphs->hasGlyph(U'\U0001F600'));
}
#endif

}  // namespace
