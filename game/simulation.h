#pragma once
// The simulation steps of one frame in their fixed order. The caller resets the world when asked
// and runs the input step before it.

#include "game/input.h"
#include "game/world.h"

// Actors, bullets, particles, then the player's routine with the stage step.
void simulateFrame(World& world, const Controls& controls);
