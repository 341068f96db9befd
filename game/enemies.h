#pragma once
// The per-frame update of every live actor: each enemy type's move, turn and fire rules, then the
// age and the field bounds for every actor, the ship included.

#include "game/world.h"

inline constexpr float kFieldX = 30.0f;
inline constexpr float kFieldY = 40.0f;

// Speeds per type in world units per frame (row 0, the ship, has no behaviour).
inline constexpr double kEnemySpeed[13] = {0.0,  0.06, 0.08, 0.05, 0.05, 0.1,  0.04,
                                           0.12, 0.03, 0.03, 0.03, 0.02, 0.015};
inline constexpr double kArcTurnDegrees = 0.09;
inline constexpr double kRadiansPerDegree = 0.01745328888888889;
inline constexpr double kFastSteer = 0.0026179933333333335;  // type 6
inline constexpr double kSlowSteer = 0.0017453288888888891;  // types 11 and 12

// Visits the actor slots in ascending order; enemy bullets go through spawnBullet.
void updateActors(World& world);
