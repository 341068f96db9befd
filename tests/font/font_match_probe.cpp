// Prints what a face name resolves to, so a test can compare runs under different locales:
// fontconfig reads the locale once per process.
// Usage: font_match_probe <face name bytes in hex> <character set> [tries]
// With tries, a face that finds no font is asked for that many times in all.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3dx8/glyph_source.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    LOGFONTA logFont{};
    logFont.lfHeight = 16;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = BYTE(std::atoi(argv[2]));
    const char* hex = argv[1];
    for (size_t i = 0; hex[2 * i] && hex[2 * i + 1] && i + 1 < LF_FACESIZE; ++i) {
        char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        logFont.lfFaceName[i] = char(std::strtol(pair, nullptr, 16));
    }
    auto glyphs = d3dxfont::createGlyphSource(logFont);
    for (int tries = argc == 4 ? std::atoi(argv[3]) : 1; !glyphs && tries > 1; --tries)
        glyphs = d3dxfont::createGlyphSource(logFont);
    if (!glyphs) {
        std::printf("no font\n");
        return 1;
    }
    const d3dxfont::LineMetrics& m = glyphs->metrics();
    std::printf("family=%.*s\n", int(glyphs->familyName().size()), glyphs->familyName().data());
    std::printf("metrics=%d,%d,%d,%d\n", m.ascent, m.descent, m.height, m.averageWidth);
    bool japanese = true;
    for (char32_t c : {U'ヽ', U'´', U'ノ'}) japanese = japanese && glyphs->hasGlyph(c);
    std::printf("japanese=%s\n", japanese ? "yes" : "no");
    // A fingerprint of one glyph's image: the same font at the same size gives the same bits.
    d3dxfont::GlyphImage image;
    unsigned long sum = 0;
    if (glyphs->renderGlyph(U'ノ', &image))
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                sum = sum * 31 + image.coverage[y * image.pitch + x];
    std::printf("glyph=%dx%d,%lu\n", image.width, image.height, sum);
    return 0;
}
