/*
 * Checks how the stage script turns the frame counter into enemies. On counters 1, 81 and 161
 * stageStep reads the entry at scriptPos, moves on, and may place an enemy through placeEnemy,
 * with an extra one on later passes. Near the end a hold entry stops reading until the ship is the
 * last live actor, and a marker then raises loopLevel and returns to entry 0. Most tests set the
 * counter by hand and call stageStep directly, while others run whole frames to check the timing
 * in play.
 */
#include "game/stage_script.h"

#include <gtest/gtest.h>

#include "game/heading.h"
#include "game/input.h"
#include "game/player.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

namespace {

// Runs frames from program start with nothing held and lists each enemy in the frame it entered.
struct Arrival {
    int frame;
    int type;
};

std::vector<Arrival> arrivals(World& world, int frames) {
    std::vector<Arrival> seen;
    Controls nothing;
    for (int frame = 1; frame <= frames; ++frame) {
        if (world.resetRequested != 0) resetWithSeed(world, 5);
        simulateFrame(world, nothing);
        for (int slot = 1; slot < kActorSlots; ++slot) {
            const Actor& actor = world.actors[slot];
            // An enemy still has age 0 at the end of the frame it enters and has aged by the next,
            // so each is listed once. Slot 0 is skipped because it holds the ship.
            if (actor.hp > 0 && actor.age == 0) seen.push_back({frame, actor.type});
        }
    }
    return seen;
}

}  // namespace

TEST(StageScriptTest, FirstEnemiesEnterOnFrames161And201) {
    World world;
    const std::vector<Arrival> seen = arrivals(world, 361);
    ASSERT_GE(seen.size(), 3u);
    // Beats fall on frames 1, 81, 161, 201, 281 and 361: gaps of 80, 80 and 40 as the counter
    // wraps at 200. Entries 0 and 1 bring nobody, so entry 2 on frame 161 is the first to show.
    EXPECT_EQ(seen[0].frame, 161);
    EXPECT_EQ(seen[0].type, 7);
    EXPECT_EQ(seen[1].frame, 201);
    EXPECT_EQ(seen[1].type, 7);
    EXPECT_EQ(seen[2].frame, 361);  // the beat of frame 281 reads a rest; entry 5 is a drifter
    EXPECT_EQ(seen[2].type, 1);
}

TEST(StageScriptTest, BeatsFallOnCounters1_81_161) {
    World world;
    clearWorld(world);
    world.actors[0].hp = 3;  // the ship, for the hold count
    int beats = 0;
    for (int counter = 0; counter < 200; ++counter) {
        world.stageFrame = counter;
        const int before = world.scriptPos;
        stageStep(world);
        // Watches the position rather than the actors, because a rest entry is a beat that places
        // nothing.
        if (world.scriptPos != before) {
            ++beats;
            EXPECT_TRUE(counter == 1 || counter == 81 || counter == 161) << counter;
        }
    }
    EXPECT_EQ(beats, 3);
}

TEST(StageScriptTest, PlacedEnemyDrawsHeadingThenX) {
    World world;
    clearWorld(world, 2024);
    // The copy makes the same draws ahead of placeEnemy. Swapping the two draws inside it would
    // give other values and change every later enemy of a seeded game.
    Random copy = world.random;
    const int32_t headingDraw = copy.next();
    const int32_t xDraw = copy.next();
    placeEnemy(world, 3);
    const Actor& enemy = world.actors[0];
    EXPECT_EQ(enemy.type, 3);
    EXPECT_EQ(enemy.team, kTeamEnemy);
    EXPECT_EQ(enemy.y, 35.0f);
    // A heading draw of 41 gives 41 % 20 + 170 = 171 degrees, and an x draw of 18467 gives 18467 %
    // 30 - 15 = 2.
    EXPECT_EQ(enemy.heading, static_cast<float>(headingDraw % 20 + 170) * 0.017453289f);
    EXPECT_EQ(enemy.x, static_cast<float>(xDraw % 30 - 15));
    EXPECT_EQ(world.random.state, copy.state);
}

TEST(StageScriptTest, PlacedEnemiesStayInTheirRanges) {
    World world;
    clearWorld(world, 77);
    bool sawLowX = false;
    bool sawHighX = false;
    for (int i = 0; i < 2000; ++i) {
        // Frees slot 0 so that the next enemy lands there again and the pool never fills.
        world.actors[0].hp = 0;
        placeEnemy(world, 1);
        const Actor& enemy = world.actors[0];
        ASSERT_GE(enemy.x, -15.0f);
        ASSERT_LE(enemy.x, 14.0f);
        ASSERT_EQ(enemy.x, static_cast<float>(static_cast<int>(enemy.x)));
        ASSERT_GE(enemy.heading, degrees(170));
        ASSERT_LE(enemy.heading, degrees(189));
        sawLowX = sawLowX || enemy.x == -15.0f;
        sawHighX = sawHighX || enemy.x == 14.0f;
    }
    // Without this, a range narrower than -15 to 14 would pass the bounds above.
    EXPECT_TRUE(sawLowX && sawHighX);
}

