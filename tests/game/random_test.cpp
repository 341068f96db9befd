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

TEST(RandomTest, StateWrapsModulo32BitsAndDropsBit31) {
    Random random;
    random.seed(0);
    EXPECT_EQ(random.next(), 38);  // 2531011 >> 16
    EXPECT_EQ(random.state, 2531011u);
    random.seed(0xFFFFFFFFu);
    const int32_t value = random.next();
    const uint32_t state = 0xFFFFFFFFu * 214013u + 2531011u;
    EXPECT_EQ(random.state, state);
    EXPECT_EQ(value, static_cast<int32_t>((state >> 16) & 0x7FFF));
}

TEST(RandomTest, DrawsStayWithin15Bits) {
    Random random;
    random.seed(12345);
    int32_t highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t value = random.next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(highest, 32767);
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
