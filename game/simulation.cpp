/*
 * Updates actors before bullets, so enemy shots fly at once while the ship's volley waits a frame.
 */
#include "game/simulation.h"

#include "game/bullets.h"
#include "game/enemies.h"
#include "game/particles.h"
#include "game/player.h"

void simulateFrame(World& world, const Controls& controls) {
    updateActors(world);
    updateBullets(world);
    updateParticles(world);
    updatePlayerAndStage(world, controls);
}
