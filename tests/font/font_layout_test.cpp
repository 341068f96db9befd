// The font's layout, clipping, states and cache over box glyphs on the test device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/d3dx8/font.h"
#include "tests/support/allocation_counter.h"
#include "tests/font/box_glyph_source.h"
#include "tests/font/font_device.h"

namespace {

using fonttest::BoxGlyphSource;
using fonttest::FontTestDevice;

// A drawn quad in whole pixels (the half-pixel shift undone) with its texel rectangle.
struct Quad {
    int left, top, right, bottom;
    int texLeft, texTop, texRight, texBottom;
    D3DCOLOR colour;
};

std::vector<Quad> quadsOf(const FontTestDevice& device) {
    std::vector<Quad> quads;
    for (const fonttest::RecordedDraw& draw : device.draws) {
        EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
        const std::vector<fonttest::ScreenVertex> vertices =
            draw.verticesAs<fonttest::ScreenVertex>();
        EXPECT_EQ(vertices.size() % 6, 0u);
        float side = float(draw.memoryTexture()->width());
        for (size_t i = 0; i + 5 < vertices.size(); i += 6) {
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
            for (size_t k = i; k < i + 6; ++k) {
                const fonttest::ScreenVertex& v = vertices[k];
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
                y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
                u0 = std::min(u0, v.u), u1 = std::max(u1, v.u);
                v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
            }
            // Edges half a pixel before whole coordinates: texel centres on pixel centres.
            for (float edge : {x0, y0, x1, y1}) EXPECT_EQ(edge + 0.5f, std::round(edge + 0.5f));
            quads.push_back({int(x0 + 0.5f), int(y0 + 0.5f), int(x1 + 0.5f), int(y1 + 0.5f),
                             int(u0 * side + 0.5f), int(v0 * side + 0.5f), int(u1 * side + 0.5f),
                             int(v1 * side + 0.5f), vertices[i].colour});
        }
    }
    return quads;
}

class FontLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        LOGFONTA logFont{};
        logFont.lfHeight = 16;
        ASSERT_EQ(d3dxfont::createFont(&device, logFont,
                                       std::make_unique<BoxGlyphSource>(1, &renders), &font),
                  S_OK);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        if (font) font->Release();
    }

    INT draw(const std::string& text, RECT rect, DWORD format = DT_EXPANDTABS,
             D3DCOLOR colour = 0x96FFFFFF) {
        return font->DrawTextA(text.c_str(), -1, &rect, format, colour);
    }

    FontTestDevice device;
    ID3DXFont* font = nullptr;
    int renders = 0;
};

TEST_F(FontLayout, GlyphsStartAtTheRectangleLeftAndTopOnTheBaseline) {
    EXPECT_EQ(draw("Ab", {10, 10, 480, 640}), 16);
    std::vector<Quad> quads = quadsOf(device);
    ASSERT_EQ(quads.size(), 2u);
    const int baseline = 10 + BoxGlyphSource::kAscent;
    EXPECT_EQ(quads[0].left, 10 + 1);
    EXPECT_EQ(quads[0].top, baseline - 10);
    EXPECT_EQ(quads[0].right, 10 + 1 + 6);
    EXPECT_EQ(quads[0].bottom, baseline);
    EXPECT_EQ(quads[1].left, 10 + 8 + 1);
    for (const Quad& q : quads) {
        EXPECT_EQ(q.colour, 0x96FFFFFFu);
        // One texel per pixel: the texel rectangle is as large as the quad.
        EXPECT_EQ(q.texRight - q.texLeft, q.right - q.left);
        EXPECT_EQ(q.texBottom - q.texTop, q.bottom - q.top);
    }
}

TEST_F(FontLayout, ShiftJisTextIsDecodedBeforeLayout) {
    // "Aヽ" in code page 932: the second glyph is one wide character, not two bytes' worth.
    draw(
        "A\x81\x52"
        "B",
        {0, 0, 480, 640});
    std::vector<Quad> quads = quadsOf(device);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[1].right - quads[1].left, 14);
    EXPECT_EQ(quads[2].left, 8 + 16 + 1);
}

TEST_F(FontLayout, TabsExpandToEveryEightAverageWidths) {
    struct Case {
        const char* text;
        DWORD format;
        int lastLeft;  // where the last glyph's image starts
    };
    const int stop = 8 * BoxGlyphSource::kAverageWidth;
    const Case cases[] = {
        {"A\tB", DT_EXPANDTABS, stop + 1},
        {"\tB", DT_EXPANDTABS, stop + 1},
        {"AAAAAAAA\tB", DT_EXPANDTABS, 2 * stop + 1},  // a glyph right on a stop moves a whole stop
        {"A\t\tB", DT_EXPANDTABS, 2 * stop + 1},
        {"A\tB", 0, 16 + 1},  // without the flag a tab is an ordinary character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        device.draws.clear();
        draw(c.text, {20, 0, 480, 640}, c.format);
        std::vector<Quad> quads = quadsOf(device);
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads.back().left, 20 + c.lastLeft);
    }
}

TEST_F(FontLayout, ClipsToTheRectangleAndCutsTexelsWithIt) {
    // The second glyph's image spans x 9..15; the edge at 12 cuts it, the third lies beyond.
    draw("AAA", {0, 0, 12, 640});
    std::vector<Quad> quads = quadsOf(device);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].left, 9);
    EXPECT_EQ(quads[1].right, 12);
    EXPECT_EQ(quads[1].texRight - quads[1].texLeft, 3);
    EXPECT_EQ(quads[1].texLeft, quads[0].texLeft);  // the same glyph, the same cached texels

    // The bottom edge: only the top rows of the line remain.
    device.draws.clear();
    draw("A", {0, 630, 480, 635});
    quads = quadsOf(device);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].top, 632);
    EXPECT_EQ(quads[0].bottom, 635);

    device.draws.clear();
    draw("AAA", {0, 0, 12, 640}, DT_NOCLIP);
    EXPECT_EQ(quadsOf(device).size(), 3u);
}

