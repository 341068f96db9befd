/*
 * Builds small worlds by hand, runs updateBullets on them and checks what happened to bullets,
 * actors, score, particles and the random stream. Spawns fill the lowest free slot, and the
 * results are then read back by slot index, so the order of the spawn calls is part of what each
 * test expects. Where effects are random, the generator or its state is copied before the update
 * and replayed or counted afterwards, which fixes the number and order of the draws as well as
 * their values. Positions are kept in float but stepped in double, hence the mix of exact and near
 * comparisons.
 */
#include "game/bullets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/heading.h"
#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

namespace {

// A bullet of the other team than the actor, heading away so that its motion does not matter.
void bulletAt(World& world, float x, float y, int32_t team) {
    // Heading 0 is straight up (+y), and this kind covers 0.12 a frame. The bounds test below
    // depends on both, since its cases lie within 0.12 of the edge.
    spawnBullet(world, x, y, 0.0f, kPelletSlowest, 0, team);
}

}  // namespace

// One actor and one bullet of the opposite team. The type selects the actor's hit radius, and
// `hits` decides all three outcomes checked: health lost, bullet freed, spark left.
struct HitCase {
    int type;
    float actorX, actorY;
    float bulletX, bulletY;
    bool hits;
};

class BulletHitDistanceTest : public ::testing::TestWithParam<HitCase> {};

// Each axis difference is cut toward zero before the scaling. For type 1 at (0, 10) and a bullet
// at (1.5, 10.5), the differences 1.5 and 0.5 become 1 and 0, a sum of 1, which hits. At (1.5,
// 11.5) they become 1 and 1, a sum of 2, which misses.
TEST_P(BulletHitDistanceTest, TruncatesDifferencesThenScales) {
    const HitCase& c = GetParam();
    World world;
    clearWorld(world);
    const int32_t actorTeam = c.type == 0 ? kTeamPlayer : kTeamEnemy;
    spawnActor(world, c.actorX, c.actorY, 0.0f, c.type, actorTeam);
    // The teams are numbered 0 and 1, so 1 - team is the opponent. A bullet of the actor's own
    // team would pass through and make the hit cases fail.
    bulletAt(world, c.bulletX, c.bulletY, 1 - actorTeam);
    const int32_t hpBefore = world.actors[0].hp;
    updateBullets(world);
    EXPECT_EQ(world.actors[0].hp, c.hits ? hpBefore - 1 : hpBefore);
    EXPECT_EQ(world.bullets[0].alive, c.hits ? 0 : 1);
    EXPECT_EQ(liveParticles(world), c.hits ? 1 : 0);
}

// Radius 6 (ship) hits only d = 0; 12 while |dx| + |dy| <= 1 after truncation; 20 likewise;
// 26 while <= 2; 32 and 38 while <= 3.
INSTANTIATE_TEST_SUITE_P(
    Radii, BulletHitDistanceTest,
    ::testing::Values(
        HitCase{0, 0.0f, 0.0f, 0.9f, -0.9f, true}, HitCase{0, 0.0f, 0.0f, 1.0f, 0.0f, false},
        HitCase{1, 0.0f, 10.0f, 1.5f, 10.5f, true},  // multiplying first would miss
        HitCase{1, 0.0f, 10.0f, 2.0f, 10.0f, false}, HitCase{1, 0.0f, 10.0f, 1.5f, 11.5f, false},
        HitCase{1, 0.0f, 10.0f, -1.9f, 9.5f, true}, HitCase{6, 0.0f, 0.0f, 1.9f, 0.0f, true},
        HitCase{6, 0.0f, 0.0f, 1.0f, 1.0f, false}, HitCase{3, 0.0f, 0.0f, 2.5f, 0.0f, true},
        HitCase{3, 0.0f, 0.0f, 1.5f, -1.5f, true}, HitCase{3, 0.0f, 0.0f, 2.5f, 1.5f, false},
        HitCase{8, 0.0f, 0.0f, 3.9f, 0.0f, true}, HitCase{8, 0.0f, 0.0f, 2.0f, 2.0f, false},
        HitCase{12, 0.0f, 0.0f, 1.5f, -2.9f, true}, HitCase{12, 0.0f, 0.0f, 4.0f, 0.0f, false}));

