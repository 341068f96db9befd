// The program's icon: the ship's cell of the atlas, scaled without smoothing, so the icon is made
// from the same sources as the sprite and can never drift from it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/atlas/atlas.h"

namespace zt::atlas {

// The player's fighter.
inline constexpr int kShipCell = 0;
// Windows wants these in one .ico: the small and large list views, the taskbar, Explorer tiles.
inline constexpr int kIcoSizes[] = {16, 32, 48, 256};
// The largest side an .ico entry can describe.
inline constexpr int kMaxIconSize = 256;

struct IconImage {
    int size = 0;
    std::vector<Rgba> pixels;  // size x size, rows from the top

    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y * size + x)]; }
};

// Cell `cell` of the atlas at `size` x `size` pixels, each pixel the texel nearest its centre.
IconImage scaleCell(const AtlasImage& atlas, int cell, int size);

// An 8-bit RGBA PNG of the icon. Throws SourceError when the encoder fails.
std::vector<uint8_t> encodeIconPng(const IconImage& icon);

// A C++ source defining host::windowIcon() (platform/host/window_icon.h) as the icon's RGBA
// bytes, so the desktop host can give its window the icon without reading a file.
std::vector<uint8_t> encodeIconSource(const IconImage& icon);

// A Windows .ico holding every image given, in order: 256 px as PNG (what Windows expects at that
// size), smaller ones as 32-bit bitmaps with their transparency mask, which every version reads.
std::vector<uint8_t> encodeIco(const std::vector<IconImage>& icons);

}  // namespace zt::atlas
