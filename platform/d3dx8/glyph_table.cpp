// The glyph source over tables made ahead of time.
#include <algorithm>
#include <cstring>

#include "platform/d3dx8/glyph_table.h"

namespace d3dxfont {

namespace {

// LOGFONT weights: 0 means "don't care", which is taken as regular everywhere.
LONG weightOf(LONG weight) {
    return weight > 0 ? weight : FW_NORMAL;
}

bool madeFor(const LOGFONTA& logFont, const GlyphTable& table) {
    // 0 asks for the default size, as the rasterising sources take it.
    const LONG height = logFont.lfHeight != 0 ? logFont.lfHeight : 16;
    // The name may fill the whole array with no terminator, so the length is bounded by
    // LF_FACESIZE.
    const size_t faceLength = strnlen(logFont.lfFaceName, LF_FACESIZE);
    // Weights pass through weightOf on both sides, so 0 and FW_NORMAL agree, and italic compares
    // as zero or non-zero. The face name must match byte for byte, including case; comparing
    // lengths first keeps a mere prefix from matching.
    return height == table.height && weightOf(logFont.lfWeight) == weightOf(table.weight) &&
           (logFont.lfItalic != 0) == (table.italic != 0) && logFont.lfCharSet == table.charSet &&
           faceLength == std::strlen(table.faceName) &&
           std::memcmp(logFont.lfFaceName, table.faceName, faceLength) == 0;
}

class TableGlyphSource final : public GlyphSource {
  public:
    explicit TableGlyphSource(const GlyphTable& table) : table_(table) {}

    const LineMetrics& metrics() const override { return table_.metrics; }
    std::string_view familyName() const override { return table_.familyName; }
    bool hasGlyph(char32_t codePoint) const override { return find(codePoint) != nullptr; }

    bool renderGlyph(char32_t codePoint, GlyphImage* image) override {
        const TableGlyph* glyph = find(codePoint);
        if (!glyph) glyph = &table_.missingGlyph;
        image->coverage = table_.coverage + glyph->coverageOffset;
        image->width = glyph->width;
        image->height = glyph->height;
        // Rows are packed with no padding, so the pitch equals the width.
        image->pitch = glyph->width;
        image->bearingX = glyph->bearingX;
        image->bearingY = glyph->bearingY;
        image->advance = glyph->advance;
        return true;
    }

  private:
    // The binary search needs the glyphs in ascending code point order. It lands on the first
    // entry not below the target: with entries 65 and 67, asking for 66 lands on 67, and the
    // equality test turns that into null.
    const TableGlyph* find(char32_t codePoint) const {
        const TableGlyph* end = table_.glyphs + table_.glyphCount;
        const TableGlyph* found =
            std::lower_bound(table_.glyphs, end, codePoint,
                             [](const TableGlyph& g, char32_t c) { return g.codePoint < c; });
        return found != end && found->codePoint == codePoint ? found : nullptr;
    }

    // Held by reference, so the table must outlive this source and the image pointers it hands
    // out.
    const GlyphTable& table_;
};

}  // namespace

std::unique_ptr<GlyphSource> createTableGlyphSource(const LOGFONTA& logFont,
                                                    const GlyphTable& table) {
    if (!madeFor(logFont, table)) return nullptr;
    return std::make_unique<TableGlyphSource>(table);
}

}  // namespace d3dxfont
