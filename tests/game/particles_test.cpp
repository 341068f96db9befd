/*
 * Follows single particles through updateParticles to pin one step: position, angle and size grow
 * by their rates, alpha moves by a signed step with a floor at zero, and life counts down by one.
 * A slot is free once life is 0, and its old values then stay in place. Each test starts from a
 * cleared world, so the spawned particle is found in slot 0.
 */
#include "game/particles.h"

#include <gtest/gtest.h>

#include "world_fixture.h"

using namespace gametest;

namespace {

Particle spark() {
    return Particle{.x = 1.0f,
                    .y = 2.0f,
                    .angle = 0.5f,
                    .alpha = 255,
                    .size = 1.0f,
                    .vx = 0.25f,
                    .vy = -0.5f,
                    .spin = 0.125f,
                    .alphaStep = -13,
                    .sizeStep = 0.2f,
                    .cell = 8,
                    .life = 20};
}

}  // namespace

TEST(ParticleTest, SparkFadesAndGrowsOverItsLife) {
    World world;
    clearWorld(world);
    spawnParticle(world, spark());
    // A reference into the pool, so each update shows through it without reading the slot again.
    const Particle& p = world.particles[0];
    for (int update = 1; update <= 19; ++update) {
        updateParticles(world);
        ASSERT_EQ(p.life, 20 - update);
        EXPECT_EQ(static_cast<int>(p.alpha), 255 - 13 * update);
        EXPECT_NEAR(p.size, 1.0 + 0.2 * update, 1e-5);
        EXPECT_NEAR(p.x, 1.0 + 0.25 * update, 1e-5);
        EXPECT_NEAR(p.y, 2.0 - 0.5 * update, 1e-5);
        EXPECT_NEAR(p.angle, 0.5 + 0.125 * update, 1e-5);
    }
    // 19 steps of -13 take 255 down to 8, so the next step would reach -5 and has to be floored
    // instead of wrapping round to 251 in a byte.
    EXPECT_EQ(static_cast<int>(p.alpha), 8);
    updateParticles(world);  // the last update floors alpha and frees the slot
    EXPECT_EQ(static_cast<int>(p.alpha), 0);
    EXPECT_EQ(p.life, 0);
    EXPECT_EQ(p.cell, 8);
}

TEST(ParticleTest, AlphaFloorsAtZero) {
    struct Case {
        uint8_t alpha;
        int8_t step;
        int expected;
    };
    // 14 - 13 = 1 is the smallest result above the floor, 13 - 13 lands on it exactly, and -128 is
    // the lowest step an int8_t can hold.
    for (const Case& c : {Case{8, -13, 0}, Case{0, -13, 0}, Case{13, -13, 0}, Case{14, -13, 1},
                          Case{3, -9, 0}, Case{255, -128, 127}}) {
        World world;
        clearWorld(world);
        Particle p = spark();
        p.alpha = c.alpha;
        p.alphaStep = c.step;
        spawnParticle(world, p);
        updateParticles(world);
        EXPECT_EQ(static_cast<int>(world.particles[0].alpha), c.expected)
            << int{c.alpha} << " " << int{c.step};
    }
}

TEST(ParticleTest, ArithmeticIsFloat32) {
    World world;
    clearWorld(world);
    Particle p = spark();
    p.x = 0.1f;
    p.vx = 0.2f;
    p.size = 3.0f;
    p.sizeStep = 0.3f;
    spawnParticle(world, p);
    updateParticles(world);
    // Compared exactly: a sum kept in double or a rate of another precision could differ in the
    // last bit and still pass a tolerance check.
    EXPECT_EQ(world.particles[0].x, 0.1f + 0.2f);
    EXPECT_EQ(world.particles[0].size, 3.0f + 0.3f);
}

TEST(ParticleTest, LastLifeUpdatesOnceThenFrees) {
    World world;
    clearWorld(world);
    Particle p = spark();
    p.life = 1;
    spawnParticle(world, p);
    updateParticles(world);
    EXPECT_EQ(world.particles[0].life, 0);
    EXPECT_EQ(world.particles[0].x, 1.25f);
    updateParticles(world);  // free: untouched
    EXPECT_EQ(world.particles[0].x, 1.25f);
    EXPECT_EQ(static_cast<int>(world.particles[0].alpha), 242);
}

TEST(ParticleTest, DriftsOutsideTheFieldUntilItsLifeEnds) {
    World world;
    clearWorld(world);
    Particle p = spark();
    p.x = 100.0f;
    p.y = -100.0f;
    spawnParticle(world, p);
    // 19 updates carry it to (104.75, -109.5) with one life left, so distance alone does not free
    // a slot.
    for (int i = 0; i < 19; ++i) updateParticles(world);
    EXPECT_EQ(world.particles[0].life, 1);
}
