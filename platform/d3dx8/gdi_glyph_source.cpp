// The glyph source on Windows: the system's font mapper picks the face for the record, GDI renders
// 8-bit coverage of each glyph from its outline.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx8/cp932_decoder.h"
#include "platform/d3dx8/glyph_source.h"

namespace d3dxfont {

namespace {

// GGO_GRAY8_BITMAP coverage runs 0..64.
constexpr int kGray8Levels = 64;
constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
constexpr WORD kMissingGlyph = 0xFFFF;  // GetGlyphIndicesW's mark for a character not in the font

// The record as given, with the face name read as code page 932 like every other text of the
// program, not in whatever the system's ANSI code page is: the Japanese face name then names
// the same family on every Windows.
HFONT createFontFor(const LOGFONTA& logFont) {
    LOGFONTW wide{};
    wide.lfHeight = logFont.lfHeight;
    wide.lfWidth = logFont.lfWidth;
    wide.lfEscapement = logFont.lfEscapement;
    wide.lfOrientation = logFont.lfOrientation;
    wide.lfWeight = logFont.lfWeight;
    wide.lfItalic = logFont.lfItalic;
    wide.lfUnderline = logFont.lfUnderline;
    wide.lfStrikeOut = logFont.lfStrikeOut;
    wide.lfCharSet = logFont.lfCharSet;
    wide.lfOutPrecision = logFont.lfOutPrecision;
    wide.lfClipPrecision = logFont.lfClipPrecision;
    wide.lfQuality = logFont.lfQuality;
    wide.lfPitchAndFamily = logFont.lfPitchAndFamily;
    std::u32string face =
        decodeText(std::string_view(logFont.lfFaceName, strnlen(logFont.lfFaceName, LF_FACESIZE)));
    size_t length = 0;
    for (char32_t c : face) {
        // Code page 932 has no characters beyond the basic plane; the name keeps its final NUL.
        if (c > 0xFFFF || length + 1 >= LF_FACESIZE) break;
        wide.lfFaceName[length++] = WCHAR(c);
    }
    return CreateFontIndirectW(&wide);
}

std::string utf8From(const WCHAR* text, int length) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

class GdiGlyphSource final : public GlyphSource {
  public:
    ~GdiGlyphSource() override {
        if (dc_ && previousFont_) SelectObject(dc_, previousFont_);
        if (dc_) DeleteDC(dc_);
        if (font_) DeleteObject(font_);
    }

    bool open(const LOGFONTA& logFont) {
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) return false;
        font_ = createFontFor(logFont);
        if (!font_) return false;
        HGDIOBJ previous = SelectObject(dc_, font_);
        if (!previous || previous == HGDI_ERROR) return false;
        previousFont_ = previous;

        TEXTMETRICW text{};
        if (!GetTextMetricsW(dc_, &text)) return false;
        metrics_.ascent = int(text.tmAscent);
        metrics_.descent = int(text.tmDescent);
        metrics_.height = int(text.tmHeight);
        metrics_.averageWidth = std::max(1, int(text.tmAveCharWidth));

        WCHAR face[LF_FACESIZE] = {};
        int faceLength = GetTextFaceW(dc_, LF_FACESIZE, face);
        if (faceLength > 0) family_ = utf8From(face, int(wcsnlen(face, LF_FACESIZE)));
        return metrics_.height > 0;
    }

    const LineMetrics& metrics() const override { return metrics_; }
    std::string_view familyName() const override { return family_; }

    bool hasGlyph(char32_t codePoint) const override {
        if (codePoint > 0xFFFF) return false;
        WCHAR character = WCHAR(codePoint);
        WORD index = kMissingGlyph;
        if (GetGlyphIndicesW(dc_, &character, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return false;
        return index != kMissingGlyph;
    }

    bool renderGlyph(char32_t codePoint, GlyphImage* image) override {
        // Beyond the basic plane a character has no UTF-16 unit to ask for: draw glyph 0, the
        // font's missing-glyph image, as for any other character the font lacks.
        UINT format = GGO_GRAY8_BITMAP;
        UINT character = UINT(codePoint);
        if (codePoint > 0xFFFF) {
            format |= GGO_GLYPH_INDEX;
            character = 0;
        }
        GLYPHMETRICS glyph{};
        DWORD size = GetGlyphOutlineW(dc_, character, format, &glyph, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR) return false;

        int width = 0;
        int rows = 0;
        // A blank glyph (a space) has no bitmap at all; GDI still reports a 1 x 1 box for it.
        if (size > 0) {
            raw_.resize(size);
            if (GetGlyphOutlineW(dc_, character, format, &glyph, size, raw_.data(), &kIdentity) ==
                GDI_ERROR)
                return false;
            width = int(glyph.gmBlackBoxX);
            rows = int(glyph.gmBlackBoxY);
            // Rows of the GDI bitmap are padded to whole double words.
            const size_t rawPitch = (size_t(width) + 3) & ~size_t(3);
            if (rawPitch * size_t(rows) > raw_.size()) return false;
            pixels_.resize(size_t(width) * size_t(rows));
            for (int y = 0; y < rows; ++y) {
                const uint8_t* source = raw_.data() + size_t(y) * rawPitch;
                uint8_t* target = pixels_.data() + size_t(y) * size_t(width);
                for (int x = 0; x < width; ++x) {
                    int level = std::min<int>(source[x], kGray8Levels);
                    target[x] = uint8_t((level * 255 + kGray8Levels / 2) / kGray8Levels);
                }
            }
        }
        image->coverage = pixels_.data();
        image->width = width;
        image->height = rows;
        image->pitch = width;
        image->bearingX = glyph.gmptGlyphOrigin.x;
        image->bearingY = glyph.gmptGlyphOrigin.y;
        image->advance = glyph.gmCellIncX;
        return true;
    }

  private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
    LineMetrics metrics_;
    std::string family_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> pixels_;
};

}  // namespace

std::unique_ptr<GlyphSource> createGlyphSource(const LOGFONTA& logFont) {
    auto source = std::make_unique<GdiGlyphSource>();
    if (!source->open(logFont)) return nullptr;
    return source;
}

}  // namespace d3dxfont
