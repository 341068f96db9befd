/*
 * Builds one atlas picture out of separate cell images, pasting each at the grid position its cell
 * number gives. All sources are checked and indexed first, so a bad, duplicate or missing cell
 * throws a SourceError before any pixel is copied.
 */
#include "tools/atlas/atlas.h"

#include <map>

namespace zt::atlas {

AtlasImage assembleAtlas(const std::vector<CellImage>& cells) {
    std::map<int, const CellImage*> byCell;
    for (const CellImage& image : cells) {
        if (image.cell < 0 || image.cell >= kCellCount) {
            throw SourceError(image.origin + ": cell " + std::to_string(image.cell) +
                              " is outside the atlas (0 to " + std::to_string(kCellCount - 1) +
                              ")");
        }
        if (image.cell >= kFirstUnusedCell) {
            throw SourceError(image.origin + ": cell " + std::to_string(image.cell) +
                              " is never drawn by the game and must stay empty");
        }
        // On a duplicate, emplace keeps the first entry, which lets the message name the earlier
        // source. The pointers refer into the caller's vector.
        auto [it, inserted] = byCell.emplace(image.cell, &image);
        if (!inserted) {
            throw SourceError(image.origin + ": cell " + std::to_string(image.cell) +
                              " is already drawn by " + it->second->origin);
        }
    }
    for (int cell = 0; cell < kFirstUnusedCell; ++cell) {
        if (byCell.find(cell) == byCell.end()) {
            throw SourceError("no source draws cell " + std::to_string(cell));
        }
    }

    AtlasImage atlas;
    for (const auto& [cell, image] : byCell) {
        // Cell kCellsPerRow + 2, for example, lands in the third column of the second row.
        const int left = (cell % kCellsPerRow) * kCellSize;
        const int top = (cell / kCellsPerRow) * kCellSize;
        for (int y = 0; y < kCellSize; ++y) {
            for (int x = 0; x < kCellSize; ++x) {
                atlas.at(left + x, top + y) = image->at(x, y);
            }
        }
    }
    return atlas;
}

}  // namespace zt::atlas
