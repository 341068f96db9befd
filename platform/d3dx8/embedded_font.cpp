// The text of builds that can neither rasterise fonts nor convert code page 932 at run time:
// the glyphs and the conversion come from the tables generated with the build.
#include "platform/d3dx8/cp932_decoder.h"
#include "platform/d3dx8/glyph_table.h"

namespace d3dxfont {

std::unique_ptr<GlyphSource> createGlyphSource(const LOGFONTA& logFont) {
    return createTableGlyphSource(logFont, kEmbeddedGlyphTable);
}

Cp932Decoder::Cp932Decoder() : converter_(const_cast<Cp932Table*>(&kEmbeddedCp932Table)) {}

Cp932Decoder::~Cp932Decoder() = default;

bool Cp932Decoder::valid() const {
    return converter_ != nullptr;
}

size_t Cp932Decoder::decode(std::string_view& bytes, char32_t* out, size_t capacity) {
    if (!valid()) return 0;
    return decodeCp932WithTable(*static_cast<const Cp932Table*>(converter_), bytes, out, capacity);
}

}  // namespace d3dxfont
