// A GIF frame's palette: a frame of few colours keeps each of them (at 5 bits a channel), and a
// frame of more than 256 keeps its most frequent ones and gives each other colour the nearest.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tools/replay/gif_palette.h"

namespace zt::replay {
namespace {

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

TEST(GifPaletteTest, AFrameOfFewColoursKeepsEachOne) {
    const std::vector<uint32_t> frame = {rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 0, 0),
                                         rgb(255, 0, 0),     rgb(0, 0, 0), rgb(0, 0, 0)};
    GifPalette palette;
    std::array<uint32_t, 256> colours{};
    int used = 0;
    palette.build(frame.data(), frame.size(), colours.data(), used);
    EXPECT_EQ(used, 3);
    // Most frequent first; white stays white at 5 bits a channel.
    EXPECT_EQ(colours[0], rgb(0, 0, 0));
    EXPECT_EQ(colours[1], rgb(255, 0, 0));
    EXPECT_EQ(colours[2], rgb(255, 255, 255));
    EXPECT_EQ(colours[3], rgb(0, 0, 0));  // unused: black
    for (const uint32_t pixel : frame) EXPECT_EQ(colours[palette.indexOf(pixel)], pixel);
}

TEST(GifPaletteTest, TheColoursLeftOutTakeTheNearestKept) {
    // 256 greys four times each, then one pixel each of colours near two of them.
    std::vector<uint32_t> frame;
    for (uint32_t i = 0; i < 256; ++i)
        for (int n = 0; n < 4; ++n) frame.push_back(rgb(i / 8 * 8, i % 8 * 32, 0));
    const uint32_t nearRed = rgb(248, 232, 16);  // next to (248, 224, 0)
    const uint32_t nearBlack = rgb(0, 0, 24);    // next to (0, 0, 0)
    frame.push_back(nearRed);
    frame.push_back(nearBlack);
    GifPalette palette;
    std::array<uint32_t, 256> colours{};
    int used = 0;
    palette.build(frame.data(), frame.size(), colours.data(), used);
    EXPECT_EQ(used, 256);
    EXPECT_EQ(colours[palette.indexOf(nearRed)], rgb(255, 231, 0));
    EXPECT_EQ(colours[palette.indexOf(nearBlack)], rgb(0, 0, 0));
}

}  // namespace
}  // namespace zt::replay
