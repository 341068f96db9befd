#pragma once
// Small helpers for building worlds in tests: a reset with a chosen seed, an empty field, and a
// count of the generator's draws between two states.

#include <cstdint>

#include "game/seed_source.h"
#include "game/world.h"

namespace gametest {

inline uint32_t& chosenSeed() {
    static uint32_t seed = 0;
    return seed;
}
inline uint32_t readChosenSeed() {
    return chosenSeed();
}

// resetWorld with the seed source pointed at seed, then the default source again.
inline void resetWithSeed(World& world, uint32_t seed) {
    chosenSeed() = seed;
    setSeedSource(&readChosenSeed);
    resetWorld(world);
    setSeedSource(nullptr);
}

// A world with every slot free and the generator at seed; no ship.
inline void clearWorld(World& world, uint32_t seed = 7) {
    world = World{};
    world.resetRequested = 0;
    world.random.seed(seed);
}

// How many draws lead from state before to state after (-1 if not within limit).
inline int drawsBetween(uint32_t before, uint32_t after, int limit = 10000) {
    Random random;
    random.seed(before);
    for (int count = 0; count <= limit; ++count) {
        if (random.state == after) return count;
        random.next();
    }
    return -1;
}

// A live particle with every other field zero.
inline Particle particleWith(float x, int32_t life) {
    Particle particle{};
    particle.x = x;
    particle.life = life;
    return particle;
}

inline int liveBullets(const World& world) {
    int count = 0;
    for (const Bullet& bullet : world.bullets) count += bullet.alive > 0 ? 1 : 0;
    return count;
}

inline int liveParticles(const World& world) {
    int count = 0;
    for (const Particle& particle : world.particles) count += particle.life > 0 ? 1 : 0;
    return count;
}

inline int liveActors(const World& world) {
    int count = 0;
    for (const Actor& actor : world.actors) count += actor.hp > 0 ? 1 : 0;
    return count;
}

}  // namespace gametest
