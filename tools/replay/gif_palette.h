#pragma once
// The palette of one GIF frame: the frame's 256 most frequent colours at 5 bits a channel, every
// other colour of the frame taking the nearest of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt::replay {

class GifPalette {
  public:
    // Makes the palette of a frame of X8R8G8B8 pixels into palette (256 entries, opaque, unused
    // ones black); used is how many of them the frame's colours take.
    void build(const uint32_t* pixels, size_t count, uint32_t* palette, int& used);
    // The palette index of a pixel of the frame the palette was built from.
    uint8_t indexOf(uint32_t pixel) const { return index_[key(pixel)]; }

  private:
    static uint32_t key(uint32_t p) {
        return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
    }
    std::array<uint32_t, 32768> counts_{};
    std::array<uint8_t, 32768> index_{};
    std::vector<uint32_t> present_;
};

}  // namespace zt::replay
