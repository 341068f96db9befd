/*
 * Counts a frame's colours by 15-bit key, keeps the most frequent as the palette and fills a table
 * from key to palette entry. build must run before indexOf, and the counts, key list and table are
 * reused from frame to frame.
 */
#include "tools/replay/gif_palette.h"

#include <algorithm>

namespace zt::replay {

namespace {

// A 5-bit key's colour at 8 bits a channel, the top bits repeated below so white stays white.
uint32_t colour(uint32_t k) {
    const uint32_t r = (k >> 10) & 31, g = (k >> 5) & 31, b = k & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// How far apart two colours look, green weighing most and blue least.
int distance(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 10) & 31) - static_cast<int>((b >> 10) & 31);
    const int dg = static_cast<int>((a >> 5) & 31) - static_cast<int>((b >> 5) & 31);
    const int db = static_cast<int>(a & 31) - static_cast<int>(b & 31);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

void GifPalette::build(const uint32_t* pixels, size_t count, uint32_t* palette, int& used) {
    counts_.fill(0);
    for (size_t i = 0; i < count; ++i) ++counts_[key(pixels[i])];
    present_.clear();
    for (uint32_t k = 0; k < counts_.size(); ++k)
        if (counts_[k] != 0) present_.push_back(k);
    const size_t kept = std::min<size_t>(256, present_.size());
    // Only the first kept keys need an order; with 300 colours the 44 left over follow in no
    // particular one.
    std::partial_sort(present_.begin(), present_.begin() + static_cast<long>(kept), present_.end(),
                      [&](uint32_t a, uint32_t b) { return counts_[a] > counts_[b]; });
    used = static_cast<int>(kept);
    for (size_t i = 0; i < 256; ++i) palette[i] = i < kept ? colour(present_[i]) : 0xFF000000u;
    // index_ is not cleared, so keys absent from this frame keep older entries.
    for (size_t i = 0; i < kept; ++i) index_[present_[i]] = static_cast<uint8_t>(i);
    for (size_t i = kept; i < present_.size(); ++i) {
        const uint32_t k = present_[i];
        int best = 0;
        // The largest distance is 9 * 31 * 31 = 8649, so the first entry tried replaces this. On a
        // tie the earlier entry, at least as frequent, stays.
        int bestDistance = 1 << 30;
        for (size_t p = 0; p < kept; ++p) {
            const int d = distance(k, present_[p]);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(p);
            }
        }
        index_[k] = static_cast<uint8_t>(best);
    }
}

}  // namespace zt::replay
