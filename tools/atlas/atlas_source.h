// The editable sources of the atlas: one text file per cell, either a pixel grid with its palette
// or the parameters of a round glow. The format is described at the top of each file in assets/.
#pragma once

#include <string>
#include <string_view>

#include "tools/atlas/atlas.h"

namespace zt::atlas {

// Reads one source. `name` is what messages call the source (its path). Anything the format does
// not allow throws SourceError naming the line, so a broken source stops the build.
CellImage parseSource(std::string_view text, const std::string& name);

// Reads and parses the file at `path`.
CellImage loadSource(const std::string& path);

}  // namespace zt::atlas
