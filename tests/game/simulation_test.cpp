/*
 * Runs whole frames through simulateFrame to pin the order of its parts and to show that each
 * World holds its entire state. Enemy shots fly in the frame they are fired, the ship's volley
 * first moves one frame later, and a spark from a hit gets its first update at once. That places
 * enemies before bullets, bullets before the ship's fire, and hits before particles. Callers serve
 * a requested reset before simulating the frame.
 */
#include "game/simulation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/heading.h"
#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

namespace {

// Position, heading and the rest count only while hp is above 0, because a dead slot may keep
// leftovers. The hp values must match either way.
bool sameActor(const Actor& a, const Actor& b) {
    return a.hp == b.hp && (a.hp <= 0 || (a.x == b.x && a.y == b.y && a.heading == b.heading &&
                                          a.type == b.type && a.age == b.age && a.team == b.team));
}

// Pools are compared slot by slot, so the same bullets in different slots count as different
// worlds.
bool sameWorld(const World& a, const World& b) {
    if (a.score != b.score || a.stageFrame != b.stageFrame || a.scriptPos != b.scriptPos ||
        a.scriptHold != b.scriptHold || a.loopLevel != b.loopLevel ||
        a.random.state != b.random.state) {
        return false;
    }
    for (int i = 0; i < kActorSlots; ++i) {
        if (!sameActor(a.actors[i], b.actors[i])) return false;
    }
    for (int i = 0; i < kBulletSlots; ++i) {
        const Bullet& p = a.bullets[i];
        const Bullet& q = b.bullets[i];
        if (p.alive != q.alive) return false;
        if (p.alive > 0 && (p.x != q.x || p.y != q.y || p.heading != q.heading || p.kind != q.kind))
            return false;
    }
    for (int i = 0; i < kParticleSlots; ++i) {
        const Particle& p = a.particles[i];
        const Particle& q = b.particles[i];
        if (p.life != q.life) return false;
        if (p.life > 0 && (p.x != q.x || p.y != q.y || p.alpha != q.alpha || p.size != q.size))
            return false;
    }
    return true;
}

// Fire held with the ship sweeping left and right, from program start.
Controls sweep(int frame, Controls previous) {
    ControlsDown keys;
    keys.fire = true;
    // Frames 1 to 89 go left, 90 to 179 right, and so on.
    keys.left = (frame / 90) % 2 == 0;
    keys.right = !keys.left;
    keyboardPass(previous, keys);
    return previous;
}

void runFrame(World& world, Controls& controls, int frame, uint32_t seed) {
    // The seed enters the run only here, before the frame is simulated.
    if (world.resetRequested != 0) resetWithSeed(world, seed);
    controls = sweep(frame, controls);
    simulateFrame(world, controls);
}

}  // namespace

TEST(SimulationTest, WorldsRunSideBySideWithoutSharingState) {
    World alone;
    Controls aloneControls;
    for (int frame = 1; frame <= 1500; ++frame) runFrame(alone, aloneControls, frame, 11);

    World a;
    World b;
    Controls aControls;
    Controls bControls;
    // The two worlds take turns within each frame, so state kept outside World would let b's draws
    // or spawns disturb a and break its match with the run made alone.
    for (int frame = 1; frame <= 1500; ++frame) {
        runFrame(a, aControls, frame, 11);
        runFrame(b, bControls, frame, 12);
    }
    EXPECT_TRUE(sameWorld(a, alone));
    EXPECT_FALSE(sameWorld(b, alone));
    EXPECT_GT(alone.score, 0);  // the run saw kills
}

TEST(SimulationTest, EnemyBulletsFlyInTheFrameTheyAreFired) {
    World world;
    resetWithSeed(world, 9);
    world.stageFrame = 10;  // no beat, no volley
    const int enemy = spawnActor(world, 0.0f, 5.0f, degrees(180), kRunner, kTeamEnemy);
    world.actors[enemy].age = 1;  // the runner's random pellet fires this frame
    simulateFrame(world, Controls{});
    ASSERT_EQ(liveBullets(world), 1);
    const Bullet& bullet = world.bullets[0];
    // Placed at the enemy after its move, then moved 0.15 units once.
    const double dx = bullet.x - world.actors[enemy].x;
    const double dy = bullet.y - world.actors[enemy].y;
    // The heading is random, so only the distance is checked. A bullet still waiting for its first
    // move would be at distance 0.
    EXPECT_NEAR(dx * dx + dy * dy, 0.15 * 0.15, 1e-6);
}

TEST(SimulationTest, PlayerVolleyWaitsForTheNextFrame) {
    World world;
    resetWithSeed(world, 9);
    world.stageFrame = 0;  // the counter reaches 1: a volley
    Controls fire;
    fire.inputFire = 1;
    simulateFrame(world, fire);
    ASSERT_EQ(liveBullets(world), 4);
    EXPECT_EQ(world.bullets[2].y, 0.0f);
    simulateFrame(world, fire);
    // The second frame runs on counter 2, so no new volley joins. The slanted shot has made one
    // step of 1.8 along its heading, about 1.773 of it in y.
    EXPECT_NEAR(world.bullets[2].y, 1.8 * std::cos(0.17453289), 1e-5);
}

TEST(SimulationTest, HitSparkIsUpdatedOnceInItsFrame) {
    World world;
    resetWithSeed(world, 9);
    world.stageFrame = 10;
    spawnActor(world, 0.0f, 10.0f, degrees(180), kDrifter, kTeamEnemy);
    spawnBullet(world, 0.0f, 10.0f, 0.0f, kShipShot, 0, kTeamPlayer);
    simulateFrame(world, Controls{});
    ASSERT_EQ(liveParticles(world), 1);
    // One update takes life from 20 to 19 and alpha from 255 to 242. A spark left for the next
    // frame would still hold the starting values.
    EXPECT_EQ(world.particles[0].life, 19);
    EXPECT_EQ(static_cast<int>(world.particles[0].alpha), 242);
}