TEST(StageScriptTest, FullActorPoolLosesTheEnemyButAdvances) {
    World world;
    clearWorld(world);
    for (int i = 0; i < kActorSlots; ++i) spawnActor(world, 0, 0, 0, kDrifter, kTeamEnemy);
    world.scriptPos = 2;  // a runner's entry
    world.stageFrame = 1;
    const uint32_t before = world.random.state;
    stageStep(world);
    EXPECT_EQ(world.scriptPos, 3);
    // Heading and x are drawn even when no slot is free, so a full pool does not shift the random
    // sequence.
    EXPECT_EQ(drawsBetween(before, world.random.state), 2);
    for (const Actor& actor : world.actors) EXPECT_EQ(actor.type, 1);
}

namespace {

struct ExtraCase {
    int loopLevel;
    int counter;
    int entryPos;  // the entry read on this beat
    // The types expected in slots 1 and 2, where 0 means the slot stays empty. After a rest the
    // extra enemy moves up into slot 1.
    int placedTypes[2];
};

}  // namespace

class StageExtraEnemyTest : public ::testing::TestWithParam<ExtraCase> {};

// Extras come on counters 1 and 161 but not 81, and from level 1 on: type 7 at level 1, type 5 at
// level 2. They also join the hold and the loop marker. The marker read at level 1 still brings
// type 7, so the extra goes by the level before the marker raises it.
TEST_P(StageExtraEnemyTest, BeatPlacesEntryAndExtra) {
    const ExtraCase& c = GetParam();
    World world;
    clearWorld(world);
    world.actors[0].hp = 3;
    world.loopLevel = c.loopLevel;
    world.scriptPos = c.entryPos;
    world.stageFrame = c.counter;
    stageStep(world);
    for (int i = 0; i < 2; ++i) {
        const Actor& actor = world.actors[1 + i];
        if (c.placedTypes[i] == 0) {
            EXPECT_LE(actor.hp, 0) << "slot " << 1 + i;
        } else {
            EXPECT_GT(actor.hp, 0) << "slot " << 1 + i;
            EXPECT_EQ(actor.type, c.placedTypes[i]) << "slot " << 1 + i;
        }
    }
}

// Entry 2 is a runner, entry 0 a rest, 281 the hold and 282 the loop marker.
INSTANTIATE_TEST_SUITE_P(Passes, StageExtraEnemyTest,
                         ::testing::Values(ExtraCase{0, 1, 2, {7, 0}}, ExtraCase{0, 161, 0, {0, 0}},
                                           ExtraCase{1, 1, 2, {7, 7}}, ExtraCase{1, 161, 0, {7, 0}},
                                           ExtraCase{1, 81, 0, {0, 0}}, ExtraCase{1, 81, 2, {7, 0}},
                                           ExtraCase{1, 1, 281, {7, 0}},
                                           ExtraCase{1, 161, 282, {7, 0}},
                                           ExtraCase{2, 1, 2, {7, 5}}, ExtraCase{2, 161, 0, {5, 0}},
                                           ExtraCase{2, 81, 0, {0, 0}}));

TEST(StageScriptTest, HoldWaitsForAnEmptyFieldThenLoops) {
    World world;
    clearWorld(world);
    world.actors[0].hp = 3;
    world.scriptPos = 281;
    world.stageFrame = 81;
    stageStep(world);
    EXPECT_EQ(world.scriptHold, 1);
    EXPECT_EQ(world.scriptPos, 282);

    const int enemy = spawnActor(world, 0, 10, 0, kDrifter, kTeamEnemy);
    // Four beat counters pass with an enemy alive, and none of them may read the marker waiting at
    // 282.
    for (int counter : {1, 81, 161, 1}) {
        world.stageFrame = counter;
        stageStep(world);
        EXPECT_EQ(world.scriptHold, 1);
        EXPECT_EQ(world.scriptPos, 282);
    }
    // The frame that ends the hold is not a beat even on counter 1.
    world.actors[enemy].hp = 0;
    world.stageFrame = 1;
    stageStep(world);
    EXPECT_EQ(world.scriptHold, 0);
    EXPECT_EQ(world.scriptPos, 282);
    EXPECT_EQ(world.loopLevel, 0);

    // The next beat reads the marker: level 0 becomes 1 and the position returns to 0, with only
    // the ship alive.
    world.stageFrame = 81;
    stageStep(world);
    EXPECT_EQ(world.loopLevel, 1);
    EXPECT_EQ(world.scriptPos, 0);
    EXPECT_EQ(liveActors(world), 1);
}

TEST(StageScriptTest, LoopLevelStopsAtTwo) {
    World world;
    clearWorld(world);
    world.actors[0].hp = 3;
    // The marker keeps rewinding the script after the level has reached its cap of 2.
    for (int expected : {1, 2, 2, 2}) {
        world.scriptPos = 282;
        world.stageFrame = 81;
        stageStep(world);
        EXPECT_EQ(world.loopLevel, expected);
        EXPECT_EQ(world.scriptPos, 0);
    }
}

TEST(StageScriptTest, DeadShipDuringHoldFreezesTheScript) {
    World world;
    resetWithSeed(world, 3);
    world.scriptPos = 282;
    world.scriptHold = 1;
    world.actors[0].hp = 0;
    Controls nothing;
    // 400 frames cover six beats. With the ship dead, only the counter advances, so even an empty
    // field does not end the hold.
    for (int frame = 0; frame < 400; ++frame) updatePlayerAndStage(world, nothing);
    EXPECT_EQ(world.scriptHold, 1);
    EXPECT_EQ(world.scriptPos, 282);
    EXPECT_EQ(liveActors(world), 0);
}
