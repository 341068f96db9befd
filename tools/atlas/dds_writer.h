// Writes the atlas as an uncompressed 32-bit DDS file, the layout the game's texture loader reads
// as A8R8G8B8: one level, rows from the top, each texel stored B, G, R, A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/atlas/atlas.h"

namespace zt::atlas {

std::vector<uint8_t> encodeDds(const AtlasImage& atlas);

// Writes `bytes` to `path` through a temporary file, so a failed build never leaves half a file
// that looks up to date. Throws SourceError when the file cannot be written.
void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zt::atlas
