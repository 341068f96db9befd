#include "game/bullets.h"

#include <cmath>
#include <cstdlib>

#include "game/heading.h"
#include "game/tables.h"

namespace {

constexpr uint8_t kOpaque = 255;
constexpr int32_t kEffectCell = 8;

// Beyond this on either axis no hit radius of the table is reached; the guard also keeps the
// truncation to an integer in range.
constexpr double kFarApart = 1.0e6;

float randomAngle(World& world) {
    return degrees(world.random.next() % 360);
}

void placeSpark(World& world, float x, float y) {
    const float angle = randomAngle(world);
    spawnParticle(world, Particle{.x = x,
                                  .y = y,
                                  .angle = angle,
                                  .alpha = kOpaque,
                                  .size = 1.0f,
                                  .vx = 0.0f,
                                  .vy = 0.0f,
                                  .spin = 0.0f,
                                  .alphaStep = -13,
                                  .sizeStep = 0.2f,
                                  .cell = kEffectCell,
                                  .life = 20});
}

void placeKillEffects(World& world, const Actor& actor) {
    const ActorType& type = actorTypes[actor.type];
    const float explosionAngle = randomAngle(world);
    spawnParticle(world, Particle{.x = actor.x,
                                  .y = actor.y,
                                  .angle = explosionAngle,
                                  .alpha = kOpaque,
                                  .size = static_cast<float>(type.size),
                                  .vx = 0.0f,
                                  .vy = 0.0f,
                                  .spin = 0.0f,
                                  .alphaStep = -9,
                                  .sizeStep = 0.3f,
                                  .cell = kEffectCell,
                                  .life = 30});
    const int32_t pieces = type.size / 2;
    for (int32_t i = 0; i < pieces; ++i) {
        const float direction = randomAngle(world);
        const int32_t speedDraw = world.random.next();
        const float angle = randomAngle(world);
        const double speed = (speedDraw % 5 + 3) / 10.0;
        const double a = direction;
        spawnParticle(world, Particle{.x = actor.x,
                                      .y = actor.y,
                                      .angle = angle,
                                      .alpha = kOpaque,
                                      .size = 3.0f,
                                      .vx = static_cast<float>(-std::sin(a) * speed),
                                      .vy = static_cast<float>(std::cos(a) * speed),
                                      .spin = 0.0f,
                                      .alphaStep = -13,
                                      .sizeStep = 0.0f,
                                      .cell = kEffectCell,
                                      .life = 20});
    }
}

// The distance is taken from differences truncated toward zero, then scaled by 10.
bool withinHitRadius(const Actor& actor, const Bullet& bullet, int32_t hitRadius) {
    const double dx = static_cast<double>(actor.x) - static_cast<double>(bullet.x);
    const double dy = static_cast<double>(actor.y) - static_cast<double>(bullet.y);
    if (!(std::fabs(dx) < kFarApart) || !(std::fabs(dy) < kFarApart)) return false;
    const int32_t distance =
        std::abs(10 * static_cast<int32_t>(dx)) + std::abs(10 * static_cast<int32_t>(dy));
    return distance < hitRadius;
}

// Tests one bullet against the actors; the lowest-numbered actor in range takes the hit.
void hitTest(World& world, Bullet& bullet) {
    for (Actor& actor : world.actors) {
        if (actor.hp <= 0 || actor.team == bullet.team) continue;
        if (!withinHitRadius(actor, bullet, actorTypes[actor.type].hitRadius)) continue;
        actor.hp -= 1;
        bullet.alive = 0;
        placeSpark(world, bullet.x, bullet.y);
        if (actor.hp <= 0) {
            placeKillEffects(world, actor);
            world.score += actorTypes[actor.type].scoreValue;
        }
        return;
    }
}

void fly(Bullet& bullet) {
    const double h = bullet.heading;
    const int32_t speed = bulletKinds[bullet.kind].speed;
    bullet.x = static_cast<float>(static_cast<double>(bullet.x) - std::sin(h) * speed / 100.0);
    bullet.y = static_cast<float>(static_cast<double>(bullet.y) + std::cos(h) * speed / 100.0);
}

bool outsideField(const Bullet& bullet) {
    return bullet.x > kBulletField || bullet.x < -kBulletField || bullet.y > kBulletField ||
           bullet.y < -kBulletField;
}

}  // namespace

void updateBullets(World& world) {
    for (Bullet& bullet : world.bullets) {
        if (bullet.alive <= 0) continue;
        hitTest(world, bullet);
        // A bullet that hit still takes its flight step; its slot is already free.
        fly(bullet);
        if (outsideField(bullet)) bullet.alive = 0;
    }
}
