// A frame of sprites drawn the way the game draws one, straight on a device: the clear, the
// states, camera and projection of the frame, and the sprite's corners and transform. The device's
// own tests and benchmark use it, since they may not depend on the game's rendering code.
#pragma once

#include <d3d8.h>

#include <cstdint>

namespace testsupport {

constexpr D3DCOLOR kTeal = 0xFF004040;

struct SpriteVertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 24);

// Clear to teal, BeginScene, the frame's render and texture-stage states, the identity view, the
// 60-degree projection, blending, the sprite vertex format and the texture (which may be none).
void beginSpriteFrame(IDirect3DDevice8* device, IDirect3DBaseTexture8* texture);

// The four corners of a sprite of the given size and atlas cell, in drawing order.
void spriteCorners(float width, float height, int cell, uint8_t alpha, SpriteVertex out[4]);

// One sprite: world = RotationZ(angle) × Translation(x, y, z), then a fan of two triangles.
HRESULT drawSprite(IDirect3DDevice8* device, float x, float y, float z, float angle, int cell,
                   float width, float height, uint8_t alpha);

}  // namespace testsupport
