// The sprite vertices, the cell arithmetic and the three passes, on a recording device.

#include <cmath>
#include <ostream>
#include <string>

#include "render/sprites.h"
#include "tests/render/render_fixture.h"

namespace rendertest {
namespace {

struct Point {
    float x;
    float y;
    float z;
};

// Where a sprite corner lands under the world transform it was drawn with.
Point placed(const SpriteDraw& draw, int corner) {
    const SpriteVertex& v = draw.vertices[static_cast<size_t>(corner)];
    const D3DMATRIX& m = draw.world;
    // Direct3D multiplies a row vector by the matrix, so the translation sits in the fourth row.
    // Corner (-3, -3, 0) with no rotation and a translation of (0, 0, 51) lands on (-3, -3, 51).
    // The fourth column is left out, as these transforms have no perspective.
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
            v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

using Sprites = RecordingTest;

TEST_F(Sprites, ShipAfterResetIsAnUprightOpaqueSixUnitSquareOfCellZero) {
    drawActors(world);
    ASSERT_EQ(recorder.sprites.size(), 1u);
    const SpriteDraw& ship = recorder.sprites[0];
    // v grows downwards in the texture, so the bottom corners have the larger v. Cell 0 spans 0 to
    // 0.25 both ways; these values are exact in binary, which allows exact comparison.
    const SpriteVertex expected[4] = {
        {-3.0f, -3.0f, 0.0f, 0xFFFFFFFF, 0.0f, 0.25f},  // bottom left
        {-3.0f, 3.0f, 0.0f, 0xFFFFFFFF, 0.0f, 0.0f},    // top left
        {3.0f, 3.0f, 0.0f, 0xFFFFFFFF, 0.25f, 0.0f},    // top right
        {3.0f, -3.0f, 0.0f, 0xFFFFFFFF, 0.25f, 0.25f},  // bottom right
    };
    for (int i = 0; i < 4; ++i) {
        const SpriteVertex& v = ship.vertices[static_cast<size_t>(i)];
        EXPECT_EQ(v.x, expected[i].x) << i;
        EXPECT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.z, expected[i].z) << i;
        EXPECT_EQ(v.diffuse, expected[i].diffuse) << i;
        EXPECT_EQ(v.u, expected[i].u) << i;
        EXPECT_EQ(v.v, expected[i].v) << i;
    }
    // Placed at the ship's position, 51 units deep.
    const Point bottomLeft = placed(ship, 0);
    EXPECT_EQ(bottomLeft.x, -3.0f);
    EXPECT_EQ(bottomLeft.y, -3.0f);
    EXPECT_EQ(bottomLeft.z, 51.0f);
}

// A cell number with the texture coordinates of its top left corner. The atlas is 4 by 4, so u is
// the column times 0.25 and v the row times 0.25: cell 11 is column 3, row 2, giving 0.75 and 0.5.
struct CellCase {
    int8_t cell;
    float uLeft;
    float vTop;
};

// Gives readable failure output. The conversion to int matters, because a stream prints an int8_t
// as a character.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << "cell " << int{c.cell};
}

// Joins the recording device of the fixture with one cell case per test.
class SpriteCells : public RecordingTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(SpriteCells, CellPicksItsQuarterOfTheAtlasLeftToRightThenTopToBottom) {
    drawSprite(0.0f, 0.0f, 50.0f, 0.0f, GetParam().cell, 2.0f, 2.0f, 255);
    ASSERT_EQ(recorder.sprites.size(), 1u);
    const auto& v = recorder.sprites[0].vertices;
    EXPECT_EQ(v[1].u, GetParam().uLeft);  // top left
    EXPECT_EQ(v[1].v, GetParam().vTop);
    EXPECT_EQ(v[3].u, GetParam().uLeft + 0.25f);  // bottom right
    EXPECT_EQ(v[3].v, GetParam().vTop + 0.25f);
}

// Covers both ends of the first row, the start and end of a later one, an inner cell and the last
// cell, so swapping rows with columns would show.
INSTANTIATE_TEST_SUITE_P(Cases, SpriteCells,
                         ::testing::Values(CellCase{0, 0.0f, 0.0f}, CellCase{3, 0.75f, 0.0f},
                                           CellCase{5, 0.25f, 0.25f}, CellCase{8, 0.0f, 0.5f},
                                           CellCase{11, 0.75f, 0.5f}, CellCase{15, 0.75f, 0.75f}),
                         [](const auto& info) { return "cell" + std::to_string(info.param.cell); });

TEST_F(Sprites, AngleTurnsAboutTheCentreCounterClockwise) {
    // A quarter turn: the top edge faces -x. Half a turn: upside down.
    drawSprite(5.0f, 7.0f, 50.5f, 1.5707964f, 4, 4.0f, 2.0f, 255);
    drawSprite(5.0f, 7.0f, 50.5f, 3.1415927f, 4, 4.0f, 2.0f, 255);
    ASSERT_EQ(recorder.sprites.size(), 2u);

    // A counter-clockwise quarter turn sends (x, y) to (-y, x), so (-2, 1) becomes (-1, -2) before
    // the centre (5, 7) is added.
    const Point quarterTopLeft = placed(recorder.sprites[0], 1);  // corner (-2, +1)
    // A tolerance is needed because the angle is pi/2 rounded to a float, so its cosine is not
    // exactly zero.
    EXPECT_NEAR(quarterTopLeft.x, 5.0f - 1.0f, 1e-5f);
    EXPECT_NEAR(quarterTopLeft.y, 7.0f - 2.0f, 1e-5f);
    EXPECT_EQ(quarterTopLeft.z, 50.5f);

    // Half a turn negates both coordinates: (-2, 1) becomes (2, -1).
    const Point halfTopLeft = placed(recorder.sprites[1], 1);
    EXPECT_NEAR(halfTopLeft.x, 5.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(halfTopLeft.y, 7.0f - 1.0f, 1e-5f);
}

TEST_F(Sprites, OpacityGoesIntoTheAlphaOfWhiteAndZeroIsStillDrawn) {
    // The opacity becomes the top byte of the colour, above white: 0x96 gives 0x96FFFFFF. An
    // opacity of 0 must still produce a sprite, which the count of two checks.
    drawSprite(0.0f, 0.0f, 50.0f, 0.0f, 8, 1.0f, 1.0f, 0x96);
    drawSprite(0.0f, 0.0f, 50.0f, 0.0f, 8, 1.0f, 1.0f, 0);
    ASSERT_EQ(recorder.sprites.size(), 2u);
    for (const SpriteVertex& v : recorder.sprites[0].vertices) EXPECT_EQ(v.diffuse, 0x96FFFFFFu);
    for (const SpriteVertex& v : recorder.sprites[1].vertices) EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
}

TEST_F(Sprites, PassesDrawOnlyLiveSlotsWithTheirTablesSizesAndDepths) {
    world.actors[0].hp = 0;  // the ship destroyed: its slot is free
    // The first four values are the position (1, 2), the angle 0.5 and the type 6 that the checks
    // below rely on.
    world.actors[7] = Actor{1.0f, 2.0f, 0.5f, 6, 25, 0, 1, 3};
    world.bullets[3] = Bullet{-4.0f, 9.0f, 0.0f, 5, 1, 0, 1};
    world.bullets[4] = Bullet{-4.0f, 9.0f, 0.0f, 2, 0, 0, 0};  // freed
    world.particles[10].life = 2;
    world.particles[10].alpha = 40;
    world.particles[10].size = 1.0f;
    world.particles[10].cell = 0x108;  // only the low 8 bits count
    world.particles[11].life = 0;

    // This order fixes the indices used below: actor 0, bullet 1, particle 2.
    drawActors(world);
    drawBullets(world);
    drawParticles(world);
    // Exactly one per pass: the destroyed ship, the freed bullet and the particle without life add
    // nothing.
    ASSERT_EQ(recorder.sprites.size(), 3u);

    // Type 6: cell 10, 10 units; translated to its position at the actors' depth.
    const SpriteDraw& actor = recorder.sprites[0];
    // Ten units wide puts the right edge at 5. Cell 10 is column 2, row 2, so both texture
    // coordinates start at 0.5.
    EXPECT_EQ(actor.vertices[2].x, 5.0f);
    EXPECT_EQ(actor.vertices[1].u, 0.5f);
    EXPECT_EQ(actor.vertices[1].v, 0.5f);
    EXPECT_EQ(actor.world._41, 1.0f);
    EXPECT_EQ(actor.world._42, 2.0f);
    EXPECT_EQ(actor.world._43, 51.0f);
    EXPECT_NEAR(actor.world._11, std::cos(0.5f), 1e-6f);

    // Kind 5: cell 6; every bullet is 4 x 4.
    const SpriteDraw& bullet = recorder.sprites[1];
    // Cell 6 is column 2, row 1: u starts at 0.5 and v at 0.25.
    EXPECT_EQ(bullet.vertices[2].x, 2.0f);
    EXPECT_EQ(bullet.vertices[2].y, 2.0f);
    EXPECT_EQ(bullet.vertices[1].u, 0.5f);
    EXPECT_EQ(bullet.vertices[1].v, 0.25f);
    EXPECT_EQ(bullet.world._43, 50.5f);
    EXPECT_EQ(bullet.vertices[0].diffuse, 0xFFFFFFFFu);

    // A size of 1 reaches half a unit each way; cell 0x108 shows cell 8.
    const SpriteDraw& particle = recorder.sprites[2];
    // Cell 8 is column 0, row 2. The alpha of 40 is 0x28 in the colour's top byte.
    EXPECT_EQ(particle.vertices[2].x, 0.5f);
    EXPECT_EQ(particle.vertices[1].u, 0.0f);
    EXPECT_EQ(particle.vertices[1].v, 0.5f);
    EXPECT_EQ(particle.vertices[0].diffuse, 0x28FFFFFFu);
    // The depth steps down from pass to pass: 51 for actors, 50.5 for bullets, 50 for particles.
    EXPECT_EQ(particle.world._43, 50.0f);
}

}  // namespace
}  // namespace rendertest
