/*
 * Places actors, bullets and particles in fixed pools by scanning for the first dead slot, and
 * starts a game. A slot counts as free by its liveness field alone (hp, alive or life at zero or
 * below), so freeing one needs no other cleanup and a spawn overwrites what the last user left.
 */
#include "game/world.h"

#include "game/seed_source.h"
#include "game/tables.h"

int32_t spawnActor(World& world, float x, float y, float heading, int32_t type, int32_t team) {
    for (int32_t slot = 0; slot < kActorSlots; ++slot) {
        Actor& actor = world.actors[slot];
        if (actor.hp > 0) continue;
        actor.x = x;
        actor.y = y;
        actor.heading = heading;
        actor.type = type;
        actor.team = team;
        // The type indexes the table unchecked, so it must be 0 to 12.
        actor.hp = actorTypes[type].hp;
        actor.target = 0;
        actor.age = 0;
        return slot;
    }
    return -1;
}

void spawnBullet(World& world, float x, float y, float heading, int32_t kind, int32_t target,
                 int32_t team) {
    for (Bullet& bullet : world.bullets) {
        if (bullet.alive > 0) continue;
        bullet.x = x;
        bullet.y = y;
        bullet.heading = heading;
        bullet.kind = kind;
        bullet.target = target;
        bullet.team = team;
        bullet.alive = 1;
        return;
    }
}

void spawnParticle(World& world, const Particle& particle) {
    for (Particle& slot : world.particles) {
        if (slot.life > 0) continue;
        slot = particle;
        return;
    }
}

void resetWorld(World& world) {
    world.random.seed(currentSeed());
    for (Actor& actor : world.actors) actor.hp = 0;
    for (Bullet& bullet : world.bullets) bullet.alive = 0;
    for (Particle& particle : world.particles) particle.life = 0;
    world.score = 0;
    world.camera = Camera{0.0f, 0.0f, 0.0f, 0.0f};
    // Needs the hp loop above to have run: with every slot free, the scan gives the ship slot 0.
    world.playerSlot = spawnActor(world, 0.0f, 0.0f, 0.0f, kShip, kTeamPlayer);
    world.scriptPos = 0;
    world.scriptHold = 0;
    world.loopLevel = 0;
    world.resetRequested = 0;
}
