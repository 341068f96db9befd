/*
 * Puts one enemy of a chosen type and age into an otherwise empty field, runs updateActors and
 * checks its movement, turning, shots and random draws. The tests fix the order within a frame:
 * the enemy moves, fires from its new place, and only then is tested against the bounds. Patterns
 * and phases go by the age before the update, which the update then raises by one. Slot 0 serves
 * as the target throughout, even with no health, and expected shots are worked out from a copy of
 * the generator taken before the update, so the order of the draws matters.
 */
#include "game/enemies.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/heading.h"
#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

namespace {

// An empty field with the target (the ship's last place) at (0, -20) in slot 0 and one enemy of
// the type in slot `slot` at (0, 10) heading straight down, with the given age.
Actor& enemyAlone(World& world, int type, int age, int slot = 1) {
    // The fixed seed makes every run draw the same numbers. Clearing must come first, since the
    // target's place is written straight into slot 0 afterwards.
    clearWorld(world, 31337);
    world.actors[0].x = 0.0f;
    world.actors[0].y = -20.0f;
    // A spawn takes the lowest slot without health, so giving the lower ones a point of health
    // pushes the enemy up to `slot`. They are emptied again below, leaving the enemy as the only
    // live actor. With slot 0 the enemy would overwrite the target.
    for (int i = 0; i < slot; ++i) world.actors[i].hp = 1;  // hold lower slots while spawning
    const int placed = spawnActor(world, 0.0f, 10.0f, degrees(180), type, kTeamEnemy);
    for (int i = 0; i < slot; ++i) world.actors[i].hp = 0;
    Actor& enemy = world.actors[placed];
    enemy.age = age;
    // Refers to the slot inside the world, so after an update the caller sees the moved, turned
    // and aged enemy.
    return enemy;
}

// What one update at the given age must produce. Draws are counted apart from bullets because a
// pattern may share one draw among several shots or use two for one.
struct FireCase {
    int type;
    int age;
    int bullets;
    int draws;
};

// Lets a failed case print its type and age instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const FireCase& c) {
    return out << "type " << c.type << " age " << c.age;
}

}  // namespace

class EnemyFireTest : public ::testing::TestWithParam<FireCase> {};

// Only a single update is run, so the age in the case is the very age the patterns are tested
// against. The bullets must belong to the enemy team and name slot 0 as their target.
TEST_P(EnemyFireTest, FiresAndDrawsOnItsSchedule) {
    const FireCase& c = GetParam();
    World world;
    enemyAlone(world, c.type, c.age);
    const uint32_t before = world.random.state;
    updateActors(world);
    EXPECT_EQ(liveBullets(world), c.bullets);
    EXPECT_EQ(drawsBetween(before, world.random.state), c.draws);
    for (const Bullet& bullet : world.bullets) {
        if (bullet.alive == 0) continue;
        EXPECT_EQ(bullet.team, kTeamEnemy);
        EXPECT_EQ(bullet.target, 0);
        EXPECT_NE(bullet.kind, kShipShot);
    }
}

// Patterns that wait for a remainder of 1 are silent at age 0. The flagship's spray goes by a
// window that includes 0, hence its one bullet and two draws.
INSTANTIATE_TEST_SUITE_P(FirstUpdate, EnemyFireTest,
                         ::testing::Values(FireCase{kDrifter, 0, 0, 0}, FireCase{kArcer, 0, 0, 0},
                                           FireCase{kScatterer, 0, 0, 0}, FireCase{kLiner, 0, 0, 0},
                                           FireCase{kDasher, 0, 0, 0}, FireCase{kStalker, 0, 0, 0},
                                           FireCase{kRunner, 0, 0, 0}, FireCase{kBarrager, 0, 0, 0},
                                           FireCase{kRinger, 0, 0, 0}, FireCase{kSprayer, 0, 0, 0},
                                           FireCase{kTracker, 0, 0, 0},
                                           FireCase{kFlagship, 0, 1, 2}));

