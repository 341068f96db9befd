// Where the font's glyphs come from: for one LOGFONTA, the line metrics and each code point's
// coverage bitmap. The layout, the glyph cache and the drawing through the device sit above this
// seam and know nothing of the rasteriser behind it (FreeType here; the system's on Windows).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace d3dxfont {

// Pixels, y downward from the top of the cell.
struct LineMetrics {
    int ascent = 0;        // cell top to baseline
    int descent = 0;       // baseline to cell bottom
    int height = 0;        // ascent + descent: one line of text
    int averageWidth = 0;  // the unit of tab stops
};

// One glyph's image: 8-bit coverage rows, top to bottom. The pointer stays valid until the next
// call into the glyph source.
struct GlyphImage {
    const uint8_t* coverage = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;     // bytes from one row to the next
    int bearingX = 0;  // pen position to the image's left edge
    int bearingY = 0;  // baseline up to the image's top edge
    int advance = 0;   // pen movement after the glyph
};

class GlyphSource {
  public:
    virtual ~GlyphSource() = default;

    virtual const LineMetrics& metrics() const = 0;
    // The family the face name was resolved to, for diagnostics.
    virtual std::string_view familyName() const = 0;
    // Whether the font has a real glyph for the code point (not its missing-glyph box).
    virtual bool hasGlyph(char32_t codePoint) const = 0;
    // Renders one code point (a missing one as the font's missing-glyph image); false when the
    // rasteriser fails.
    virtual bool renderGlyph(char32_t codePoint, GlyphImage* image) = 0;
};

// The glyph source for a font record, or null when no font can be found or opened.
std::unique_ptr<GlyphSource> createGlyphSource(const LOGFONTA& logFont);

}  // namespace d3dxfont
