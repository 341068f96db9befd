#pragma once
// The per-frame life of sparks, explosions and debris: move, turn, fade, grow, count down.

#include "game/world.h"

// Visits the particle slots in ascending order; a particle is freed when its life runs out.
void updateParticles(World& world);
