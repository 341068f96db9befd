/*
 * Drives updatePlayerAndStage one frame at a time and checks the order of its work: the stage
 * counter advances modulo 200, a live ship moves, fires from where it has moved to, and is then
 * held inside its box. The counter is set just before the call, so the value the frame acts on is
 * one higher than the value written. Bullets are not moved by this call, which lets the tests read
 * them exactly where they were fired.
 */
#include "game/player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

namespace {

// Uses 2, the held state, for each control that is down. A fresh press is 1 and has its own test
// below.
Controls held(bool up, bool down, bool left, bool right, bool fire) {
    Controls controls;
    controls.inputUp = up ? 2 : 0;
    controls.inputDown = down ? 2 : 0;
    controls.inputLeft = left ? 2 : 0;
    controls.inputRight = right ? 2 : 0;
    controls.inputFire = fire ? 2 : 0;
    return controls;
}

// A fresh game with the ship moved to (x, y).
void shipAt(World& world, float x, float y) {
    // The reset goes first because it puts the ship in slot 0, and would undo a position set
    // earlier.
    resetWithSeed(world, 1);
    world.actors[0].x = x;
    world.actors[0].y = y;
}

}  // namespace

struct MoveCase {
    bool up, down, left, right;
    double dx, dy;
};

class ShipMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ShipMoveTest, MovesPointThreePerAxis) {
    const MoveCase& c = GetParam();
    World world;
    shipAt(world, 5.0f, -3.0f);
    // The frame runs on counter 11, which is no beat. It is a volley count (11 % 5 is 1), so it is
    // the released fire control that keeps bullets out.
    world.stageFrame = 10;  // no beat, no volley
    updatePlayerAndStage(world, held(c.up, c.down, c.left, c.right, false));
    EXPECT_NEAR(world.actors[0].x, 5.0 + c.dx, 1e-6);
    EXPECT_NEAR(world.actors[0].y, -3.0 + c.dy, 1e-6);
    EXPECT_EQ(world.actors[0].heading, 0.0f);
}

// Opposite controls cancel because both steps are applied, and a diagonal moves the full 0.3 on
// both axes, with no scaling to keep the speed equal.
INSTANTIATE_TEST_SUITE_P(Directions, ShipMoveTest,
                         ::testing::Values(MoveCase{true, false, false, false, 0.0, 0.3},
                                           MoveCase{false, true, false, false, 0.0, -0.3},
                                           MoveCase{false, false, true, false, -0.3, 0.0},
                                           MoveCase{false, false, false, true, 0.3, 0.0},
                                           MoveCase{true, false, false, true, 0.3, 0.3},
                                           MoveCase{true, true, false, false, 0.0, 0.0},
                                           MoveCase{false, false, true, true, 0.0, 0.0}));

TEST(ShipTest, StepIsADoubleSumRoundedToFloat) {
    World world;
    shipAt(world, 0.1f, 0.0f);
    world.stageFrame = 10;
    updatePlayerAndStage(world, held(false, false, false, true, false));
    // Adding 0.3f in float may round differently, so the sum is built in double here and compared
    // exactly.
    EXPECT_EQ(world.actors[0].x, static_cast<float>(static_cast<double>(0.1f) + 0.3));
}

TEST(ShipTest, HeldFireGivesFortyVolleysEveryTwoHundredFrames) {
    World world;
    shipAt(world, 0.0f, -20.0f);
    world.stageFrame = 0;
    const Controls fire = held(false, false, false, false, true);
    std::vector<int> volleyCounters;
    for (int frame = 0; frame < 400; ++frame) {
        const int before = liveBullets(world);
        updatePlayerAndStage(world, fire);
        if (liveBullets(world) != before) {
            EXPECT_EQ(liveBullets(world) - before, 4);
            volleyCounters.push_back(world.stageFrame);
        }
        // Empties the pool after every frame, so that 80 volleys of four cannot fill it and cut a
        // later volley short.
        for (Bullet& bullet : world.bullets) bullet.alive = 0;
    }
    ASSERT_EQ(volleyCounters.size(), 80u);
    for (size_t i = 0; i < volleyCounters.size(); ++i) {
        // Index 39 gives counter 196 and index 40 gives 1 again: the rhythm restarts cleanly
        // because 200 is a multiple of 5.
        EXPECT_EQ(volleyCounters[i], static_cast<int>(1 + 5 * (i % 40)));
    }
}

TEST(ShipTest, SingleFramePressFiresOnlyOnTheRhythm) {
    for (int counter = 0; counter < 10; ++counter) {
        World world;
        shipAt(world, 0.0f, 0.0f);
        // Starting at 0 or 5 fires, since the frame then runs on 1 or 6. Starting at 1 does not,
        // since it runs on 2.
        world.stageFrame = counter;  // advanced to counter + 1 before the fire test
        Controls press = held(false, false, false, false, false);
        press.inputFire = 1;
        updatePlayerAndStage(world, press);
        EXPECT_EQ(liveBullets(world), (counter + 1) % 5 == 1 ? 4 : 0) << counter;
    }
}