TEST_F(FontLayout, LinesStackFromTheRectanglesTopLeft) {
    device.draws.clear();
    EXPECT_EQ(draw("A\nA", {0, 0, 100, 640}), 32);
    std::vector<Quad> quads = quadsOf(device);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].left, quads[0].left);
    EXPECT_EQ(quads[1].top, quads[0].top + 16);
}

// Measuring, alignment and single lines are not offered: asked for, the font draws nothing and
// says so, rather than drawing something else.
TEST_F(FontLayout, FormatsBeyondTabsAndClippingAreRefused) {
    for (DWORD format : {DWORD(DT_CALCRECT), DWORD(DT_CENTER), DWORD(DT_RIGHT),
                         DWORD(DT_SINGLELINE), DWORD(DT_SINGLELINE | DT_VCENTER),
                         DWORD(DT_SINGLELINE | DT_BOTTOM), DWORD(DT_EXPANDTABS | DT_CALCRECT)}) {
        device.draws.clear();
        RECT rect{10, 20, 100, 640};
        EXPECT_EQ(font->DrawTextA("AB", -1, &rect, format, 0xFFFFFFFF), 0) << format;
        EXPECT_TRUE(quadsOf(device).empty()) << format;
        EXPECT_EQ(rect.right, 100) << format;  // the rectangle is left as it was
    }
}

TEST_F(FontLayout, AFullCacheStartsAfreshWithoutLosingQueuedGlyphs) {
    // Glyphs ten times the size (60 × 100) fill the cache twice over within one line of text.
    const int scale = 10;
    // The boxes rise 100 pixels above the baseline: the line starts low enough to show them.
    FontTestDevice wide(95 * BoxGlyphSource::kAdvance * scale, 130);
    ID3DXFont* big = nullptr;
    LOGFONTA logFont{};
    logFont.lfHeight = 16;
    ASSERT_EQ(d3dxfont::createFont(&wide, logFont, std::make_unique<BoxGlyphSource>(scale), &big),
              S_OK);
    std::string text;
    for (char c = '!'; c <= '~'; ++c) text += c;
    RECT rect{0, 100, wide.frameWidth(), 130};
    big->DrawTextA(text.c_str(), -1, &rect, DT_NOCLIP, 0x96FFFFFF);
    std::vector<Quad> quads = quadsOf(wide);
    ASSERT_EQ(quads.size(), text.size());
    // Besides the first clearing and one upload per glyph, the cache was cleared again.
    EXPECT_GT(wide.createdTextures.front()->lockCount(), 1 + int(text.size()));
    // Every box must show its own character's coverage: none may sample texels that were
    // cleared or reused under it.
    for (size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        ASSERT_LE(q.right, wide.frameWidth());
        ASSERT_GE(q.top, 0);
        const int expected = BoxGlyphSource::level(char32_t(text[i])) * 0x96 / 255;
        for (int y = q.top; y < q.bottom; ++y)
            for (int x = q.left; x < q.right; ++x)
                ASSERT_EQ(wide.frameAlpha(x, y), expected) << "glyph " << text[i];
    }
    big->Release();
}

TEST_F(FontLayout, HoldsItsDeviceUntilTheLastRelease) {
    // The fixture's font holds one reference; a second font holds another.
    EXPECT_EQ(device.refCount(), 2u);
    ID3DXFont* second = nullptr;
    LOGFONTA logFont{};
    logFont.lfHeight = 16;
    ASSERT_EQ(d3dxfont::createFont(&device, logFont, std::make_unique<BoxGlyphSource>(), &second),
              S_OK);
    EXPECT_EQ(device.refCount(), 3u);
    IDirect3DDevice8* got = nullptr;
    EXPECT_EQ(second->GetDevice(&got), S_OK);
    EXPECT_EQ(got, &device);
    EXPECT_EQ(device.refCount(), 4u);
    got->Release();
    second->AddRef();
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(device.refCount(), 2u);
    font->Release();
    font = nullptr;
    EXPECT_EQ(device.refCount(), 1u);
    // The cache textures went with their fonts; only the device's own references remain.
    for (fonttest::MemoryTexture* texture : device.createdTextures)
        EXPECT_EQ(texture->refCount(), 1u);
}

TEST_F(FontLayout, CreationFailsCleanlyWhenTheCacheTextureCannotBeMade) {
    FontTestDevice failing;
    failing.createTextureResult = D3DERR_OUTOFVIDEOMEMORY;
    ID3DXFont* made = reinterpret_cast<ID3DXFont*>(this);
    LOGFONTA logFont{};
    logFont.lfHeight = 16;
    EXPECT_TRUE(
        FAILED(d3dxfont::createFont(&failing, logFont, std::make_unique<BoxGlyphSource>(), &made)));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(failing.refCount(), 1u);
}

TEST_F(FontLayout, GetLogFontGivesTheRecordBack) {
    LOGFONTA logFont{};
    ASSERT_EQ(font->GetLogFont(&logFont), S_OK);
    EXPECT_EQ(logFont.lfHeight, 16);
}

}  // namespace