// At age 1 every pattern timed "age % n == 1" fires, and every window that contains 1.
INSTANTIATE_TEST_SUITE_P(
    AgeOne, EnemyFireTest,
    ::testing::Values(FireCase{kDrifter, 1, 1, 1}, FireCase{kArcer, 1, 1, 1},
                      FireCase{kScatterer, 1, 8, 6}, FireCase{kLiner, 1, 6, 3},
                      FireCase{kDasher, 1, 3, 3}, FireCase{kStalker, 1, 1, 2},
                      FireCase{kRunner, 1, 1, 1}, FireCase{kBarrager, 1, 17, 4},
                      FireCase{kRinger, 1, 10, 3}, FireCase{kSprayer, 1, 11, 2},
                      FireCase{kTracker, 1, 3, 4}, FireCase{kFlagship, 1, 11, 6}));

// These ages separate the patterns that coincide at age 1. The scatterer's fan (3 bullets, 1 draw)
// and scatter (5 and 5) add up to its 8 and 6 there. For the flagship at 241, spray (1 and 2),
// stream (1 and 2) and line (4 and 1) make 6 bullets and 5 draws.
INSTANTIATE_TEST_SUITE_P(
    LaterAges, EnemyFireTest,
    ::testing::Values(
        FireCase{kDrifter, 31, 1, 1}, FireCase{kDrifter, 30, 0, 0},  // aimed orb
        FireCase{kArcer, 11, 1, 1}, FireCase{kArcer, 16, 0, 0},      // burst window age % 60 < 15
        FireCase{kArcer, 61, 1, 1},                                  //
        FireCase{kScatterer, 61, 3, 1}, FireCase{kScatterer, 81, 5, 5},  // fan alone, scatter alone
        FireCase{kLiner, 31, 2, 2}, FireCase{kLiner, 71, 4, 1},          // pair alone, line alone
        FireCase{kDasher, 61, 3, 3}, FireCase{kDasher, 2, 0, 0},         // scatter
        FireCase{kStalker, 29, 1, 2}, FireCase{kStalker, 28, 0, 0},      // burst: odd ages below 30
        FireCase{kStalker, 31, 0, 0}, FireCase{kStalker, 301, 1, 2},     //
        FireCase{kRunner, 51, 1, 1},                                     // random pellet
        FireCase{kBarrager, 41, 12, 3}, FireCase{kBarrager, 61, 5, 1},   // three lines, fan
        FireCase{kRinger, 6, 1, 2}, FireCase{kRinger, 61, 10, 3},        // stream, stream with ring
        FireCase{kSprayer, 10, 10, 1}, FireCase{kSprayer, 19, 1, 1},     // fast ring, spray
        FireCase{kSprayer, 21, 0, 0}, FireCase{kSprayer, 81, 10, 1},     // spray window ends at 20
        FireCase{kTracker, 3, 1, 1}, FireCase{kTracker, 4, 1, 2},        // spray, sideways stream
        FireCase{kTracker, 49, 2, 3}, FireCase{kTracker, 52, 0, 0},  // stream window age % 250 < 50
        FireCase{kTracker, 71, 0, 0},
        FireCase{kTracker, 76, 1, 1},  // spray window ends at 70; random pellet
        FireCase{kFlagship, 2, 1, 2},
        FireCase{kFlagship, 60, 1, 2},  // spray window age % 240 <= 60
        FireCase{kFlagship, 61, 4, 1}, FireCase{kFlagship, 62, 0, 0},  // line alone
        FireCase{kFlagship, 151, 5, 1},
        FireCase{kFlagship, 241, 6, 5},    // fan with spray, stream and line at 241
        FireCase{kFlagship, 202, 1, 2}));  // stream at age % 3 == 1 within 200..249

// One draw turns the whole fan by -40 to 40 degrees from the enemy's heading. A remainder of 50
// gives r = 10, so the three shots leave at 10, 30 and -10 degrees, in that slot order. Age 61 is
// used because the fan fires alone then.
TEST(EnemyTest, ScattererFanFollowsItsDraws) {
    World world;
    const Actor& enemy = enemyAlone(world, kScatterer, 61);
    Random copy = world.random;
    const int32_t r = copy.next() % 81 - 40;
    updateActors(world);
    const float h = enemy.heading;
    EXPECT_EQ(world.bullets[0].heading, h + degrees(r));
    EXPECT_EQ(world.bullets[1].heading, h + degrees(r + 20));
    EXPECT_EQ(world.bullets[2].heading, h + degrees(r - 20));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(world.bullets[i].kind, kOrb);
        EXPECT_EQ(world.bullets[i].x, enemy.x);  // from the position after the move
        EXPECT_EQ(world.bullets[i].y, enemy.y);
    }
}

