// The font record the program asks D3DX for: the Japanese gothic face of texts.h at the HUD's
// height, normal weight, the Shift-JIS character set. The glyph-table tool renders the web
// build's glyphs from this same record, so a change here reaches every build.
#pragma once

#include <windows.h>

#include <cstring>

#include "render/texts.h"

inline constexpr int kProgramFontHeight = 16;

inline LOGFONTA programFont(int height = kProgramFontHeight) {
    LOGFONTA logFont = {};
    logFont.lfHeight = height;
    logFont.lfWidth = 0;
    logFont.lfEscapement = 0;
    logFont.lfOrientation = 0;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfItalic = 0;
    logFont.lfUnderline = 0;
    logFont.lfStrikeOut = 0;
    logFont.lfCharSet = SHIFTJIS_CHARSET;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    static_assert(sizeof fontFaceName <= sizeof logFont.lfFaceName);
    std::memcpy(logFont.lfFaceName, fontFaceName, sizeof fontFaceName);
    return logFont;
}
