// The sprite atlas as the game reads it: 4 x 4 cells of 64 x 64 texels, straight (not
// premultiplied) RGBA, rows from the top.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/screen.h"

namespace zt::atlas {

inline constexpr int kCellSize = 64;
inline constexpr int kCellsPerRow = kAtlasColumns;
inline constexpr int kAtlasSize = kCellSize * kCellsPerRow;
inline constexpr int kCellCount = kCellsPerRow * kCellsPerRow;
// Cells from this one on are never drawn by the game and stay empty.
inline constexpr int kFirstUnusedCell = 12;

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A bad source or a bad set of sources; the message names the file and, where there is one, the
// line, in the "file:line: text" form editors jump to.
class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One cell's picture, built from one source file.
struct CellImage {
    int cell = -1;
    std::string origin;  // the source's name, for messages about the set of cells
    std::array<Rgba, kCellSize * kCellSize> pixels{};

    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y * kCellSize + x)]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y * kCellSize + x)]; }
};

struct AtlasImage {
    std::vector<Rgba> pixels = std::vector<Rgba>(kAtlasSize * kAtlasSize);

    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y * kAtlasSize + x)]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y * kAtlasSize + x)]; }
};

// Places every cell image in its cell. Every cell the game draws (0 to 11) needs exactly one
// image, and the unused cells none; anything else throws SourceError.
AtlasImage assembleAtlas(const std::vector<CellImage>& cells);

}  // namespace zt::atlas
