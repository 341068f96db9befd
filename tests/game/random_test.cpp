#include "game/random.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RandomTest, DrawsFollowTheLinearCongruence) {
    Random random;
    random.seed(1);
    // state = state * 214013 + 2531011, yielding bits 16..30.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int32_t value : expected) EXPECT_EQ(random.next(), value);
}

TEST(RandomTest, StateWrapsAt32BitsAndDrawsLeaveOutBit31) {
    // Known answers: the first products overflow 32 bits, and the last state has bit 31 set,
    // which the draw leaves out.
    const struct {
        uint32_t seed;
        uint32_t state;
        int32_t draw;
    } cases[] = {
        {0u, 0x00269EC3u, 38}, {0xFFFFFFFFu, 0x00235AC6u, 35}, {0x80000000u, 0x80269EC3u, 38}};
    for (const auto& c : cases) {
        Random random;
        random.seed(c.seed);
        EXPECT_EQ(random.next(), c.draw) << c.seed;
        EXPECT_EQ(random.state, c.state) << c.seed;
    }
}

// The spreads of the fire patterns: one draw each, every value from 0 to n - 1 reached, none
// beyond. (How a draw maps to the value is pinned by the enemies' tests that predict a pattern's
// headings from the draws, and by the golden traces.)
TEST(RandomTest, BelowSpendsOneDrawAndCoversZeroToNMinusOne) {
    for (int32_t n : {4, 41, 360}) {
        Random random;
        random.seed(99);
        std::vector<int> seen(static_cast<size_t>(n), 0);
        for (int i = 0; i < 100 * n; ++i) {
            Random oneDraw = random;
            oneDraw.next();
            const int32_t value = random.below(n);
            ASSERT_EQ(random.state, oneDraw.state) << "n " << n;
            ASSERT_GE(value, 0);
            ASSERT_LT(value, n);
            ++seen[static_cast<size_t>(value)];
        }
        for (int32_t v = 0; v < n; ++v)
            EXPECT_GT(seen[static_cast<size_t>(v)], 0) << v << " of " << n;
    }
}
