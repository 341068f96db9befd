#include "game/bullets.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "game/heading.h"
#include "game/particles.h"
#include "game/tables.h"

namespace {

float randomAngle(World& world) {
    return degrees(world.random.next() % 360);
}

// The preset at a place, at an angle.
Particle placed(Particle preset, float x, float y, float angle) {
    preset.x = x;
    preset.y = y;
    preset.angle = angle;
    return preset;
}

void placeSpark(World& world, float x, float y) {
    const float angle = randomAngle(world);
    spawnParticle(world, placed(kSpark, x, y, angle));
}

// The explosion, then the debris pieces, each piece drawing its direction, speed and angle.
void placeKillEffects(World& world, const Actor& actor) {
    const ActorType& type = actorTypes[actor.type];
    Particle explosion = placed(kExplosion, actor.x, actor.y, randomAngle(world));
    explosion.size = static_cast<float>(type.size);
    spawnParticle(world, explosion);
    const int32_t pieces = type.size / 2;
    for (int32_t i = 0; i < pieces; ++i) {
        const float direction = randomAngle(world);
        const int32_t speedDraw = world.random.next();
        const float angle = randomAngle(world);
        const double speed = (speedDraw % 5 + 3) / 10.0;
        const double a = direction;
        Particle piece = placed(kDebris, actor.x, actor.y, angle);
        piece.vx = static_cast<float>(-std::sin(a) * speed);
        piece.vy = static_cast<float>(std::cos(a) * speed);
        spawnParticle(world, piece);
    }
}

// After truncation a difference of ceil(hitRadius / 10) or more on one axis misses whatever the
// other axis gives; testing that first is cheap and keeps the conversions in range.
constexpr std::array<double, kActorTypeCount> kReach = [] {
    std::array<double, kActorTypeCount> reach{};
    for (int type = 0; type < kActorTypeCount; ++type) {
        reach[type] =
            static_cast<double>((static_cast<int64_t>(actorTypes[type].hitRadius) + 9) / 10);
    }
    return reach;
}();

// The distance is taken from differences truncated toward zero, then scaled by 10.
bool withinHitRadius(const Actor& actor, const Bullet& bullet) {
    const double reach = kReach[actor.type];
    const double dx = static_cast<double>(actor.x) - static_cast<double>(bullet.x);
    if (!(std::fabs(dx) < reach)) return false;
    const double dy = static_cast<double>(actor.y) - static_cast<double>(bullet.y);
    if (!(std::fabs(dy) < reach)) return false;
    const int64_t distance =
        std::abs(10 * static_cast<int64_t>(dx)) + std::abs(10 * static_cast<int64_t>(dy));
    return distance < actorTypes[actor.type].hitRadius;
}

// The actors a bullet can hit, in ascending slot order: those live when the bullet pass starts.
// During the pass actors only lose hit points, so a list taken at the start, read with the actors'
// current hp, gives the same hits as a scan of all 40 slots. A bullet of either team gets the list
// without its own.
struct Targets {
    int32_t slots[kActorSlots];
    int32_t count = 0;
};

struct TargetLists {
    Targets notTeam[2];  // for bullets of kTeamPlayer and kTeamEnemy
};

void collectTargets(const World& world, TargetLists& lists) {
    for (int32_t slot = 0; slot < kActorSlots; ++slot) {
        const Actor& actor = world.actors[slot];
        if (actor.hp <= 0) continue;
        for (int32_t team = 0; team < 2; ++team) {
            Targets& targets = lists.notTeam[team];
            if (actor.team != team) targets.slots[targets.count++] = slot;
        }
    }
}

// Tests one bullet against the actors; the lowest-numbered actor in range takes the hit.
void hitTest(World& world, Bullet& bullet, const Targets& targets) {
    for (int32_t i = 0; i < targets.count; ++i) {
        Actor& actor = world.actors[targets.slots[i]];
        if (actor.hp <= 0 || actor.team == bullet.team) continue;
        if (!withinHitRadius(actor, bullet)) continue;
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

void fly(Bullet& bullet, FlightStep& step) {
    const uint32_t headingBits = std::bit_cast<uint32_t>(bullet.heading);
    const int32_t kindTag = bullet.kind + 1;
    if (step.kindTag != kindTag || step.headingBits != headingBits) {
        const double h = bullet.heading;
        const int32_t speed = bulletKinds[bullet.kind].speed;
        step = FlightStep{headingBits, kindTag, std::sin(h) * speed / 100.0,
                          std::cos(h) * speed / 100.0};
    }
    bullet.x = static_cast<float>(static_cast<double>(bullet.x) - step.dx);
    bullet.y = static_cast<float>(static_cast<double>(bullet.y) + step.dy);
}

bool outsideField(const Bullet& bullet) {
    return bullet.x > kBulletField || bullet.x < -kBulletField || bullet.y > kBulletField ||
           bullet.y < -kBulletField;
}

}  // namespace

void updateBullets(World& world) {
    TargetLists lists;
    collectTargets(world, lists);
    for (int32_t slot = 0; slot < kBulletSlots; ++slot) {
        Bullet& bullet = world.bullets[slot];
        if (bullet.alive <= 0) continue;
        hitTest(world, bullet, lists.notTeam[bullet.team]);
        // A bullet that hit still takes its flight step; its slot is already free.
        fly(bullet, world.flightSteps[slot]);
        if (outsideField(bullet)) bullet.alive = 0;
    }
}
