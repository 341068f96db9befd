#pragma once
// The constant rows every actor type and bullet kind share.

#include <array>
#include <cstdint>

struct ActorType {
    uint8_t cell;        // atlas cell of the sprite
    int32_t hp;          // hit points at spawn
    int32_t size;        // sprite edge in world units; also sizes the kill effects
    int32_t hitRadius;   // hit threshold, in tenths of a unit of truncated distance
    int32_t scoreValue;  // added to the score when one is destroyed
};

struct BulletKind {
    uint8_t cell;   // atlas cell of the sprite
    int32_t speed;  // hundredths of a world unit per frame
};

// The rows of actorTypes, stored in Actor::type: the player's ship and the twelve enemies, each
// named by how it flies and fires.
enum ActorTypeId : int32_t {
    kShip = 0,
    kDrifter = 1,    // straight on, single shots around its heading
    kArcer = 2,      // a slow arc whose sense follows its slot, bursts of shots
    kScatterer = 3,  // straight on, random scatter and a three-way fan
    kLiner = 4,      // straight on, lines of four and random pairs
    kDasher = 5,     // fast, random scatter
    kStalker = 6,    // advances, stops to face the target, fires a sideways burst
    kRunner = 7,     // the fastest, single random shots
    kBarrager = 8,   // slow, random lines of four and a five-way fan
    kRinger = 9,     // slow, a steady random stream and rings of nine
    kSprayer = 10,   // slow, sprays and rings of ten
    kTracker = 11,   // turns toward the target: spray, sideways stream, random shots
    kFlagship = 12,  // turns toward the target: spray, sideways stream, lines, five-way fan
};

// The rows of bulletKinds, stored in Bullet::kind. The four pellets share one image; fired
// together along one heading, their speeds draw them apart into a short line.
enum BulletKindId : int32_t {
    kOrb = 0,       // 0.26 a frame
    kNeedle = 1,    // 0.35 a frame
    kShipShot = 2,  // the player's shot; no enemy fires it
    kPelletSlowest = 3,
    kPelletSlow = 4,
    kPelletFast = 5,
    kPelletFastest = 6,
};
inline constexpr int32_t kPelletKindCount = kPelletFastest - kPelletSlowest + 1;

inline constexpr int kActorTypeCount = kFlagship + 1;
inline constexpr int kBulletKindCount = kPelletFastest + 1;

inline constexpr std::array<ActorType, kActorTypeCount> actorTypes{{
    {0, 3, 6, 6, 0},        // kShip
    {1, 10, 6, 12, 12},     // kDrifter
    {2, 18, 8, 16, 15},     // kArcer
    {3, 30, 12, 26, 25},    // kScatterer
    {11, 45, 12, 26, 30},   // kLiner
    {3, 6, 6, 12, 10},      // kDasher
    {10, 25, 10, 20, 22},   // kStalker
    {11, 4, 6, 12, 6},      // kRunner
    {9, 100, 15, 32, 50},   // kBarrager
    {9, 120, 15, 32, 60},   // kRinger
    {9, 140, 15, 32, 70},   // kSprayer
    {9, 200, 15, 32, 100},  // kTracker
    {9, 480, 18, 38, 250},  // kFlagship
}};

inline constexpr std::array<BulletKind, kBulletKindCount> bulletKinds{{
    {4, 26},   // kOrb
    {5, 35},   // kNeedle
    {7, 180},  // kShipShot
    {6, 12},   // kPelletSlowest
    {6, 15},   // kPelletSlow
    {6, 18},   // kPelletFast
    {6, 21},   // kPelletFastest
}};
