// Nothing may be allocated once the first frame has run.
#include <gtest/gtest.h>

#include "game/simulation.h"
#include "tests/support/allocation_counter.h"
#include "game/tables.h"
#include "world_fixture.h"

using namespace gametest;

TEST(AllocationTest, NothingIsAllocatedAfterTheFirstFrame) {
    static World world;  // the program's one world, not on the test's stack
    Controls controls;
    int maxEnemies = 0;
    int maxEnemyBullets = 0;
    uint64_t afterFirstFrame = 0;
    for (int frame = 1; frame <= 6000; ++frame) {
        if (world.resetRequested != 0) resetWithSeed(world, 2468);
        ControlsDown keys;
        keys.fire = true;
        keys.up = frame % 400 < 100;
        keys.down = frame % 400 >= 200 && frame % 400 < 300;
        keys.left = frame % 300 < 150;
        keys.right = !keys.left;
        keyboardPass(controls, keys);
        // Every enemy type at once in mid-run, whatever the script has placed by then.
        if (frame % 1000 == 500) {
            for (int type = kDrifter; type <= kFlagship; ++type) {
                spawnActor(world, static_cast<float>(type * 2 - 13), 30.0f, 3.1f, type, kTeamEnemy);
            }
        }
        simulateFrame(world, controls);
        if (frame == 1) afterFirstFrame = testsupport::allocationsSoFar();

        int enemies = 0;
        for (const Actor& actor : world.actors) enemies += actor.hp > 0 && actor.team != 0;
        int enemyBullets = 0;
        for (const Bullet& bullet : world.bullets) enemyBullets += bullet.alive > 0 && bullet.team;
        maxEnemies = std::max(maxEnemies, enemies);
        maxEnemyBullets = std::max(maxEnemyBullets, enemyBullets);
    }
    EXPECT_EQ(testsupport::allocationsSoFar(), afterFirstFrame);
    // The run exercised the paths that could allocate: enemies firing, hits and kills.
    EXPECT_GE(maxEnemies, 12);
    EXPECT_GT(maxEnemyBullets, 100);
    EXPECT_GT(world.score, 0);
}
