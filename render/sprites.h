#pragma once
// Billboard sprites: every object of the world is one flat textured square cut from a cell of the
// 4 x 4 atlas, at a fixed depth per pool, turned about its centre and faded by an opacity.

#include <windows.h>
#include <d3d8.h>

#include <cstddef>
#include <cstdint>

#include "game/world.h"

// One corner of a sprite in the layout of D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct SpriteVertex {
    float x;
    float y;
    float z;
    D3DCOLOR diffuse;
    float u;
    float v;
};
static_assert(sizeof(SpriteVertex) == 24, "SpriteVertex must match its vertex format");
static_assert(offsetof(SpriteVertex, diffuse) == 12 && offsetof(SpriteVertex, u) == 16 &&
                  offsetof(SpriteVertex, v) == 20,
              "SpriteVertex must have no gaps");

inline constexpr DWORD kSpriteVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Depths of the three passes, far to near.
inline constexpr float kActorDepth = 51.0f;
inline constexpr float kBulletDepth = 50.5f;
inline constexpr float kParticleDepth = 50.0f;
inline constexpr float kBulletSize = 4.0f;

// Draws one sprite centred at (x, y, z), turned by angle, width x height world units, showing atlas
// cell `cell` at opacity alpha. Sets the world transform and no other state.
void drawSprite(float x, float y, float z, float angle, int8_t cell, float width, float height,
                uint8_t alpha);

// Each pass draws the live entries of its pool in ascending slot order.
void drawActors(const World& world);
void drawBullets(const World& world);
void drawParticles(const World& world);