// Each group takes one draw for its heading, shared by four pellets of rising speed that draw
// apart into a line. The bullets of a group fill neighbouring slots, so group 2 holds slots 8 to
// 11.
TEST(EnemyTest, BarragerGroupsDrawBeforeEachLineOfFour) {
    World world;
    enemyAlone(world, kBarrager, 41);
    Random copy = world.random;
    updateActors(world);
    for (int group = 0; group < 3; ++group) {
        const float heading = degrees(copy.next() % 360);
        for (int i = 0; i < 4; ++i) {
            const Bullet& bullet = world.bullets[group * 4 + i];
            EXPECT_EQ(bullet.kind, kPelletSlowest + i);
            EXPECT_EQ(bullet.heading, heading);
        }
    }
}

// The stream shot comes first, in slot 0, and draws its kind before its direction. The ring then
// takes a single draw below 40, the spacing of its bullets: a base of 25 gives 25, 65 and so on up
// to 345, a full circle.
TEST(EnemyTest, RingerRingIsNineBulletsFortyDegreesApart) {
    World world;
    enemyAlone(world, kRinger, 61);
    Random copy = world.random;
    const int32_t kind = copy.next() % 4;
    const int32_t direction = copy.next() % 360;
    const int32_t base = copy.next() % 40;
    updateActors(world);
    EXPECT_EQ(world.bullets[0].kind, kPelletSlowest + kind);
    EXPECT_EQ(world.bullets[0].heading, degrees(direction));
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(world.bullets[1 + j].kind, kNeedle);
        EXPECT_EQ(world.bullets[1 + j].heading, degrees(base + 40 * j));
    }
}

// The shot keeps the enemy's heading but starts up to 2 units to either side. With r = 15 and the
// enemy facing up, it starts at x = -1.5. Here the offset is drawn before the kind, the reverse of
// the ringer's stream, where the kind comes first.
TEST(EnemyTest, StalkerFiresFromTheSideOfItsHeading) {
    World world;
    Actor& enemy = enemyAlone(world, kStalker, 1);
    enemy.heading = 0.0f;  // facing +y: a quarter turn counter-clockwise is -x
    Random copy = world.random;
    const int32_t r = copy.next() % 41 - 20;
    const int32_t k = copy.next() % 4;
    updateActors(world);
    const Bullet& bullet = world.bullets[0];
    EXPECT_EQ(bullet.kind, kPelletSlowest + k);
    EXPECT_EQ(bullet.heading, 0.0f);
    EXPECT_NEAR(bullet.x, -r / 10.0, 1e-5);
    EXPECT_NEAR(bullet.y, 10.0, 1e-5);
    // The quarter turn is added in float and only then widened. The near checks above show the
    // geometry, while the exact ones below also hold this rounding, including the tiny cosine left
    // over.
    const double q = static_cast<double>(0.0f + kQuarterTurn);
    EXPECT_EQ(bullet.x, static_cast<float>(0.0 - std::sin(q) * r / 10.0));
    EXPECT_EQ(bullet.y, static_cast<float>(10.0 + std::cos(q) * r / 10.0));
}

// The first draw moves the muzzle sideways by up to 3 units, the second turns the shot by up to 15
// degrees. At age 4 this stream fires alone, so its bullet is in slot 0.
TEST(EnemyTest, TrackerSidewaysShotAimsByItsSecondDraw) {
    World world;
    enemyAlone(world, kTracker, 4);
    Random copy = world.random;
    const int32_t r = copy.next() % 61 - 30;
    const int32_t s = copy.next() % 31 - 15;
    updateActors(world);
    const Actor& enemy = world.actors[1];
    const Bullet& bullet = world.bullets[0];
    EXPECT_EQ(bullet.kind, kOrb);
    // Read after the update, so the shot must use the heading and place the enemy has at the end
    // of the frame, not those it began with.
    EXPECT_EQ(bullet.heading, enemy.heading + degrees(s));  // after this frame's turn
    const double q = static_cast<double>(enemy.heading + kQuarterTurn);
    EXPECT_EQ(bullet.x, static_cast<float>(static_cast<double>(enemy.x) - std::sin(q) * r / 10.0));
}

