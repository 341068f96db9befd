// A picture of the atlas for people: magnified without smoothing and laid over the game's dark
// teal field, as the sprites will look in play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/atlas/atlas.h"

namespace zt::atlas {

inline constexpr Rgba kFieldColour{0, 64, 64, 255};

// The atlas magnified `scale` times and blended over `background`, as 8-bit RGB rows.
std::vector<uint8_t> composePreview(const AtlasImage& atlas, int scale, Rgba background);

// Encodes 8-bit rows from the top, `channels` bytes a pixel (3: RGB, 4: RGBA), as a PNG. Throws
// SourceError when the encoder fails.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& pixels, int width, int height,
                               int channels);

// Encodes `composePreview`'s picture as a PNG file. Throws SourceError when it cannot.
void writePreviewPng(const std::string& path, const AtlasImage& atlas, int scale,
                     Rgba background = kFieldColour);

}  // namespace zt::atlas
