// One simulation frame with every pool full: 40 actors (the ship and every enemy type), 500
// bullets of both teams and 50 particles. Each iteration starts from the same prepared world, so
// the pools stay full; the restore alone is measured separately.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "game/heading.h"
#include "game/seed_source.h"
#include "game/simulation.h"
#include "game/tables.h"

namespace {

uint32_t benchSeed() {
    return 20261218;
}

// Fire held, left held: the controls of the measured frame.
Controls volleyControls() {
    Controls controls;
    controls.inputFire = 2;
    controls.inputLeft = 2;
    return controls;
}

World prepareFullWorld() {
    World world;
    setSeedSource(&benchSeed);
    resetWorld(world);
    setSeedSource(nullptr);
    world.actors[0].y = -20.0f;
    world.stageFrame = 0;  // this frame is a beat and a volley
    // 39 enemies, types 1..12 in turn, spread over the upper field at different ages.
    for (int i = 1; i < kActorSlots; ++i) {
        const int type = 1 + (i - 1) % 12;
        const float x = static_cast<float>(i % 13 * 4 - 24);
        const float y = static_cast<float>(5 + i % 7 * 4);
        const int slot = spawnActor(world, x, y, degrees(170 + i % 20), type, kTeamEnemy);
        world.actors[slot].age = (i * 37) % 300;
    }
    // 470 enemy bullets over the field, 30 of the player's shots among the enemies.
    for (int i = 0; i < kBulletSlots; ++i) {
        const bool player = i % 17 == 0 && i < 30 * 17;
        const float x = static_cast<float>(i % 50) - 25.0f + 0.37f;
        const float y = static_cast<float>(i / 50 * 5) - 24.0f + 0.11f;
        spawnBullet(world, x, y, player ? 0.0f : degrees(i % 360),
                    player       ? kShipShot
                    : i % 7 == 2 ? 0
                                 : i % 7,
                    0, player ? kTeamPlayer : kTeamEnemy);
    }
    for (int i = 0; i < kParticleSlots; ++i) {
        Particle particle{};
        particle.x = static_cast<float>(i % 10 * 5 - 25);
        particle.y = static_cast<float>(i / 10 * 5);
        particle.alpha = 255;
        particle.size = 3.0f;
        particle.vx = 0.3f;
        particle.vy = -0.2f;
        particle.alphaStep = -13;
        particle.cell = 8;
        particle.life = 20;
        spawnParticle(world, particle);
    }
    // Play's steady state: every bullet has flown before, so the world remembers its flight step.
    World flown = world;
    simulateFrame(flown, volleyControls());
    world.flightSteps = flown.flightSteps;
    return world;
}

const World& preparedWorld() {
    static const World world = prepareFullWorld();
    return world;
}

// Puts the prepared pools, counters and generator back but leaves the flight steps the world
// has remembered, as a world in play keeps them from frame to frame: only the game state is
// rewound. The cache is the last member, so everything before it is the game state.
static_assert(offsetof(World, flightSteps) + sizeof(World::flightSteps) == sizeof(World));
static_assert(std::is_trivially_copyable_v<World>);
void restoreGameState(World& world) {
    std::memcpy(static_cast<void*>(&world), &preparedWorld(), offsetof(World, flightSteps));
}

void BM_RestoreWorld(benchmark::State& state) {
    static World world = preparedWorld();
    for (auto _ : state) {
        restoreGameState(world);
        benchmark::DoNotOptimize(&world);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RestoreWorld);

// Restore plus one full frame; subtract BM_RestoreWorld for the frame alone.
void BM_SimulationFrameFullPools(benchmark::State& state) {
    static World world;
    const Controls controls = volleyControls();
    world = preparedWorld();
    for (auto _ : state) {
        restoreGameState(world);
        simulateFrame(world, controls);
        benchmark::DoNotOptimize(&world);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SimulationFrameFullPools);

// As above, but every bullet gets a heading it has not flown before, as if the whole pool had just
// been fired: no flight step can come from an earlier frame.
void BM_SimulationFrameFullPoolsFreshHeadings(benchmark::State& state) {
    static World world;
    Controls controls;
    controls.inputFire = 2;
    float offset = 0.0f;
    world = preparedWorld();
    for (auto _ : state) {
        restoreGameState(world);
        offset = offset < 0.01f ? offset + 1e-6f : 0.0f;
        for (Bullet& bullet : world.bullets) bullet.heading += offset;
        simulateFrame(world, controls);
        benchmark::DoNotOptimize(&world);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SimulationFrameFullPoolsFreshHeadings);

}  // namespace

BENCHMARK_MAIN();
