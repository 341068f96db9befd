#include "game/enemies.h"

#include <cmath>

#include "game/heading.h"

namespace {

// One enemy's update: the actor, its slot and its age at the start of the frame (age_), which times
// every pattern, and the ways it fires with its own target and team.
class EnemyUpdate {
  public:
    EnemyUpdate(World& world, Actor& self, int32_t slot)
        : world_(world), self_(self), slot_(slot), age_(self.age) {}

    void run();

  private:
    int32_t draw(int32_t n) { return world_.random.below(n); }

    void fire(float x, float y, float heading, int32_t kind) {
        spawnBullet(world_, x, y, heading, kind, self_.target, self_.team);
    }
    void fireHere(float heading, int32_t kind) { fire(self_.x, self_.y, heading, kind); }

    // A bullet starting r / 10 units a quarter turn counter-clockwise from the own heading.
    void fireSideways(int32_t r, float heading, int32_t kind) {
        const double q = static_cast<double>(self_.heading + kQuarterTurn);
        const float x = static_cast<float>(static_cast<double>(self_.x) - std::sin(q) * r / 10.0);
        const float y = static_cast<float>(static_cast<double>(self_.y) + std::cos(q) * r / 10.0);
        fire(x, y, heading, kind);
    }

    // The own heading plus whole degrees, as a float32 sum.
    float aimed(int32_t degreesOff) const { return self_.heading + degrees(degreesOff); }

    void move(double speed) {
        const double h = self_.heading;
        self_.x = static_cast<float>(static_cast<double>(self_.x) - std::sin(h) * speed);
        self_.y = static_cast<float>(static_cast<double>(self_.y) + std::cos(h) * speed);
    }

    void turnBy(double step) {
        self_.heading = static_cast<float>(static_cast<double>(self_.heading) + step);
    }

    void steer(double step) {
        const Actor& target = world_.actors[self_.target];
        const bool positive =
            shouldTurnPositive(target.x, target.y, self_.x, self_.y, self_.heading);
        turnBy(positive ? step : -step);
    }

    // A line: the four pellets along one heading, slowest first; their speeds draw them apart.
    void fireLine(float heading) {
        for (int32_t kind = kPelletSlowest; kind <= kPelletFastest; ++kind) fireHere(heading, kind);
    }

    // Bullets on the own heading plus each offset (whole degrees) from one spread draw.
    template <int N>
    void fireFan(int32_t r, const int32_t (&offsets)[N], int32_t kind) {
        for (int32_t offset : offsets) fireHere(aimed(r + offset), kind);
    }

    // count bullets at absolute headings base, base + step, ... degrees.
    void fireRing(int32_t base, int32_t step, int32_t count, int32_t kind) {
        for (int32_t j = 0; j < count; ++j) fireHere(degrees(base + step * j), kind);
    }

    void drifter();
    void arcer();
    void scatterer();
    void liner();
    void dasher();
    void stalker();
    void runner();
    void barrager();
    void ringer();
    void sprayer();
    void tracker();
    void flagship();