// Each bullet sits exactly on an actor of its own team and 5 units off on both axes from the other
// one, so a hit here could only come from ignoring the team.
TEST(BulletTest, NeverHitsItsOwnTeam) {
    World world;
    clearWorld(world);
    spawnActor(world, 0, 0, 0, kShip, kTeamPlayer);
    spawnActor(world, 5, 5, 0, kDrifter, kTeamEnemy);
    bulletAt(world, 0.0f, 0.0f, kTeamPlayer);
    bulletAt(world, 5.0f, 5.0f, kTeamEnemy);
    updateBullets(world);
    EXPECT_EQ(world.actors[0].hp, 3);
    EXPECT_EQ(world.actors[1].hp, 10);
    EXPECT_EQ(liveBullets(world), 2);
    EXPECT_EQ(liveParticles(world), 0);
}

// Both actors share one place, so only the slot order can decide between them. The bullet is spent
// on slot 0 and takes nothing from slot 1.
TEST(BulletTest, OneBulletHitsOnlyTheLowestSlotInRange) {
    World world;
    clearWorld(world);
    spawnActor(world, 0, 0, 0, kDrifter, kTeamEnemy);
    spawnActor(world, 0, 0, 0, kDrifter, kTeamEnemy);
    bulletAt(world, 0.0f, 0.0f, kTeamPlayer);
    updateBullets(world);
    EXPECT_EQ(world.actors[0].hp, 9);
    EXPECT_EQ(world.actors[1].hp, 10);
}

// All five shots start the frame in range, but bullets are handled in slot order and the fourth
// takes the last point of health. The fifth must find no living actor, although the actor was
// alive when the frame began.
TEST(BulletTest, FourthShotDestroysATypeSevenAndTheFifthPassesBy) {
    World world;
    clearWorld(world, 555);
    spawnActor(world, 0, 10, 0, kRunner, kTeamEnemy);
    for (int i = 0; i < 5; ++i) spawnBullet(world, 0.2f, 10.2f, 0.0f, kShipShot, 0, kTeamPlayer);
    // Taken after the spawns and before the update, so that replaying the copy gives the same
    // draws the update makes.
    Random copy = world.random;
    updateBullets(world);
    EXPECT_EQ(world.actors[0].hp, 0);
    EXPECT_EQ(world.score, 6);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(world.bullets[i].alive, 0);
    EXPECT_EQ(world.bullets[4].alive, 1);
    EXPECT_NEAR(world.bullets[4].y, 12.0, 1e-5);  // flew on 1.8 units

    // Sparks 0..3, explosion 4, debris 5..7 (size 6 gives 3 pieces).
    ASSERT_EQ(liveParticles(world), 8);
    // A hit leaves its spark at the bullet's place and costs one draw, for the angle. The fatal
    // fourth hit makes its spark too, before the explosion, so the sparks fill slots 0 to 3.
    for (int i = 0; i < 4; ++i) {
        const Particle& spark = world.particles[i];
        EXPECT_EQ(spark.angle, degrees(copy.next() % 360));
        EXPECT_EQ(spark.x, 0.2f);
        EXPECT_EQ(spark.size, 1.0f);
        EXPECT_EQ(spark.life, 20);
        EXPECT_EQ(spark.alphaStep, -13);
        EXPECT_EQ(spark.sizeStep, 0.2f);
    }
    // The explosion stands at the actor's place (0, 10), not at the bullet's (0.2, 10.2), and also
    // takes one draw.
    const Particle& explosion = world.particles[4];
    EXPECT_EQ(explosion.angle, degrees(copy.next() % 360));
    EXPECT_EQ(explosion.size, 6.0f);
    EXPECT_EQ(explosion.life, 30);
    EXPECT_EQ(explosion.alphaStep, -9);
    EXPECT_EQ(explosion.sizeStep, 0.3f);
    EXPECT_EQ(explosion.x, 0.0f);
    EXPECT_EQ(explosion.y, 10.0f);
    // Each piece takes three draws in this order: direction of flight, speed, then the angle it is
    // drawn at. Swapping any two would change the picture while the number of draws stayed the
    // same.
    for (int i = 5; i < 8; ++i) {
        const Particle& piece = world.particles[i];
        const float direction = degrees(copy.next() % 360);
        // Speeds run from 0.3 to 0.7 in steps of 0.1: a draw of 14 leaves 4, and (4 + 3) / 10 is
        // 0.7.
        const double speed = (copy.next() % 5 + 3) / 10.0;
        EXPECT_EQ(piece.angle, degrees(copy.next() % 360));
        EXPECT_EQ(piece.vx, static_cast<float>(-std::sin(static_cast<double>(direction)) * speed));
        EXPECT_EQ(piece.vy, static_cast<float>(std::cos(static_cast<double>(direction)) * speed));
        EXPECT_NEAR(std::hypot(piece.vx, piece.vy), speed, 1e-6);
        EXPECT_EQ(piece.size, 3.0f);
        EXPECT_EQ(piece.life, 20);
        EXPECT_EQ(piece.sizeStep, 0.0f);
        EXPECT_EQ(piece.cell, 8);
        EXPECT_EQ(static_cast<int>(piece.alpha), 255);
    }
    // Equal states mean that the update made no draw beyond those replayed above.
    EXPECT_EQ(world.random.state, copy.state);
}

