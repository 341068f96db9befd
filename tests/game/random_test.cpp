#include "game/random.h"

#include <gtest/gtest.h>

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

TEST(RandomTest, BelowTakesTheDrawModuloN) {
    Random a;
    Random b;
    a.seed(99);
    b.seed(99);
    for (int32_t n : {4, 20, 30, 36, 41, 360}) EXPECT_EQ(a.below(n), b.next() % n);
}
