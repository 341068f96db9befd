#pragma once
// The per-frame update of every live actor: each enemy type's move, turn and fire patterns, then
// the age and the field bounds for every actor, the ship included.

#include <array>

#include "game/heading.h"
#include "game/tables.h"
#include "game/world.h"

inline constexpr float kFieldX = 30.0f;
inline constexpr float kFieldY = 40.0f;

// Speeds per type in world units per frame (the ship has no behaviour).
inline constexpr std::array<double, kActorTypeCount> kEnemySpeed = {
    0.0,                // kShip
    0.06, 0.08, 0.05,   // kDrifter, kArcer, kScatterer
    0.05, 0.1,  0.04,   // kLiner, kDasher, kStalker
    0.12, 0.03, 0.03,   // kRunner, kBarrager, kRinger
    0.03, 0.02, 0.015,  // kSprayer, kTracker, kFlagship
};
inline constexpr double kArcTurn = 0.09 * kDegreeDouble;    // the arcer's turn a frame
inline constexpr double kFastSteer = 0.15 * kDegreeDouble;  // the stalker's
inline constexpr double kSlowSteer = 0.1 * kDegreeDouble;   // the tracker's and the flagship's
static_assert(kArcTurn == 0.0015707960000000002 && kFastSteer == 0.0026179933333333335 &&
              kSlowSteer == 0.0017453288888888891);

// Visits the actor slots in ascending order; enemy bullets go through spawnBullet.
void updateActors(World& world);
