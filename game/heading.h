#pragma once
// Angle arithmetic of the steering enemies. The constants are the game's rounded values, not exact
// multiples of pi; the steering decisions depend on them.

inline constexpr float kFullTurn = 6.283184f;
inline constexpr float kHalfTurn = 3.141592f;
inline constexpr float kQuarterTurn = 1.570796f;
inline constexpr float kDegree = 0.017453289f;  // radians per whole degree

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