    World& world_;
    Actor& self_;
    const int32_t slot_;
    const int32_t age_;
};

void EnemyUpdate::run() {
    switch (self_.type) {
        case kDrifter:
            drifter();
            break;
        case kArcer:
            arcer();
            break;
        case kScatterer:
            scatterer();
            break;
        case kLiner:
            liner();
            break;
        case kDasher:
            dasher();
            break;
        case kStalker:
            stalker();
            break;
        case kRunner:
            runner();
            break;
        case kBarrager:
            barrager();
            break;
        case kRinger:
            ringer();
            break;
        case kSprayer:
            sprayer();
            break;
        case kTracker:
            tracker();
            break;
        case kFlagship:
            flagship();
            break;
        default:
            break;  // the ship, and anything unknown, has no behaviour
    }
}

// Every pattern below fires from the actor's position after this frame's move and, where it aims,
// relative to its heading after this frame's turn.

void EnemyUpdate::drifter() {
    move(kEnemySpeed[kDrifter]);
    // An aimed orb every 30 frames.
    if (age_ % 30 == 1) {
        const int32_t r = draw(100) - 50;
        fireHere(aimed(r), kOrb);
    }
}

void EnemyUpdate::arcer() {
    move(kEnemySpeed[kArcer]);
    // The arc's sense follows the parity of the slot the actor was placed in.
    const double sense = slot_ % 2 == 0 ? 1.0 : -1.0;
    turnBy(sense * kArcTurn);
    // A burst of three aimed needles at the start of every 60 frames.
    if (age_ % 60 < 15 && age_ % 5 == 1) {
        const int32_t r = draw(80) - 40;
        fireHere(aimed(r), kNeedle);
    }
}

void EnemyUpdate::scatterer() {
    move(kEnemySpeed[kScatterer]);
    // A scatter of five pellets every 80 frames.
    if (age_ % 80 == 1) {
        for (int i = 0; i < 5; ++i) {
            const int32_t d = draw(360);
            fireHere(degrees(d), kPelletSlow);
        }
    }
    // A three-way fan of orbs every 60 frames.
    if (age_ % 60 == 1) {
        const int32_t r = draw(81) - 40;
        fireFan(r, {0, 20, -20}, kOrb);
    }
}

void EnemyUpdate::liner() {
    move(kEnemySpeed[kLiner]);
    // An aimed line every 70 frames.
    if (age_ % 70 == 1) {
        const int32_t r = draw(81) - 40;
        fireLine(aimed(r));
    }
    // A random pair of needles every 30 frames.
    if (age_ % 30 == 1) {
        for (int i = 0; i < 2; ++i) {
            const int32_t d = draw(360);
            fireHere(degrees(d), kNeedle);
        }
    }
}

void EnemyUpdate::dasher() {
    move(kEnemySpeed[kDasher]);
    // A scatter of three pellets every 60 frames.
    if (age_ % 60 == 1) {
        for (int i = 0; i < 3; ++i) {
            const int32_t d = draw(360);
            fireHere(degrees(d), kPelletSlow);
        }
    }
}

void EnemyUpdate::stalker() {
    // A 300-frame cycle: fire standing, advance, then stand and face the target.
    const int32_t p = age_ % 300;
    if (p >= 31 && p <= 199) move(kEnemySpeed[kStalker]);
    if (p >= 201 && p <= 299) steer(kFastSteer);
    // The burst: a pellet of a random speed on every odd age of the first 30 frames, started
    // beside the actor.
    if (p < 30 && age_ % 2 == 1) {
        const int32_t r = draw(41) - 20;
        const int32_t k = draw(kPelletKindCount);
        fireSideways(r, self_.heading, kPelletSlowest + k);
    }
}

void EnemyUpdate::runner() {
    move(kEnemySpeed[kRunner]);
    // One random pellet every 50 frames.
    if (age_ % 50 == 1) {
        const int32_t d = draw(360);
        fireHere(degrees(d), kPelletSlow);
    }
}

void EnemyUpdate::barrager() {
    move(kEnemySpeed[kBarrager]);
    // Three random lines every 40 frames, each line's heading drawn just before it.
    if (age_ % 40 == 1) {
        for (int group = 0; group < 3; ++group) {
            const int32_t d = draw(360);
            fireLine(degrees(d));
        }
    }
    // A five-way fan of orbs every 60 frames.
    if (age_ % 60 == 1) {
        const int32_t r = draw(101) - 50;
        fireFan(r, {0, 15, -15, 30, -30}, kOrb);
    }
}

void EnemyUpdate::ringer() {
    move(kEnemySpeed[kRinger]);
    // The stream: a random pellet of a random speed every 5 frames.
    if (age_ % 5 == 1) {
        const int32_t k = draw(kPelletKindCount);
        const int32_t d = draw(360);
        fireHere(degrees(d), kPelletSlowest + k);
    }
    // A ring of nine needles every 60 frames.
    if (age_ % 60 == 1) {
        const int32_t b = draw(40);
        fireRing(b, 40, 9, kNeedle);
    }
}

void EnemyUpdate::sprayer() {
    move(kEnemySpeed[kSprayer]);
    // The spray: aimed orbs on the odd ages of the first 21 frames of every 60.
    if (age_ % 60 <= 20 && age_ % 2 == 1) {
        const int32_t r = draw(120) - 60;
        fireHere(aimed(r), kOrb);
    }
    // Two rings of ten every 80 frames, the slow one first and the faster nine frames later.
    if (age_ % 80 == 1) {
        const int32_t b = draw(36);
        fireRing(b, 36, 10, kPelletSlowest);
    }
    if (age_ % 80 == 10) {
        const int32_t b = draw(36);
        fireRing(b, 36, 10, kPelletFast);
    }
}

void EnemyUpdate::tracker() {
    move(kEnemySpeed[kTracker]);
    steer(kSlowSteer);
    // The spray: aimed needles on the odd ages of the first 71 frames of every 150.
    if (age_ % 150 <= 70 && age_ % 2 == 1) {
        const int32_t r = draw(120) - 60;
        fireHere(aimed(r), kNeedle);
    }
    // The sideways stream: aimed orbs started beside the actor, every third frame of the first 50
    // of every 250.
    if (age_ % 250 < 50 && age_ % 3 == 1) {
        const int32_t r = draw(61) - 30;
        const int32_t s = draw(31) - 15;
        fireSideways(r, aimed(s), kOrb);
    }
    // One random pellet every 15 frames.
    if (age_ % 15 == 1) {
        const int32_t d = draw(360);
        fireHere(degrees(d), kPelletSlowest);
    }
}

void EnemyUpdate::flagship() {
    move(kEnemySpeed[kFlagship]);
    steer(kSlowSteer);
    // The spray: an aimed pellet of a random speed on each of the first 61 frames of every 240,
    // from its very first update on.
    if (age_ % 240 <= 60) {
        const int32_t k = draw(kPelletKindCount);
        const int32_t r = draw(120) - 60;
        fireHere(aimed(r), kPelletSlowest + k);
    }
    // The sideways stream: aimed needles started beside the actor, every third frame of the first
    // 50 of every 200.
    if (age_ % 200 < 50 && age_ % 3 == 1) {
        const int32_t r = draw(61) - 30;
        const int32_t s = draw(31) - 15;
        fireSideways(r, aimed(s), kNeedle);
    }
    // A random line every 20 frames.
    if (age_ % 20 == 1) {
        const int32_t d = draw(360);
        fireLine(degrees(d));
    }
    // A five-way fan of orbs every 50 frames.
    if (age_ % 50 == 1) {
        const int32_t r = draw(81) - 40;
        fireFan(r, {0, 20, -20, 40, -40}, kOrb);
    }
}

bool outsideField(const Actor& actor) {
    return actor.x > kFieldX || actor.x < -kFieldX || actor.y > kFieldY || actor.y < -kFieldY;
}

}  // namespace

void updateActors(World& world) {
    for (int32_t slot = 0; slot < kActorSlots; ++slot) {
        Actor& actor = world.actors[slot];
        if (actor.hp <= 0) continue;
        EnemyUpdate(world, actor, slot).run();
        actor.age += 1;
        // Leaving the field frees the slot with no explosion and no score.
        if (outsideField(actor)) actor.hp = 0;
    }
}