TEST(EnemyTest, MovesAlongTheHeadingAtItsSpeed) {
    // Indexed by type in units per frame. Entry 0 only fills the place of the ship's type, which
    // the loop leaves out.
    const double speeds[] = {0,    0.06, 0.08, 0.05, 0.05, 0.1,  0.04,
                             0.12, 0.03, 0.03, 0.03, 0.02, 0.015};
    for (int type = kDrifter; type <= kFlagship; ++type) {
        World world;
        Actor& enemy = enemyAlone(world, type, 40);  // the stalker advances at 40
        enemy.heading = degrees(90);                 // toward -x
        updateActors(world);
        EXPECT_NEAR(world.actors[1].x, -speeds[type], 1e-6) << "type " << type;
        // Also shows that a turn in the same frame must not bend the move: an arcer turning by
        // 0.00157 before moving 0.08 would be off by about 0.0001 here, far beyond the tolerance.
        EXPECT_NEAR(world.actors[1].y, 10.0, 1e-6) << "type " << type;
        EXPECT_EQ(world.actors[1].age, 41);
    }
}

// Unlike round values such as 1.25, 1.1 and -2.3 are not exact in float. The expected sums
// therefore widen the stored floats, since starting from the double literals could round to
// another result.
TEST(EnemyTest, MoveIsInDoubleRoundedToFloat) {
    World world;
    Actor& enemy = enemyAlone(world, kRunner, 2);
    enemy.x = 1.1f;
    enemy.y = -2.3f;
    enemy.heading = 3.0f;
    updateActors(world);
    EXPECT_EQ(world.actors[1].x, static_cast<float>(static_cast<double>(1.1f) -
                                                    std::sin(static_cast<double>(3.0f)) * 0.12));
    EXPECT_EQ(world.actors[1].y, static_cast<float>(static_cast<double>(-2.3f) +
                                                    std::cos(static_cast<double>(3.0f)) * 0.12));
}

// Arcers in even slots turn toward larger headings and those in odd slots toward smaller ones, so
// neighbours curve apart. The slot number thus affects the flight, and placing an enemy in another
// slot changes its path.
TEST(EnemyTest, ArcerArcsBySlotParity) {
    for (int slot : {4, 5}) {
        World world;
        Actor& enemy = enemyAlone(world, kArcer, 20, slot);
        enemy.heading = 3.0f;
        updateActors(world);
        // The turn is 0.09 degrees a frame, about 0.00157 radians, added in double and rounded
        // once when stored.
        const double expected = 3.0 + (slot % 2 == 0 ? 1.0 : -1.0) * 0.09 * 0.01745328888888889;
        EXPECT_EQ(world.actors[slot].heading, static_cast<float>(expected)) << "slot " << slot;
        EXPECT_NEAR(world.actors[slot].heading - 3.0f, slot == 4 ? 0.0015708 : -0.0015708, 1e-6);
    }
}

// The ages fall where each type steers; for the stalker, 210 lies in its turning phase. The turn
// is a small fixed step toward the side the target is on, not a jump to its direction.
TEST(EnemyTest, SteeringTypesTurnTowardTheTarget) {
    struct Case {
        int type;
        int age;
        double step;
    };
    for (const Case& c :
         {Case{kStalker, 210, 0.0026179933333333335}, Case{kTracker, 20, 0.0017453288888888891},
          Case{kFlagship, 70, 0.0017453288888888891}}) {
        for (float targetX : {-10.0f, 10.0f}) {
            World world;
            Actor& enemy = enemyAlone(world, c.type, c.age);
            // Moved after the setup, which leaves the target straight ahead of the enemy and so
            // without a side to turn to.
            world.actors[0].x = targetX;  // below and to one side of an enemy facing down
            const float before = enemy.heading;
            updateActors(world);
            // Facing -y, a target toward -x lies on the decreasing side.
            const double sense = targetX < 0 ? -1.0 : 1.0;
            EXPECT_NEAR(world.actors[1].heading - before, sense * c.step, 1e-6)
                << "type " << c.type << " target x " << targetX;
        }
    }
}