// With one point of health left, a single hit kills. The 11 particles are one spark, one explosion
// and nine pieces of debris, and the draws come to 1 + 1 + 3 * 9 = 29.
TEST(BulletTest, TypeTwelveKillScoresAndAsksForElevenParticles) {
    World world;
    clearWorld(world);
    spawnActor(world, 0, 0, 0, kFlagship, kTeamEnemy);
    world.actors[0].hp = 1;
    const uint32_t before = world.random.state;
    bulletAt(world, 0.0f, 0.0f, kTeamPlayer);
    updateBullets(world);
    EXPECT_EQ(world.score, 250);
    EXPECT_EQ(liveParticles(world), 11);
    EXPECT_EQ(drawsBetween(before, world.random.state), 1 + 1 + 3 * 9);
}

// Effects that find no free slot are dropped without replacing a live particle, but their draws
// are still made. The random stream therefore does not depend on how full the pool is, and the
// kill still scores.
TEST(BulletTest, KillWithAFullParticlePoolStillCounts) {
    World world;
    clearWorld(world);
    for (int i = 0; i < kParticleSlots; ++i) spawnParticle(world, particleWith(0.0f, 10));
    spawnActor(world, 0, 0, 0, kDasher, kTeamEnemy);
    world.actors[0].hp = 1;
    bulletAt(world, 0.0f, 0.0f, kTeamPlayer);
    const uint32_t before = world.random.state;
    updateBullets(world);
    EXPECT_EQ(world.actors[0].hp, 0);
    EXPECT_EQ(world.score, 10);
    EXPECT_EQ(drawsBetween(before, world.random.state), 1 + 1 + 3 * 3);
    for (const Particle& particle : world.particles) EXPECT_EQ(particle.life, 10);
}

// The reset, unlike clearWorld, supplies the ship in slot 0. Its loss leaves a spark, an explosion
// and three pieces, and adds nothing to the score.
TEST(BulletTest, DestroyedShipLeavesTheSameEffects) {
    World world;
    resetWithSeed(world, 8);
    world.actors[0].hp = 1;
    bulletAt(world, 0.5f, 0.5f, kTeamEnemy);
    updateBullets(world);
    EXPECT_EQ(world.actors[0].hp, 0);
    EXPECT_EQ(world.score, 0);
    EXPECT_EQ(liveParticles(world), 1 + 1 + 3);
}

// A line's four pellets fired together draw apart slowest first; the player's shot outruns
// every enemy bullet. (Each kind's own speed shows in the golden traces.)
TEST(BulletTest, EachKindFliesAtItsOwnSpeed) {
    World world;
    clearWorld(world);
    // Spawned in order of kind into an empty pool, so each bullet's slot equals its kind. The
    // lookup in `travelled` relies on that.
    for (int32_t kind = kOrb; kind <= kPelletFastest; ++kind)
        spawnBullet(world, 0.0f, -25.0f, 0.0f, kind, 0, kTeamEnemy);  // straight up the field
    for (int frame = 0; frame < 10; ++frame) updateBullets(world);
    auto travelled = [&](int32_t kind) { return world.bullets[kind].y + 25.0f; };
    EXPECT_NEAR(travelled(kPelletSlowest), 10 * 0.12, 1e-5);
    for (int32_t kind = kPelletSlowest; kind < kPelletFastest; ++kind)
        EXPECT_LT(travelled(kind), travelled(kind + 1)) << "kind " << kind;
    EXPECT_LT(travelled(kOrb), travelled(kNeedle));
    for (int32_t kind : {kOrb, kNeedle, kPelletFastest})
        EXPECT_LT(travelled(kind), travelled(kShipShot)) << "kind " << kind;
    EXPECT_NEAR(travelled(kShipShot), 10 * 1.8, 1e-4);
}

