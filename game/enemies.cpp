#include "game/enemies.h"

#include <cmath>

#include "game/heading.h"

namespace {

// One enemy's update: its position, heading and age (a) as the rules read them, and a way to fire
// with its target and team.
class EnemyTurn {
  public:
    EnemyTurn(World& world, Actor& self, int32_t slot)
        : world_(world), self_(self), slot_(slot), a_(self.age) {}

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

    // Four bullets of kinds 3 to 6 along one heading; their speeds draw them into a short line.
    void fireLine(float heading) {
        for (int32_t kind = 3; kind <= 6; ++kind) fireHere(heading, kind);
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

    void type1();
    void type2();
    void type3();
    void type4();
    void type5();
    void type6();
    void type7();
    void type8();
    void type9();
    void type10();
    void type11();
    void type12();

    World& world_;
    Actor& self_;
    const int32_t slot_;
    const int32_t a_;
};

void EnemyTurn::run() {
    switch (self_.type) {
        case 1:
            type1();
            break;
        case 2:
            type2();
            break;
        case 3:
            type3();
            break;
        case 4:
            type4();
            break;
        case 5:
            type5();
            break;
        case 6:
            type6();
            break;
        case 7:
            type7();
            break;
        case 8:
            type8();
            break;
        case 9:
            type9();
            break;
        case 10:
            type10();
            break;
        case 11:
            type11();
            break;
        case 12:
            type12();
            break;
        default:
            break;  // the ship, and anything unknown, has no behaviour
    }
}

void EnemyTurn::type1() {
    move(kEnemySpeed[1]);
    if (a_ % 30 == 1) {
        const int32_t r = draw(100) - 50;
        fireHere(aimed(r), 0);
    }
}

void EnemyTurn::type2() {
    move(kEnemySpeed[2]);
    // The arc's sense follows the parity of the slot the actor was placed in.
    const double sense = slot_ % 2 == 0 ? 1.0 : -1.0;
    turnBy(sense * kArcTurnDegrees * kRadiansPerDegree);
    if (a_ % 60 < 15 && a_ % 5 == 1) {
        const int32_t r = draw(80) - 40;
        fireHere(aimed(r), 1);
    }
}

void EnemyTurn::type3() {
    move(kEnemySpeed[3]);
    if (a_ % 80 == 1) {
        for (int i = 0; i < 5; ++i) {
            const int32_t d = draw(360);
            fireHere(degrees(d), 4);
        }
    }
    if (a_ % 60 == 1) {
        const int32_t r = draw(81) - 40;
        fireFan(r, {0, 20, -20}, 0);
    }
}

void EnemyTurn::type4() {
    move(kEnemySpeed[4]);
    if (a_ % 70 == 1) {
        const int32_t r = draw(81) - 40;
        fireLine(aimed(r));
    }
    if (a_ % 30 == 1) {
        for (int i = 0; i < 2; ++i) {
            const int32_t d = draw(360);
            fireHere(degrees(d), 1);
        }
    }
}

void EnemyTurn::type5() {
    move(kEnemySpeed[5]);
    if (a_ % 60 == 1) {
        for (int i = 0; i < 3; ++i) {
            const int32_t d = draw(360);
            fireHere(degrees(d), 4);
        }
    }
}

void EnemyTurn::type6() {
    // A 300-frame cycle: fire standing, advance, then stand and face the target.
    const int32_t p = a_ % 300;
    if (p >= 31 && p <= 199) move(kEnemySpeed[6]);
    if (p >= 201 && p <= 299) steer(kFastSteer);
    if (p < 30 && a_ % 2 == 1) {
        const int32_t r = draw(41) - 20;
        const int32_t k = draw(4);
        fireSideways(r, self_.heading, 3 + k);
    }
}

void EnemyTurn::type7() {
    move(kEnemySpeed[7]);
    if (a_ % 50 == 1) {
        const int32_t d = draw(360);
        fireHere(degrees(d), 4);
    }
}

void EnemyTurn::type8() {
    move(kEnemySpeed[8]);
    if (a_ % 40 == 1) {
        for (int group = 0; group < 3; ++group) {
            const int32_t d = draw(360);
            fireLine(degrees(d));
        }
    }
    if (a_ % 60 == 1) {
        const int32_t r = draw(101) - 50;
        fireFan(r, {0, 15, -15, 30, -30}, 0);
    }
}

void EnemyTurn::type9() {
    move(kEnemySpeed[9]);
    if (a_ % 5 == 1) {
        const int32_t k = draw(4);
        const int32_t d = draw(360);
        fireHere(degrees(d), 3 + k);
    }
    if (a_ % 60 == 1) {
        const int32_t b = draw(40);
        fireRing(b, 40, 9, 1);
    }
}

void EnemyTurn::type10() {
    move(kEnemySpeed[10]);
    if (a_ % 60 <= 20 && a_ % 2 == 1) {
        const int32_t r = draw(120) - 60;
        fireHere(aimed(r), 0);
    }
    if (a_ % 80 == 1) {
        const int32_t b = draw(36);
        fireRing(b, 36, 10, 3);
    }
    if (a_ % 80 == 10) {
        const int32_t b = draw(36);
        fireRing(b, 36, 10, 5);
    }
}

void EnemyTurn::type11() {
    move(kEnemySpeed[11]);
    steer(kSlowSteer);
    if (a_ % 150 <= 70 && a_ % 2 == 1) {
        const int32_t r = draw(120) - 60;
        fireHere(aimed(r), 1);
    }
    if (a_ % 250 < 50 && a_ % 3 == 1) {
        const int32_t r = draw(61) - 30;
        const int32_t s = draw(31) - 15;
        fireSideways(r, aimed(s), 0);
    }
    if (a_ % 15 == 1) {
        const int32_t d = draw(360);
        fireHere(degrees(d), 3);
    }
}

void EnemyTurn::type12() {
    move(kEnemySpeed[12]);
    steer(kSlowSteer);
    if (a_ % 240 <= 60) {
        const int32_t k = draw(4);
        const int32_t r = draw(120) - 60;
        fireHere(aimed(r), 3 + k);
    }
    if (a_ % 200 < 50 && a_ % 3 == 1) {
        const int32_t r = draw(61) - 30;
        const int32_t s = draw(31) - 15;
        fireSideways(r, aimed(s), 1);
    }
    if (a_ % 20 == 1) {
        const int32_t d = draw(360);
        fireLine(degrees(d));
    }
    if (a_ % 50 == 1) {
        const int32_t r = draw(81) - 40;
        fireFan(r, {0, 20, -20, 40, -40}, 0);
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
        EnemyTurn(world, actor, slot).run();
        actor.age += 1;
        // Leaving the field frees the slot with no explosion and no score.
        if (outsideField(actor)) actor.hp = 0;
    }
}
