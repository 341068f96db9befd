/*
 * Draws the live actors, bullets and particles as flat textured squares. Each pass skips the dead
 * entries and hands position, angle, cell and size to drawSprite, which makes one draw call per
 * square. drawSprite sets the world transform itself but relies on the texture, vertex format and
 * blending the caller has set.
 */
#include "render/sprites.h"

#include <d3dx8.h>

#include "game/screen.h"
#include "game/tables.h"
#include "render/graphics.h"

void drawSprite(float x, float y, float z, float angle, int8_t cell, float width, float height,
                uint8_t alpha) {
    // Turn about the centre first, then move the centre into place.
    D3DXMATRIX rotation;
    D3DXMATRIX translation;
    D3DXMATRIX worldMatrix;
    D3DXMatrixRotationZ(&rotation, angle);
    D3DXMatrixTranslation(&translation, x, y, z);
    // D3DX applies the left matrix first. Swapped, the square would swing around the world's
    // origin instead of its own centre.
    D3DXMatrixMultiply(&worldMatrix, &rotation, &translation);
    device->SetTransform(D3DTS_WORLD, &worldMatrix);

    // White with the given opacity: alpha 128 makes 0x80FFFFFF.
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(alpha) << 24) | 0x00FFFFFFu;

    // A signed cell with truncating division, as the atlas numbering is defined.
    const int column = cell % kAtlasColumns;
    // Both results keep the sign of the cell: with more than one column, cell -1 gives column -1
    // and row 0.
    const int row = cell / kAtlasColumns;
    const float uLeft = static_cast<float>(column) * kAtlasCellSpan;
    const float uRight = static_cast<float>(column + 1) * kAtlasCellSpan;
    const float vTop = static_cast<float>(row) * kAtlasCellSpan;
    const float vBottom = static_cast<float>(row + 1) * kAtlasCellSpan;

    const float hw = width / 2.0f;
    const float hh = height / 2.0f;

    // The corners go round the square, so the fan's two triangles share the diagonal from the
    // first to the third. v grows downwards while y grows upwards, so the lower corners take
    // vBottom.
    const SpriteVertex vertices[4] = {
        {-hw, -hh, 0.0f, colour, uLeft, vBottom},
        {-hw, +hh, 0.0f, colour, uLeft, vTop},
        {+hw, +hh, 0.0f, colour, uRight, vTop},
        {+hw, -hh, 0.0f, colour, uRight, vBottom},
    };
    // The vertices are consumed during the call, so a local array is enough.
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(SpriteVertex));
}

void drawActors(const World& world) {
    for (const Actor& actor : world.actors) {
        // Tested before the table lookup, so the type of a dead actor is not used as an index.
        if (actor.hp <= 0) continue;
        const ActorType& type = actorTypes[static_cast<size_t>(actor.type)];
        const float size = static_cast<float>(type.size);
        drawSprite(actor.x, actor.y, kActorDepth, actor.heading, static_cast<int8_t>(type.cell),
                   size, size, 255);
    }
}

void drawBullets(const World& world) {
    for (const Bullet& bullet : world.bullets) {
        if (bullet.alive == 0) continue;
        const BulletKind& kind = bulletKinds[static_cast<size_t>(bullet.kind)];
        // Bullets share one size; the kind supplies only the cell.
        drawSprite(bullet.x, bullet.y, kBulletDepth, bullet.heading, static_cast<int8_t>(kind.cell),
                   kBulletSize, kBulletSize, 255);
    }
}

void drawParticles(const World& world) {
    for (const Particle& particle : world.particles) {
        if (particle.life == 0) continue;
        // Only the low 8 bits of the cell reach the sprite.
        const auto cell = static_cast<int8_t>(static_cast<uint8_t>(particle.cell & 0xFF));
        // A cell of 0x105 arrives as 5, and 200 as -56. Size and opacity come from the particle
        // itself.
        drawSprite(particle.x, particle.y, kParticleDepth, particle.angle, cell, particle.size,
                   particle.size, particle.alpha);
    }
}
