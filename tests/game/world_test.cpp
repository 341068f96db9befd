/*
 * Tests how a world is reset and how its fixed pools hand out slots. Each test starts from a fresh
 * World, fills the pools through the spawn functions and reads the fields back directly. A slot
 * counts as live while its hp, alive or life is above zero, so clearing that one field frees it
 * and leaves the rest as stale data.
 */
#include "game/world.h"

#include <gtest/gtest.h>

#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

TEST(WorldTest, ResetPlacesTheShipAndFreesEverythingElse) {
    World world;
    clearWorld(world);
    // Nonzero positions and types go in so that the stale values can be recognised in freed slots
    // after the reset.
    for (int i = 0; i < 10; ++i) spawnActor(world, 1.0f, 2.0f, 0.5f, kRunner, kTeamEnemy);
    for (int i = 0; i < 30; ++i) spawnBullet(world, 1.0f, 1.0f, 0.0f, kNeedle, 0, kTeamEnemy);
    spawnParticle(world, particleWith(0.0f, 5));
    world.score = 77;
    world.stageFrame = 123;
    world.scriptPos = 50;
    world.scriptHold = 1;
    world.loopLevel = 2;
    world.camera = Camera{1.0f, 2.0f, 3.0f, 4.0f};
    world.resetRequested = 1;

    resetWithSeed(world, 4242);

    // Equality with the seed also means the reset makes no draw after seeding, as a draw would
    // move the state on.
    EXPECT_EQ(world.random.state, 4242u);
    EXPECT_EQ(world.playerSlot, 0);
    const Actor& ship = world.actors[0];
    EXPECT_EQ(ship.type, 0);
    EXPECT_EQ(ship.team, kTeamPlayer);
    EXPECT_EQ(ship.hp, 3);
    EXPECT_EQ(ship.target, 0);
    EXPECT_EQ(ship.age, 0);
    EXPECT_EQ(ship.x, 0.0f);
    EXPECT_EQ(ship.y, 0.0f);
    EXPECT_EQ(ship.heading, 0.0f);
    EXPECT_EQ(liveActors(world), 1);
    EXPECT_EQ(liveBullets(world), 0);
    EXPECT_EQ(liveParticles(world), 0);
    EXPECT_EQ(world.score, 0);
    EXPECT_EQ(world.scriptPos, 0);
    EXPECT_EQ(world.scriptHold, 0);
    EXPECT_EQ(world.loopLevel, 0);
    EXPECT_EQ(world.resetRequested, 0);
    // The stage frame is not part of the reset: the 123 set above survives.
    EXPECT_EQ(world.stageFrame, 123);
    EXPECT_EQ(world.camera.x + world.camera.y + world.camera.z + world.camera.roll, 0.0f);
    // Freeing touches only the liveness field.
    EXPECT_EQ(world.actors[5].x, 1.0f);
    EXPECT_EQ(world.actors[5].type, 7);
    EXPECT_EQ(world.bullets[3].kind, 1);
}

TEST(WorldTest, ResetTakesItsSeedFromTheCalendarByDefault) {
    World world;
    // The clock may tick during the reset, so readings on both sides bound the seed.
    const uint32_t before = calendarSeconds();
    resetWorld(world);
    const uint32_t after = calendarSeconds();
    EXPECT_GE(world.random.state, before);
    EXPECT_LE(world.random.state, after);
}

TEST(WorldTest, SpawnActorTakesTheLowestFreeSlot) {
    World world;
    clearWorld(world);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(spawnActor(world, 0, 0, 0, kDrifter, kTeamEnemy), i);
    world.actors[3].hp = 0;
    // A stale age shows that spawning itself zeroes the field.
    world.actors[3].age = 99;
    EXPECT_EQ(spawnActor(world, 4.0f, 5.0f, 0.25f, kFlagship, kTeamEnemy), 3);
    const Actor& placed = world.actors[3];
    EXPECT_EQ(placed.hp, 480);
    EXPECT_EQ(placed.age, 0);
    EXPECT_EQ(placed.target, 0);
    EXPECT_EQ(placed.x, 4.0f);
    EXPECT_EQ(placed.y, 5.0f);
    EXPECT_EQ(placed.heading, 0.25f);
    // Slot 3 is taken again, so 0 to 5 are full and 6 is next.
    EXPECT_EQ(spawnActor(world, 0, 0, 0, kRunner, kTeamEnemy), 6);
    EXPECT_EQ(world.actors[6].hp, 4);
}

TEST(WorldTest, FullPoolsDropNewEntries) {
    World world;
    clearWorld(world);
    for (int i = 0; i < kActorSlots; ++i) spawnActor(world, 1.0f, 1.0f, 0, kDrifter, kTeamEnemy);
    for (int i = 0; i < kBulletSlots; ++i) spawnBullet(world, 1.0f, 1.0f, 0, kOrb, 0, kTeamEnemy);
    for (int i = 0; i < kParticleSlots; ++i) spawnParticle(world, particleWith(1.0f, 3));

    EXPECT_EQ(spawnActor(world, 9.0f, 9.0f, 0, kFlagship, kTeamEnemy), -1);
    spawnBullet(world, 9.0f, 9.0f, 0, kShipShot, 0, kTeamPlayer);
    spawnParticle(world, particleWith(9.0f, 20));
    // Every accepted entry has x 1, so a 9 anywhere would mean a late spawn had overwritten a live
    // slot.
    for (const Actor& actor : world.actors) EXPECT_EQ(actor.x, 1.0f);
    for (const Bullet& bullet : world.bullets) EXPECT_EQ(bullet.x, 1.0f);
    for (const Particle& particle : world.particles) EXPECT_EQ(particle.x, 1.0f);
}
