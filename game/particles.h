#pragma once
// The per-frame life of sparks, explosions and debris: move, turn, fade, grow, count down.

#include "game/world.h"

// The three effects a hit or a kill leaves. Each preset is the particle as placed, but for its
// position and angle (drawn when it is placed), the explosion's size (the actor type's) and the
// debris' drift (a drawn direction and speed).
inline constexpr int32_t kEffectCell = 8;  // the atlas cell of every effect
inline constexpr Particle kSpark{.x = 0.0f,
                                 .y = 0.0f,
                                 .angle = 0.0f,
                                 .alpha = 255,
                                 .size = 1.0f,
                                 .vx = 0.0f,
                                 .vy = 0.0f,
                                 .spin = 0.0f,
                                 .alphaStep = -13,
                                 .sizeStep = 0.2f,
                                 .cell = kEffectCell,
                                 .life = 20};
inline constexpr Particle kExplosion{.x = 0.0f,
                                     .y = 0.0f,
                                     .angle = 0.0f,
                                     .alpha = 255,
                                     .size = 0.0f,
                                     .vx = 0.0f,
                                     .vy = 0.0f,
                                     .spin = 0.0f,
                                     .alphaStep = -9,
                                     .sizeStep = 0.3f,
                                     .cell = kEffectCell,
                                     .life = 30};
inline constexpr Particle kDebris{.x = 0.0f,
                                  .y = 0.0f,
                                  .angle = 0.0f,
                                  .alpha = 255,
                                  .size = 3.0f,
                                  .vx = 0.0f,
                                  .vy = 0.0f,
                                  .spin = 0.0f,
                                  .alphaStep = -13,
                                  .sizeStep = 0.0f,
                                  .cell = kEffectCell,
                                  .life = 20};

// Visits the particle slots in ascending order; a particle is freed when its life runs out.
void updateParticles(World& world);
