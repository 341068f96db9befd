#pragma once
// Angle arithmetic of the steering enemies. The constants are the game's rounded values, not exact
// multiples of pi; the steering decisions depend on them.

// The game's rounded half turn; the other angles derive from it in float32.
inline constexpr float kHalfTurn = 3.141592f;
inline constexpr float kFullTurn = 2.0f * kHalfTurn;
inline constexpr float kQuarterTurn = kHalfTurn / 2.0f;
inline constexpr float kDegree = kHalfTurn / 180.0f;  // radians per whole degree
static_assert(kFullTurn == 6.283184f && kQuarterTurn == 1.570796f && kDegree == 0.017453289f);

// The same rounded half turn taken in double precision, for the enemies' turns and steering.
inline constexpr double kDegreeDouble = 3.141592 / 180.0;
static_assert(kDegreeDouble == 0.01745328888888889);

// A whole number of degrees in radians: float32 product with kDegree.
inline float degrees(int n) {
    return static_cast<float>(n) * kDegree;
}

// Rewrites angle into 0 <= angle < kFullTurn by whole-turn steps. An angle that one step cannot
// change (not finite, or beyond about 1e8) is left unchanged.
void wrapAngle(float& angle);

// True when the actor at (selfX, selfY) with selfHeading should grow its heading to turn toward
// the target point; false when it should shrink it.
bool shouldTurnPositive(float targetX, float targetY, float selfX, float selfY, float selfHeading);
