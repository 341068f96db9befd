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

inline constexpr int kActorTypeCount = 13;
inline constexpr int kBulletKindCount = 7;

// Row 0 is the player's ship, rows 1..12 the enemies.
inline constexpr std::array<ActorType, kActorTypeCount> actorTypes{{
    {0, 3, 6, 6, 0},
    {1, 10, 6, 12, 12},
    {2, 18, 8, 16, 15},
    {3, 30, 12, 26, 25},
    {11, 45, 12, 26, 30},
    {3, 6, 6, 12, 10},
    {10, 25, 10, 20, 22},
    {11, 4, 6, 12, 6},
    {9, 100, 15, 32, 50},
    {9, 120, 15, 32, 60},
    {9, 140, 15, 32, 70},
    {9, 200, 15, 32, 100},
    {9, 480, 18, 38, 250},
}};

// Kind 2 is the player's shot; the enemies fire the others.
inline constexpr std::array<BulletKind, kBulletKindCount> bulletKinds{{
    {4, 26},
    {5, 35},
    {7, 180},
    {6, 12},
    {6, 15},
    {6, 18},
    {6, 21},
}};