// An enemy keeps turning toward the place where the ship was lost. Freeing an actor's slot must
// therefore leave its coordinates as they are.
TEST(EnemyTest, SteeringReadsAFreedTargetSlot) {
    World world;
    Actor& enemy = enemyAlone(world, kTracker, 20);
    world.actors[0].x = 10.0f;
    world.actors[0].hp = 0;
    const float before = enemy.heading;
    updateActors(world);
    EXPECT_GT(world.actors[1].heading, before);
}

// Follows one cycle of 300 frames: firing on the 15 odd ages below 30, moving from 31 to 199,
// turning from 201. At 30 and 200 it does none of these.
TEST(EnemyTest, StalkerCycleMovesTurnsAndFiresInItsPhases) {
    World world;
    Actor& enemy = enemyAlone(world, kStalker, 0);
    // Far enough to the side that the turn cannot finish: 99 steps of 0.15 degrees come to less
    // than 15, while the target lies at least 18 degrees off. Every frame of the phase must
    // therefore change the heading.
    world.actors[0].x = 10.0f;
    int fired = 0;
    for (int a = 0; a < 300; ++a) {
        const float x = enemy.x;
        const float y = enemy.y;
        const float heading = enemy.heading;
        updateActors(world);
        fired += liveBullets(world);
        // Emptied each frame so that the count adds only the new shots.
        for (Bullet& bullet : world.bullets) bullet.alive = 0;
        const bool moved = enemy.x != x || enemy.y != y;
        const bool turned = enemy.heading != heading;
        EXPECT_EQ(moved, a >= 31 && a <= 199) << "p " << a;
        EXPECT_EQ(turned, a >= 201) << "p " << a;
        ASSERT_GT(enemy.hp, 0);
    }
    EXPECT_EQ(fired, 15);
}

// Actors may go up to 30 on x and 40 on y, both inclusive; the neighbouring float just outside is
// already too far. Removal this way is no kill, so it adds no score and leaves no particles.
TEST(EnemyTest, BoundsRemoveWithoutScore) {
    struct Case {
        float x, y;
        bool stays;
    };
    const Case cases[] = {{30.0f, 0.0f, true},
                          {-30.0f, 40.0f, true},
                          {0.0f, -40.0f, true},
                          {std::nextafter(30.0f, 31.0f), 0.0f, false},
                          {std::nextafter(-30.0f, -31.0f), 0.0f, false},
                          {0.0f, std::nextafter(40.0f, 41.0f), false},
                          {0.0f, std::nextafter(-40.0f, -41.0f), false}};
    for (const Case& c : cases) {
        World world;
        clearWorld(world);
        // Written into the slot directly, so the edge values reach the test exactly. The last
        // field is the age, which must go from 7 to 8 even for an actor that is removed.
        world.actors[0] = Actor{c.x, c.y, 0.0f, 0, 3, 0, kTeamPlayer, 7};
        updateActors(world);
        EXPECT_EQ(world.actors[0].hp > 0, c.stays) << c.x << ", " << c.y;
        EXPECT_EQ(world.actors[0].age, 8);  // aged before the bounds test
        EXPECT_EQ(world.score, 0);
        EXPECT_EQ(liveParticles(world), 0);
    }
}

// Heading down at 0.12 a frame, the runner goes from -39.95 to -40.07, past the limit. Its shot is
// still fired, from that place outside the field, before the enemy is removed.
TEST(EnemyTest, LeavingInTheMoveStillFiresFirst) {
    World world;
    Actor& enemy = enemyAlone(world, kRunner, 1);
    enemy.y = -39.95f;
    updateActors(world);
    EXPECT_EQ(enemy.hp, 0);
    ASSERT_EQ(liveBullets(world), 1);
    EXPECT_LT(world.bullets[0].y, -40.0f);
}

// At age 1 the barrager wants 17 bullets and makes 4 draws. With no slot free none can be placed,
// yet the draws must stay at 4, or a crowded field would change every later random choice.
TEST(EnemyTest, FullBulletPoolStillDraws) {
    World world;
    enemyAlone(world, kBarrager, 1);
    for (int i = 0; i < kBulletSlots; ++i) spawnBullet(world, 0, 0, 0, kOrb, 0, kTeamEnemy);
    const uint32_t before = world.random.state;
    updateActors(world);
    EXPECT_EQ(drawsBetween(before, world.random.state), 4);
}