// The step is worked out in double precision from the kind's speed in hundredths and rounded
// to float32 when stored.
TEST(BulletTest, MotionIsInDoubleRoundedToFloat) {
    // The start values and the heading are exact in float, so the expected sums begin from
    // precisely what is stored. At 26 hundredths a frame, x goes from 1.25 to about 1.094.
    World world;
    clearWorld(world);
    spawnBullet(world, 1.25f, -3.5f, 2.5f, kOrb, 0, kTeamEnemy);
    updateBullets(world);
    const double h = 2.5f;
    EXPECT_EQ(world.bullets[0].x, static_cast<float>(1.25 - std::sin(h) * 26 / 100.0));
    EXPECT_EQ(world.bullets[0].y, static_cast<float>(-3.5 + std::cos(h) * 26 / 100.0));
}

// A slot must carry nothing over from the bullet that held it before. The courses change the kind
// alone, then the heading, then the heading by the smallest possible float step, so a step kept
// from the earlier bullet would show in the exact comparison.
TEST(BulletTest, ReusedSlotFliesByItsNewHeadingAndKind) {
    World world;
    clearWorld(world);
    spawnBullet(world, 0.0f, 0.0f, 1.0f, kOrb, 0, kTeamEnemy);
    updateBullets(world);
    struct Course {
        float heading;
        int32_t kind;
    };
    for (const Course& c : {Course{1.0f, 0}, Course{1.0f, 6}, Course{-2.0f, 6},
                            Course{std::nextafter(-2.0f, 0.0f), 6}, Course{0.0f, 2}}) {
        // Freeing slot 0 by hand makes the next spawn land in it again.
        world.bullets[0].alive = 0;
        spawnBullet(world, 0.5f, -0.5f, c.heading, c.kind, 0, kTeamEnemy);
        updateBullets(world);
        const double h = c.heading;
        const int32_t speed = bulletKinds[c.kind].speed;
        EXPECT_EQ(world.bullets[0].x, static_cast<float>(0.5 - std::sin(h) * speed / 100.0));
        EXPECT_EQ(world.bullets[0].y, static_cast<float>(-0.5 + std::cos(h) * speed / 100.0));
    }
}

// The limit of 30 is inclusive and applies to the place after the step. From y = -30.1 the pellet
// reaches -29.98 and stays, while from 29.9 it reaches 30.02 and is removed.
TEST(BulletTest, LeavesTheSquareOfThirtyAfterMoving) {
    struct Case {
        float x, y;
        bool stays;
    };
    // The slowest pellet moving straight up by 0.12.
    for (const Case& c :
         {Case{30.0f, 0.0f, true}, Case{30.01f, 0.0f, false}, Case{-30.0f, 29.8f, true},
          Case{0.0f, 29.9f, false}, Case{0.0f, -30.1f, true}, Case{0.0f, 35.0f, false}}) {
        World world;
        clearWorld(world);
        bulletAt(world, c.x, c.y, kTeamEnemy);
        updateBullets(world);
        EXPECT_EQ(world.bullets[0].alive == 1, c.stays) << c.x << ", " << c.y;
    }
}

// The second bullet keeps slot 1 occupied, so the new one must go into the gap at slot 0 rather
// than behind the last live bullet.
TEST(BulletTest, FreedSlotIsTakenByTheNextSpawn) {
    World world;
    clearWorld(world);
    spawnActor(world, 0, 0, 0, kDrifter, kTeamEnemy);
    bulletAt(world, 0.0f, 0.0f, kTeamPlayer);
    bulletAt(world, 10.0f, 0.0f, kTeamPlayer);
    updateBullets(world);
    EXPECT_EQ(world.bullets[0].alive, 0);
    spawnBullet(world, 7.0f, 7.0f, 0.0f, kShipShot, 0, kTeamPlayer);
    EXPECT_EQ(world.bullets[0].alive, 1);
    EXPECT_EQ(world.bullets[0].x, 7.0f);
}
