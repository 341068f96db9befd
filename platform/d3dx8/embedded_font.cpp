// The text of builds that can neither rasterise fonts nor convert code page 932 at run time:
// the glyphs come from the table generated with the build (the conversion, from the same build's
// table, through MultiByteToWideChar).
#include "platform/d3dx8/glyph_table.h"

namespace d3dxfont {

std::unique_ptr<GlyphSource> createGlyphSource(const LOGFONTA& logFont) {
    return createTableGlyphSource(logFont, kEmbeddedGlyphTable);
}

}  // namespace d3dxfont