TEST(ShipTest, VolleyLeavesFromTheMovedPositionBeforeTheBox) {
    World world;
    shipAt(world, 19.9f, 0.0f);
    world.stageFrame = 5;
    updatePlayerAndStage(world, held(false, false, false, true, true));
    ASSERT_EQ(liveBullets(world), 4);
    // 19.9 + 0.3 is about 20.2, past the box edge at 20. The shots start around 20.2 while the
    // ship ends at 20, which shows that firing comes between the move and the clamp.
    const float moved = static_cast<float>(static_cast<double>(19.9f) + 0.3);
    const Bullet* b = world.bullets.data();
    EXPECT_EQ(b[0].x, moved - 1.0f);
    EXPECT_EQ(b[1].x, moved + 1.0f);
    EXPECT_EQ(b[2].x, moved);
    EXPECT_EQ(b[3].x, moved);
    EXPECT_EQ(b[0].heading, 0.0f);
    EXPECT_EQ(b[1].heading, 0.0f);
    // The slanted pair leaves from the ship's centre at 10 degrees to either side, while the
    // straight pair starts one unit left and right of it.
    EXPECT_EQ(b[2].heading, -0.17453289f);
    EXPECT_EQ(b[3].heading, 0.17453289f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b[i].kind, 2);
        EXPECT_EQ(b[i].team, kTeamPlayer);
        EXPECT_EQ(b[i].target, 0);
        EXPECT_EQ(b[i].y, 0.0f);
    }
    EXPECT_EQ(world.actors[0].x, 20.0f);
}

struct BoxCase {
    float x, y;
    Controls controls;
    float expectX, expectY;
};

class ShipBoxTest : public ::testing::TestWithParam<BoxCase> {};

// The last case starts outside the box with nothing held, so the clamp must act on position alone
// and not just on a move.
TEST_P(ShipBoxTest, StaysInsideTheBox) {
    const BoxCase& c = GetParam();
    World world;
    shipAt(world, c.x, c.y);
    world.stageFrame = 10;
    updatePlayerAndStage(world, c.controls);
    EXPECT_EQ(world.actors[0].x, c.expectX);
    EXPECT_EQ(world.actors[0].y, c.expectY);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ShipBoxTest,
    ::testing::Values(BoxCase{20.0f, 0.0f, held(false, false, false, true, false), 20.0f, 0.0f},
                      BoxCase{20.0f, 0.0f, held(false, false, false, false, false), 20.0f, 0.0f},
                      BoxCase{-20.0f, 0.0f, held(false, false, true, false, false), -20.0f, 0.0f},
                      BoxCase{0.0f, 28.0f, held(true, false, false, false, false), 0.0f, 28.0f},
                      BoxCase{0.0f, -28.0f, held(false, true, false, false, false), 0.0f, -28.0f},
                      BoxCase{25.0f, -31.0f, held(false, false, false, false, false), 20.0f,
                              -28.0f}));

TEST(ShipTest, VolleyTakesOnlyTheFreeBulletSlots) {
    World world;
    shipAt(world, 0.0f, 0.0f);
    // The fill leaves no free slot, so the two freed below are the only places a shot can go, and
    // the lower one is taken first.
    for (int i = 0; i < kBulletSlots; ++i) spawnBullet(world, 5, 5, 0, kOrb, 0, kTeamEnemy);
    world.bullets[100].alive = 0;
    world.bullets[300].alive = 0;
    world.stageFrame = 0;
    updatePlayerAndStage(world, held(false, false, false, false, true));
    EXPECT_EQ(liveBullets(world), kBulletSlots);
    EXPECT_EQ(world.bullets[100].x, -1.0f);  // the first shot of the fan
    EXPECT_EQ(world.bullets[300].x, 1.0f);   // the second; the slanted pair is dropped
}

TEST(ShipTest, DeadShipOnlyAdvancesTheCounter) {
    World world;
    shipAt(world, 3.0f, 4.0f);
    world.actors[0].hp = 0;
    // Two frames take the counter from 199 through 0 to 1, where a live ship holding fire would
    // shoot and the script would read an entry.
    world.stageFrame = 199;
    const uint32_t rng = world.random.state;
    updatePlayerAndStage(world, held(true, false, true, false, true));  // counter 0
    updatePlayerAndStage(world, held(true, false, true, false, true));  // counter 1: beat, volley
    EXPECT_EQ(world.stageFrame, 1);
    EXPECT_EQ(world.actors[0].x, 3.0f);
    EXPECT_EQ(world.actors[0].y, 4.0f);
    EXPECT_EQ(liveBullets(world), 0);
    EXPECT_EQ(world.scriptPos, 0);
    // An unchanged generator shows that no enemy was placed, as each placement costs two draws.
    EXPECT_EQ(world.random.state, rng);
}

TEST(ShipTest, CounterCyclesBelowTwoHundred) {
    World world;
    shipAt(world, 0.0f, 0.0f);
    world.stageFrame = 0;
    for (int frame = 1; frame <= 450; ++frame) {
        updatePlayerAndStage(world, Controls{});
        // Frame 200 must read 0, not 200, and the count then runs on through two more wraps
        // without drifting.
        ASSERT_EQ(world.stageFrame, frame % 200);
    }
}
