// Replaces the global allocation functions to count them: nothing may be allocated once the first
// frame has run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/simulation.h"
#include "world_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements below take memory from malloc, so free is the matching release; the compiler
// cannot see that through the inlined operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace testing_world;

TEST(AllocationTest, NothingIsAllocatedAfterTheFirstFrame) {
    static World world;  // the program's one world, not on the test's stack
    Controls controls;
    int maxEnemies = 0;
    int maxEnemyBullets = 0;
    long afterFirstFrame = 0;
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
            for (int type = 1; type <= 12; ++type) {
                spawnActor(world, static_cast<float>(type * 2 - 13), 30.0f, 3.1f, type, 1);
            }
        }
        simulateFrame(world, controls);
        if (frame == 1) afterFirstFrame = allocations.load();

        int enemies = 0;
        for (const Actor& actor : world.actors) enemies += actor.hp > 0 && actor.team != 0;
        int enemyBullets = 0;
        for (const Bullet& bullet : world.bullets) enemyBullets += bullet.alive > 0 && bullet.team;
        maxEnemies = std::max(maxEnemies, enemies);
        maxEnemyBullets = std::max(maxEnemyBullets, enemyBullets);
    }
    EXPECT_EQ(allocations.load(), afterFirstFrame);
    // The run exercised the paths that could allocate: enemies firing, hits and kills.
    EXPECT_GE(maxEnemies, 12);
    EXPECT_GT(maxEnemyBullets, 100);
    EXPECT_GT(world.score, 0);
}
