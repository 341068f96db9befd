/*
 * Plays the arrival table against stageFrame: a beat reads the entry at scriptPos, places the
 * enemy it names and moves on one. A hold entry suspends beats until one live actor is left; the
 * loop entry restarts the table and raises loopLevel, which brings extra enemies.
 */
#include "game/stage_script.h"

#include "game/heading.h"
#include "game/tables.h"

const std::array<int16_t, kStageScriptLength> stageScript{{
    0,  0,  7,  7, 0,  1, 1,  1, 1,  0,  7, 7,  7, 7,  0, 2, 2,  0, 3,  0,  // 0..19
    7,  7,  0,  0, 8,  0, 0,  0, 0,  0,  0, 0,  0, 7,  7, 0, 2,  2, 0,  3,  // 20..39
    0,  3,  0,  1, 1,  4, 0,  5, 5,  0,  1, 1,  0, 3,  7, 7, 0,  0, 9,  0,  // 40..59
    0,  0,  0,  0, 0,  0, 0,  3, 0,  3,  0, 4,  7, 7,  4, 7, 7,  0, 7,  6,  // 60..79
    7,  6,  7,  0, 2,  2, 0,  5, 5,  0,  0, 10, 0, 0,  0, 0, 0,  0, 0,  0,  // 80..99
    1,  1,  1,  1, 0,  3, 3,  0, 5,  5,  0, 6,  0, 4,  0, 4, 0,  3, 0,  3,  // 100..119
    0,  4,  0,  4, 7,  7, 7,  7, 0,  2,  2, 0,  0, 11, 0, 0, 0,  0, 0,  0,  // 120..139
    0,  0,  0,  0, 7,  7, 1,  1, 5,  5,  2, 2,  7, 7,  3, 7, 3,  7, 4,  1,  // 140..159
    4,  1,  6,  5, 6,  5, 7,  8, 7,  7,  5, 5,  9, 3,  3, 6, 10, 4, 4,  6,  // 160..179
    11, 3,  3,  3, 7,  7, 7,  7, 0,  0,  0, 0,  2, 2,  2, 2, 0,  0, 8,  0,  // 180..199
    9,  0,  10, 0, 11, 0, 0,  0, 0,  0,  0, 0,  0, 5,  5, 5, 5,  0, 0,  3,  // 200..219
    3,  0,  8,  0, 8,  0, 2,  2, 0,  0,  9, 0,  9, 0,  6, 6, 0,  0, 10, 0,  // 220..239
    10, 0,  4,  4, 0,  0, 11, 0, 11, 7,  7, 7,  7, 0,  0, 0, 0,  0, 0,  0,  // 240..259
    0,  7,  7,  1, 1,  5, 5,  0, 0,  12, 0, 7,  7, 7,  7, 7, 7,  7, 7,  7,  // 260..279
    7,  -1, -2,                                                             // 280..282
}};

void placeEnemy(World& world, int32_t type) {
    // Separate statements fix the draw order; inside the call's arguments it would be unspecified.
    const int32_t headingDraw = world.random.next();
    const int32_t xDraw = world.random.next();
    // Near 180 degrees the enemy flies down the field: a draw of 47 gives 47 % 20 + 170 = 177.
    const float heading = degrees(headingDraw % 20 + 170);
    const float x = static_cast<float>(xDraw % 30 - 15);
    spawnActor(world, x, kEntryY, heading, type, kTeamEnemy);
}

namespace {

int32_t liveActorCount(const World& world) {
    int32_t count = 0;
    for (const Actor& actor : world.actors) {
        if (actor.hp > 0) ++count;
    }
    return count;
}

}  // namespace

void stageStep(World& world) {
    if (world.scriptHold != 0) {
        // The ship alone on the field ends the hold; that frame is never a beat.
        if (liveActorCount(world) == 1) world.scriptHold = 0;
        return;
    }
    // stageFrame wraps at 200, so beats fall at 1, 81 and 161, the last gap being only 40 frames;
    // extra beats are 1 and 161.
    if (world.stageFrame % kBeatPeriod != 1) return;

    const int16_t entry = stageScript[world.scriptPos];
    if (entry > 0) placeEnemy(world, entry);
    const bool extraBeat = world.stageFrame % kExtraEnemyPeriod == 1;
    if (world.loopLevel == 1 && extraBeat) placeEnemy(world, kRunner);
    if (world.loopLevel == 2 && extraBeat) placeEnemy(world, kDasher);
    // The position still advances below, so the first beat after the hold reads the following
    // entry.
    if (entry == kScriptHold) world.scriptHold = 1;
    if (entry == kScriptLoop) {
        if (world.loopLevel != 2) world.loopLevel += 1;
        // The increment below turns -1 into 0, the table's first entry.
        world.scriptPos = -1;
    }
    world.scriptPos += 1;
}
