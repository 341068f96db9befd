// The text tables the web build embeds, held against what they were made from: every glyph and
// the missing-glyph image as this machine's glyph source renders them, and every single byte and
// pair as this machine's code page 932 conversion decodes them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx8/cp932_decoder.h"
#include "platform/d3dx8/glyph_source.h"
#include "platform/d3dx8/glyph_table.h"
#include "platform/win32/cp932_table.h"
#include "render/program_font.h"
#include "render/texts.h"

namespace {

using d3dxfont::GlyphImage;
using d3dxfont::kEmbeddedGlyphTable;
using win32::kEmbeddedCp932Table;

std::vector<uint8_t> pixelsOf(const GlyphImage& image) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < image.height; ++y)
        pixels.insert(pixels.end(), image.coverage + y * image.pitch,
                      image.coverage + y * image.pitch + image.width);
    return pixels;
}

void expectSameImage(const GlyphImage& table, const GlyphImage& rendered, char32_t c) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t(c));
    EXPECT_EQ(table.width, rendered.width);
    EXPECT_EQ(table.height, rendered.height);
    EXPECT_EQ(table.bearingX, rendered.bearingX);
    EXPECT_EQ(table.bearingY, rendered.bearingY);
    EXPECT_EQ(table.advance, rendered.advance);
    EXPECT_EQ(pixelsOf(table), pixelsOf(rendered));
}

TEST(GlyphTable, RendersTheProgramsTextsAsTheGlyphSourceDoes) {
    const LOGFONTA logFont = programFont();
    auto table = d3dxfont::createTableGlyphSource(logFont, kEmbeddedGlyphTable);
    auto source = d3dxfont::createGlyphSource(logFont);
    ASSERT_TRUE(table);
    ASSERT_TRUE(source);
    EXPECT_EQ(table->familyName(), source->familyName());
    EXPECT_EQ(table->metrics().ascent, source->metrics().ascent);
    EXPECT_EQ(table->metrics().descent, source->metrics().descent);
    EXPECT_EQ(table->metrics().height, source->metrics().height);
    EXPECT_EQ(table->metrics().averageWidth, source->metrics().averageWidth);

    std::u32string wanted;
    for (char32_t c = 0x20; c <= 0x7E; ++c) wanted += c;
    wanted += d3dxfont::decodeText(scoreFormat);
    wanted += d3dxfont::decodeText(bannerFormat);
    for (char32_t c : wanted) {
        ASSERT_TRUE(table->hasGlyph(c)) << uint32_t(c);
        GlyphImage fromTable, rendered;
        ASSERT_TRUE(table->renderGlyph(c, &fromTable));
        ASSERT_TRUE(source->renderGlyph(c, &rendered));
        expectSameImage(fromTable, rendered, c);
    }
    // A character outside the texts is drawn as the font's missing glyph, as the source draws
    // a character the font lacks.
    EXPECT_FALSE(table->hasGlyph(U'\u4E00'));
    GlyphImage fromTable, rendered;
    ASSERT_TRUE(table->renderGlyph(U'\u4E00', &fromTable));
    ASSERT_TRUE(source->renderGlyph(0x10FFFF, &rendered));
    expectSameImage(fromTable, rendered, 0x10FFFF);
    EXPECT_GT(fromTable.width * fromTable.height, 0);
}

TEST(GlyphTable, FindsNoFontForAnotherRecord) {
    struct Case {
        const char* what;
        void (*change)(LOGFONTA&);
    };
    const Case cases[] = {
        {"height", [](LOGFONTA& f) { f.lfHeight = 24; }},
        {"em height", [](LOGFONTA& f) { f.lfHeight = -16; }},
        {"weight", [](LOGFONTA& f) { f.lfWeight = FW_BOLD; }},
        {"italic", [](LOGFONTA& f) { f.lfItalic = 1; }},
        {"character set", [](LOGFONTA& f) { f.lfCharSet = ANSI_CHARSET; }},
        {"face", [](LOGFONTA& f) { std::strcpy(f.lfFaceName, "Arial"); }},
        {"longer face", [](LOGFONTA& f) { f.lfFaceName[13] = 'x'; }},
    };
    for (const Case& c : cases) {
        LOGFONTA logFont = programFont();
        c.change(logFont);
        EXPECT_FALSE(d3dxfont::createTableGlyphSource(logFont, kEmbeddedGlyphTable)) << c.what;
    }
    // "Don't care" weight is the regular weight the table was made at.
    LOGFONTA logFont = programFont();
    logFont.lfWeight = 0;
    EXPECT_TRUE(d3dxfont::createTableGlyphSource(logFont, kEmbeddedGlyphTable));
}

// Decodes all of `bytes` in chunks of `capacity`, returning the code points.
template <typename Decode>
std::u32string decodeAll(std::string_view bytes, size_t capacity, Decode decode) {
    std::u32string out;
    char32_t chunk[4];
    while (size_t n = decode(bytes, chunk, capacity)) out.append(chunk, n);
    return out;
}

TEST(GlyphTable, DecodesCodePage932AsTheConversion) {
    d3dxfont::Cp932Decoder decoder;
    ASSERT_TRUE(decoder.valid());
    auto viaTable = [](std::string_view& b, char32_t* out, size_t n) {
        return win32::decodeWithTable(kEmbeddedCp932Table, b, out, n, platform::kCp932DefaultChar);
    };
    auto viaConversion = [&](std::string_view& b, char32_t* out, size_t n) {
        return decoder.decode(b, out, n);
    };
    // Every single byte, every pair, and every pair followed by a byte that may complete or
    // break a following pair: the cut-off lead bytes and invalid pairs included.
    int differences = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, char(first));
            if (second >= 0) bytes += char(second);
            bytes += "\x82";  // a lead byte: left cut off at the end
            for (size_t capacity : {size_t(1), size_t(4)}) {
                if (decodeAll(bytes, capacity, viaTable) !=
                        decodeAll(bytes, capacity, viaConversion) &&
                    ++differences <= 5)
                    ADD_FAILURE() << "bytes " << first << " " << second << " capacity " << capacity;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    // A single byte of no character is marked as none, so the build that decodes from the table
    // can report it as the conversion does, rather than pass it as the default character.
    for (int b = 0; b < 256; ++b) {
        const uint16_t entry = kEmbeddedCp932Table.singles[b];
        if (entry == win32::Cp932Table::kLead) continue;
        const char single = char(b);
        WCHAR wide[2];
        const bool character =
            MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, &single, 1, wide, 2) > 0;
        EXPECT_EQ(entry != win32::Cp932Table::kInvalid, character) << "byte " << b;
    }
    // The program's own text comes out as it reads.
    EXPECT_EQ(d3dxfont::decodeText(fontFaceName), U"ＭＳ ゴシック");
    std::string_view face = fontFaceName;
    EXPECT_EQ(decodeAll(face, 4, viaTable), U"ＭＳ ゴシック");
}

}  // namespace
