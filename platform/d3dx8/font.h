// The D3DX text font over any glyph source: layout, the glyph cache texture and the drawing
// through the device's public interface. D3DXCreateFontIndirect builds it on the platform's
// glyph source; tests build it on glyph sources of their own.
#pragma once

#include <d3dx8.h>

#include <memory>

#include "platform/d3dx8/glyph_source.h"

namespace d3dxfont {

// Makes a font that draws `glyphs` on `device` and holds a reference on the device until its
// last release. On failure *font is null.
HRESULT createFont(IDirect3DDevice8* device, const LOGFONTA& logFont,
                   std::unique_ptr<GlyphSource> glyphs, ID3DXFont** font);

}  // namespace d3dxfont
