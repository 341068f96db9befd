#pragma once
// The whole deterministic state of a game: the three fixed pools, the counters, the camera and the
// random generator, with the operations that place entries and start a game.

#include <array>
#include <cstdint>

#include "game/random.h"

inline constexpr int kActorSlots = 40;
inline constexpr int kBulletSlots = 500;
inline constexpr int kParticleSlots = 50;

inline constexpr int32_t kTeamPlayer = 0;
inline constexpr int32_t kTeamEnemy = 1;

// The player's ship (kShip) or an enemy (kDrifter .. kFlagship, game/tables.h). Live while hp > 0.
struct Actor {
    float x;
    float y;
    float heading;
    int32_t type;
    int32_t hp;
    int32_t target;  // slot in actors this one aims at
    int32_t team;
    int32_t age;  // frames since placed
};

// A bullet in flight while alive > 0.
struct Bullet {
    float x;
    float y;
    float heading;
    int32_t kind;
    int32_t alive;
    int32_t target;  // carried from the firer, never read back
    int32_t team;
};

// A spark, explosion or debris sprite; live while life > 0.
struct Particle {
    float x;
    float y;
    float angle;
    uint8_t alpha;
    float size;
    float vx;
    float vy;
    float spin;
    int8_t alphaStep;
    float sizeStep;
    int32_t cell;
    int32_t life;
};

struct Camera {
    float x;
    float y;
    float z;
    float roll;
};

// A bullet keeps its heading and kind for its whole flight, and sin and cos are most of the cost
// of a full pool, so each bullet slot remembers its last flight step. A pure cache: a step is
// reused only for the exact heading and kind it was worked out from, so the motion is the same as
// working it out anew, and nothing the game shows depends on it.
struct FlightStep {
    uint32_t headingBits;  // the float32 heading's bits
    int32_t kindTag;       // the kind + 1; 0 for a slot that has not flown yet
    double dx;             // sin(heading) * speed / 100
    double dy;             // cos(heading) * speed / 100
};

// Everything is zero at program start except resetRequested, so the first frame starts a game.
struct World {
    std::array<Actor, kActorSlots> actors{};
    std::array<Bullet, kBulletSlots> bullets{};
    std::array<Particle, kParticleSlots> particles{};
    int32_t score = 0;
    int32_t playerSlot = 0;
    int32_t stageFrame = 0;  // cycles 0..199, advanced by the player routine
    int32_t scriptPos = 0;
    int32_t scriptHold = 0;
    int32_t loopLevel = 0;
    int32_t resetRequested = 1;
    Camera camera{};
    Random random{};
    std::array<FlightStep, kBulletSlots> flightSteps{};
};

// The score as the top line shows it, ten a point; wraps like the 32-bit multiply it stands for,
// rather than overflowing a signed int.
inline int32_t shownScore(const World& world) {
    return static_cast<int32_t>(static_cast<uint32_t>(world.score) * 10u);
}

// Places an actor in the lowest free slot with its type's hit points, target 0 and age 0.
// Returns the slot, or -1 (and changes nothing) when every slot is live.
int32_t spawnActor(World& world, float x, float y, float heading, int32_t type, int32_t team);

// Places a live bullet in the lowest free slot; dropped when the pool is full.
void spawnBullet(World& world, float x, float y, float heading, int32_t kind, int32_t target,
                 int32_t team);

// Copies the particle into the lowest free slot; dropped when the pool is full.
void spawnParticle(World& world, const Particle& particle);

// Starts a game: seeds the generator from the seed source, frees every slot (only the liveness
// fields), clears score and camera, places the ship in slot 0 and rewinds the stage script.
// stageFrame keeps its value.
void resetWorld(World& world);
