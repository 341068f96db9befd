#pragma once
// Bullet flight: the hit test against the other team's live actors (damage, sparks, kills, score),
// then the motion along the heading and the removal outside the field.

#include "game/world.h"

inline constexpr float kBulletField = 30.0f;

// Visits the bullet slots in ascending order; each bullet hits at most one actor per frame.
void updateBullets(World& world);
