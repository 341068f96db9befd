#include "game/heading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(WrapAngleTest, BringsAnglesIntoOneTurn) {
    struct Case {
        float in;
        float out;
    };
    for (const Case& c :
         {Case{6.283184f, 0.0f}, Case{-0.1f, -0.1f + 6.283184f},
          Case{13.0f, (13.0f - 6.283184f) - 6.283184f}, Case{3.0f, 3.0f}, Case{0.0f, 0.0f},
          Case{-6.283184f, 0.0f}, Case{-7.0f, -7.0f + 12.566368f}}) {
        float angle = c.in;
        wrapAngle(angle);
        EXPECT_EQ(angle, c.out) << c.in;
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, kFullTurn);
    }
    float a = -0.1f;
    wrapAngle(a);
    EXPECT_FLOAT_EQ(a, 6.1831841f);
    float b = 13.0f;
    wrapAngle(b);
    EXPECT_NEAR(b, 0.4336319f, 1e-6);
}

TEST(WrapAngleTest, LeavesAnglesAWholeTurnCannotChange) {
    for (float value : {std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
        float angle = value;
        wrapAngle(angle);
        EXPECT_EQ(angle, value);
    }
    float nan = std::numeric_limits<float>::quiet_NaN();
    wrapAngle(nan);
    EXPECT_TRUE(std::isnan(nan));
}

struct TurnCase {
    float targetX, targetY, selfX, selfY, heading;
    bool positive;
};

class ShouldTurnPositiveTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ShouldTurnPositiveTest, GivesTheSenseOfTheTurn) {
    const TurnCase& c = GetParam();
    EXPECT_EQ(shouldTurnPositive(c.targetX, c.targetY, c.selfX, c.selfY, c.heading), c.positive);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ShouldTurnPositiveTest,
    ::testing::Values(TurnCase{-5, 5, 0, 0, 0.0f, true},          // ahead and to -x: grow
                      TurnCase{5, 5, 0, 0, 0.0f, false},          // ahead and to +x: shrink
                      TurnCase{0, 5, 0, 0, 0.0f, true},           // dx = 0: phi taken as 0
                      TurnCase{0, -5, 0, 0, 3.1415927f, false},   // dx = 0 facing -y
                      TurnCase{5, 0, 0, 0, 0.0f, true},           // dy = 0 either side ...
                      TurnCase{-5, 0, 0, 0, 0.0f, true},          // ... counts as -x
                      TurnCase{-5, -5, 0, 0, 3.1415927f, false},  // facing -y, target at -x
                      TurnCase{5, -5, 0, 0, 3.1415927f, true},    // facing -y, target at +x
                      TurnCase{15, 13, 10, 8, 0.0f, false},       // same as (5, 5) from afar
                      TurnCase{-5, 5, 0, 0, 6.283184f, true},     // one turn up decides alike
                      TurnCase{-5, 5, 0, 0, -6.283184f, true}));  // one turn down likewise

namespace {

// A target 10 units away such that the heading from the target toward the actor at the origin
// is `awayDegrees`.
bool turnsPositiveWithAway(double awayDegrees, float heading) {
    const double phi = (awayDegrees + 90.0) * 3.14159265358979 / 180.0;
    const float targetX = static_cast<float>(-10.0 * std::cos(phi));
    const float targetY = static_cast<float>(-10.0 * std::sin(phi));
    return shouldTurnPositive(targetX, targetY, 0.0f, 0.0f, heading);
}

}  // namespace

TEST(ShouldTurnPositiveTest, OwnHeadingCountsInWholeDegreesTowardZero) {
    // -0.5 rad is -28.65 degrees, taken as -28 (= 332); 5.783184 is 331.35, taken as 331.
    // With the away direction at 151.5 degrees the threshold (own + 180) falls between them.
    EXPECT_FALSE(turnsPositiveWithAway(151.5, -0.5f));
    EXPECT_TRUE(turnsPositiveWithAway(151.5, 5.783184f));
    // Own headings of 40.2 and 40.8 degrees both count as 40, so an away direction of 220.5
    // degrees is past the half turn for both (it would not be for 40.8 taken exactly).
    EXPECT_TRUE(turnsPositiveWithAway(220.5, 40.2f * kDegree));
    EXPECT_TRUE(turnsPositiveWithAway(220.5, 40.8f * kDegree));
    EXPECT_FALSE(turnsPositiveWithAway(219.5, 40.8f * kDegree));
}
