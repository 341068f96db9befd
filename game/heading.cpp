#include "game/heading.h"

#include <cmath>

void wrapAngle(float& angle) {
    // An angle that a whole turn cannot change (too large, or not finite) stays as it is instead of
    // stepping for ever; no heading of the game comes near that.
    if (!std::isfinite(angle) || angle - kFullTurn == angle || angle + kFullTurn == angle) return;
    for (;;) {
        if (angle >= kFullTurn) {
            angle -= kFullTurn;
        } else if (angle < 0.0f) {
            angle += kFullTurn;
        } else {
            return;
        }
    }
}

bool shouldTurnPositive(float targetX, float targetY, float selfX, float selfY, float selfHeading) {
    const float dx = selfX - targetX;
    const float dy = selfY - targetY;
    // A zero on either axis counts as angle 0, which also keeps atan2 away from (0, 0).
    const float phi =
        (dx == 0.0f || dy == 0.0f)
            ? 0.0f
            : static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    // Only the whole degrees of the own heading count.
    const int ownDegrees = static_cast<int>(selfHeading / kDegree) % 360;
    float rel = ((phi - kQuarterTurn) / kDegree - static_cast<float>(ownDegrees)) * kDegree;
    wrapAngle(rel);
    return rel < 0.0f || rel >= kHalfTurn;
}
