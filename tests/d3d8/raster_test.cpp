// Pictures from the rasterizer, checked pixel by pixel: coverage of the program's sprites under
// its camera, depth, blending, sampling, turning, culling and the fill conventions.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d8/rasterizer.h"
#include "tests/d3d8/device_fixture.h"

namespace d3d8test {
namespace {

constexpr uint32_t kTealRgb = kTeal & 0x00FFFFFF;
constexpr float kPi = 3.14159265f;
// The program's projection: x and y scales at unit depth.
const double kYScale = 1.0 / std::tan(1.0471973 / 2.0);
const double kXScale = kYScale / 0.75;

// Screen position of a view-space point under the program's camera, in pixels.
double screenX(double x, double z) {
    return (1.0 + x * kXScale / z) * kWidth / 2.0;
}
double screenY(double y, double z) {
    return (1.0 - y * kYScale / z) * kHeight / 2.0;
}

struct ScreenVertexData {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

uint32_t channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

// The blend of the program: source × alpha + destination × (1 − alpha), rounded.
uint32_t blendOver(uint32_t src, uint32_t alpha, uint32_t dst) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const double v = (channel(src, s) * alpha + channel(dst, s) * (255.0 - alpha)) / 255.0;
        out |= static_cast<uint32_t>(std::lround(v)) << s;
    }
    return out;
}

// The span kernel in use for the life of the object (for pipelines resolved meanwhile).
class UsedKernel {
  public:
    explicit UsedKernel(d3d8::fast::Kernel k) : before_(d3d8::fast::kernelInUse()) {
        EXPECT_EQ(d3d8::fast::useKernel(k), k) << d3d8::fast::kernelName(k);
    }
    ~UsedKernel() { d3d8::fast::useKernel(before_); }
    UsedKernel(const UsedKernel&) = delete;
    UsedKernel& operator=(const UsedKernel&) = delete;

  private:
    d3d8::fast::Kernel before_;
};

// Each path that runs here in turn: the general path, four pixels a step, eight, sixteen.
template <typename Draw>
void forEachKernel(Draw draw) {
    using d3d8::fast::Kernel;
    for (Kernel k : {Kernel::kGeneral, Kernel::kPortable, Kernel::kWide, Kernel::kWide16}) {
        if (!d3d8::fast::kernelRuns(k)) continue;
        const UsedKernel used(k);
        draw(d3d8::fast::kernelName(k));
    }
}

class RasterTest : public DeviceTest {
  protected:
    // An atlas whose every cell is one opaque colour, from a table.
    IDirect3DTexture8* cellAtlas(const uint32_t (&cells)[16]) {
        return makeTexture(256, 256, [&](int x, int y) { return cells[(y / 64) * 4 + x / 64]; });
    }
    void drawScreenQuad(float l, float t, float r, float b, D3DCOLOR c, float u0 = 0, float v0 = 0,
                        float u1 = 1, float v1 = 1) {
        const ScreenVertexData v[4] = {{l, t, 0.5f, 1.0f, c, u0, v0},
                                       {r, t, 0.5f, 1.0f, c, u1, v0},
                                       {r, b, 0.5f, 1.0f, c, u1, v1},
                                       {l, b, 0.5f, 1.0f, c, u0, v1}};
        device_->SetVertexShader(kScreenFvf);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]), D3D_OK);
    }
    std::vector<uint32_t> frame() const {
        std::vector<uint32_t> f = host_.lastFrame();
        for (uint32_t& p : f) p &= 0x00FFFFFF;
        return f;
    }
};

uint32_t kWhiteCells[16] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
                            0xFFFF00FF, 0xFF808080, 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000,
                            0xFF800080, 0xFF008080, 0xFF404040, 0xFFC0C0C0};

TEST_F(RasterTest, TheShipSquareCoversSixtyFivePixelsEachWayAtTheCentre) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    beginFrame(atlas);
    drawSprite(0, 0, 51.0f, 0, 0, 6.0f, 6.0f, 255);
    endFrame();
    const RECT b = coveredBounds();
    EXPECT_EQ(b.left, 208);
    EXPECT_EQ(b.right, 273);
    EXPECT_EQ(b.top, 288);
    EXPECT_EQ(b.bottom, 353);
    EXPECT_EQ(countPixels(0xFFFFFF), 65 * 65);  // solid, and all of it the top-left cell
    atlas->Release();
}

TEST_F(RasterTest, APointAt22UnitsAndDepth51LiesJustInsideTheRightEdge) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    // A strip ending at x = 22.0 reaches the last column; one starting there shows nothing.
    beginFrame(atlas);
    drawSprite(21.5f, 0, 51.0f, 0, 0, 1.0f, 2.0f, 255);
    endFrame();
    EXPECT_EQ(coveredBounds().right, kWidth);
    EXPECT_EQ(pixel(479, 320), 0xFFFFFFu);
    beginFrame(atlas);
    drawSprite(22.5f, 0, 51.0f, 0, 0, 1.0f, 2.0f, 255);
    endFrame();
    EXPECT_EQ(countPixels(kTealRgb), kWidth * kHeight);
    EXPECT_GT(screenX(22.0, 51.0), 479.0);
    EXPECT_LT(screenX(22.0, 51.0), 480.0);
    atlas->Release();
}

TEST_F(RasterTest, TheNearestLayerIsInFrontWhateverTheDrawingOrder) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    // Actors (red, cell 1) at 51, bullets (green, cell 2) at 50.5, particles (blue, cell 3) at
    // 50, nested so each shows a ring around the nearer ones.
    struct Layer {
        float z;
        int cell;
        float size;
    };
    const Layer layers[3] = {{51.0f, 1, 12.0f}, {50.5f, 2, 8.0f}, {50.0f, 3, 4.0f}};
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        beginFrame(atlas);
        for (int i : order)
            drawSprite(0, 0, layers[i].z, 0, layers[i].cell, layers[i].size, layers[i].size, 255);
        endFrame();
        EXPECT_EQ(pixel(240, 320), 0x0000FFu);                                // particle
        EXPECT_EQ(pixel(240 + static_cast<int>(3 * 10.98), 320), 0x00FF00u);  // bullet ring
        EXPECT_EQ(pixel(240 + static_cast<int>(5 * 10.87), 320), 0xFF0000u);  // actor ring
    }
    atlas->Release();
}

TEST_F(RasterTest, TransparentTexelsStillWriteDepthSoAFarSpriteDrawnLaterIsHidden) {
    uint32_t cells[16];
    std::memcpy(cells, kWhiteCells, sizeof cells);
    cells[8] = 0x00FFFFFF;  // a fully transparent cell
    IDirect3DTexture8* atlas = cellAtlas(cells);
    beginFrame(atlas);
    drawSprite(0, 0, 50.0f, 0, 8, 10, 10, 255);  // invisible, near
    drawSprite(0, 0, 51.0f, 0, 1, 20, 20, 255);  // far, after it
    endFrame();
    EXPECT_EQ(pixel(240, 320), kTealRgb);
    EXPECT_EQ(pixel(240 + 80, 320), 0xFF0000u);  // outside the near square the far one shows
    atlas->Release();
}

TEST_F(RasterTest, BlendingFollowsTheFormula) {
    const struct {
        uint32_t texel;
        uint8_t spriteAlpha;
    } cases[] = {
        {0x80FF0000, 255}, {0xFFFF0000, 128}, {0x80FF0000, 128}, {0x4020C0FF, 200},
        {0xFF123456, 255}, {0x00FFFFFF, 255}, {0xC0FFFFFF, 0},
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* atlas = makeTexture(256, 256, [&](int, int) { return c.texel; });
        beginFrame(atlas);
        drawSprite(0, 0, 51.0f, 0, 5, 6, 6, c.spriteAlpha);
        endFrame();
        const uint32_t alpha = static_cast<uint32_t>(
            std::lround((c.texel >> 24) * static_cast<double>(c.spriteAlpha) / 255.0));
        EXPECT_EQ(pixel(240, 320), blendOver(c.texel, alpha, kTealRgb))
            << std::hex << c.texel << " at " << int{c.spriteAlpha};
        atlas->Release();
    }
}

TEST_F(RasterTest, AlphaBlendingOffWritesTheSource) {
    IDirect3DTexture8* atlas = makeTexture(256, 256, [](int, int) { return 0x00123456u; });
    beginFrame(atlas);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    drawSprite(0, 0, 51.0f, 0, 0, 6, 6, 255);
    endFrame();
    EXPECT_EQ(pixel(240, 320), 0x123456u);
    atlas->Release();
}

TEST_F(RasterTest, PointSamplingPicksTheCellsTexels) {
    // Cell 5 spans texels 64..127 each way; each texel there names itself, the others are
    // marked, so any texel from outside the cell would show.
    IDirect3DTexture8* atlas = makeTexture(256, 256, [](int x, int y) {
        const bool inCell = x >= 64 && x < 128 && y >= 64 && y < 128;
        return inCell ? 0xFF000080u | (static_cast<uint32_t>(x) << 16) |
                            (static_cast<uint32_t>(y) << 8)
                      : 0xFFFFFF00u;
    });
    beginFrame(atlas);
    drawSprite(0, 0, 51.0f, 0, 5, 32.0f, 32.0f, 255);
    endFrame();
    const double left = screenX(-16, 51), right = screenX(16, 51);
    const double top = screenY(16, 51), bottom = screenY(-16, 51);
    int checked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = pixel(x, y);
            if (p == kTealRgb) continue;
            ASSERT_EQ(p & 0xFF, 0x80u) << "a texel from outside the cell at " << x << "," << y;
            const double tu = 64.0 + (x - left) / (right - left) * 64.0;
            const double tv = 64.0 + (y - top) / (bottom - top) * 64.0;
            // Centres within a hair of a texel border may go either way.
            if (std::abs(tu - std::round(tu)) > 1e-3) {
                EXPECT_EQ(channel(p, 16), static_cast<uint32_t>(std::floor(tu))) << x << "," << y;
            }
            if (std::abs(tv - std::round(tv)) > 1e-3) {
                EXPECT_EQ(channel(p, 8), static_cast<uint32_t>(std::floor(tv))) << x << "," << y;
            }
            ++checked;
        }
    EXPECT_GT(checked, 300 * 300);
    atlas->Release();
}

TEST_F(RasterTest, CentresOnTexelBordersReadTheTexelAfterTheBorder) {
    // A quad whose texel borders fall exactly on pixel centres, one texel a pixel, both
    // ways: pixel (x, y) reads texel (x, y), across the whole row and column.
    IDirect3DTexture8* t = makeTexture(256, 256, [](int x, int y) {
        return 0xFF000000u | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8);
    });
    beginFrame(t);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    drawScreenQuad(0, 0, 256, 256, 0xFFFFFFFF);
    endFrame();
    for (int y = 0; y < 256; y += 5)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(pixel(x, y), static_cast<uint32_t>(x << 16 | y << 8)) << x << "," << y;
    t->Release();
}

TEST_F(RasterTest, APositiveAngleTurnsTheImageCounterClockwise) {
    IDirect3DTexture8* atlas = makeTexture(256, 256, [](int x, int y) {
        const bool right = (x % 64) >= 32, bottom = (y % 64) >= 32;
        static const uint32_t q[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
        return q[(bottom ? 2 : 0) + (right ? 1 : 0)];
    });
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, yellow = 0xFFFF00;
    const struct {
        float angle;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;  // as seen on the screen
    } cases[] = {
        {0.0f, red, green, blue, yellow},
        {kPi / 2, green, yellow, red, blue},  // the top edge now faces the left
        {kPi, yellow, blue, green, red},      // upside down
    };
    for (const auto& c : cases) {
        beginFrame(atlas);
        drawSprite(0, 0, 51.0f, c.angle, 0, 10, 10, 255);
        endFrame();
        const int d = 25;
        EXPECT_EQ(pixel(240 - d, 320 - d), c.topLeft) << c.angle;
        EXPECT_EQ(pixel(240 + d, 320 - d), c.topRight) << c.angle;
        EXPECT_EQ(pixel(240 - d, 320 + d), c.bottomLeft) << c.angle;
        EXPECT_EQ(pixel(240 + d, 320 + d), c.bottomRight) << c.angle;
    }
    atlas->Release();
}

TEST_F(RasterTest, CullModesDropFacesByTheirScreenWinding) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    // The sprite's corners run clockwise on the screen; mirrored in x they run the other way.
    const struct {
        DWORD cull;
        bool clockwiseShown, counterClockwiseShown;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    for (const auto& c : cases) {
        beginFrame(atlas);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        drawSprite(-10, 0, 51.0f, 0, 0, 6, 6, 255);
        D3DXMATRIX w;
        D3DXMatrixTranslation(&w, 10, 0, 51.0f);
        device_->SetTransform(D3DTS_WORLD, &w);
        SpriteVertex v[4];
        spriteCorners(6, 6, 0, 255, v);
        for (SpriteVertex& s : v) s.x = -s.x;
        device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]);
        endFrame();
        EXPECT_EQ(pixel(static_cast<int>(screenX(-10, 51)), 320) == 0xFFFFFF, c.clockwiseShown)
            << c.cull;
        EXPECT_EQ(pixel(static_cast<int>(screenX(10, 51)), 320) == 0xFFFFFF,
                  c.counterClockwiseShown)
            << c.cull;
    }
    atlas->Release();
}

TEST_F(RasterTest, SharedEdgesCoverEveryPixelExactlyOnce) {
    // Translucent red over teal: a pixel drawn twice would show the double blend.
    const uint32_t once = blendOver(0xFF0000, 128, kTealRgb);
    beginFrame(nullptr);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Squares on pixel centres: left and top edges are in, right and bottom out.
    drawScreenQuad(10, 10, 20, 20, 0x80FF0000);
    drawScreenQuad(20, 10, 30, 20, 0x80FF0000);
    drawScreenQuad(10, 20, 30, 30, 0x80FF0000);
    // A polygon as a fan of thin triangles around an off-grid centre.
    ScreenVertexData fan[34];
    fan[0] = {240.3f, 400.7f, 0.5f, 1.0f, 0x80FF0000, 0, 0};
    for (int i = 0; i <= 32; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / 32;
        const float r = (i % 2) ? 100.0f : 77.0f;
        fan[i + 1] = {
            240.3f + r * std::cos(a), 400.7f + r * std::sin(a), 0.5f, 1.0f, 0x80FF0000, 0, 0};
    }
    fan[33] = fan[1];
    device_->SetVertexShader(kScreenFvf);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 32, fan, sizeof fan[0]);
    endFrame();

    EXPECT_EQ(coveredBounds().left, 10);
    int squares = 0, others = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = pixel(x, y);
            if (p == kTealRgb) continue;
            ASSERT_EQ(p, once) << "drawn twice at " << x << "," << y;
            (y < 100 ? squares : others)++;
        }
    EXPECT_EQ(squares, 20 * 20);
    EXPECT_GT(others, 20000);
    EXPECT_EQ(pixel(240, 400), once);  // the centre of the fan has no hole
}

TEST_F(RasterTest, TexturesAreReadWithPerspective) {
    // A floor from depth 2 to 10 with v running along the depth; texel rows name themselves.
    IDirect3DTexture8* rows =
        makeTexture(4, 256, [](int, int y) { return 0xFF000000u | static_cast<uint32_t>(y); });
    beginFrame(rows);
    D3DXMATRIX identity;
    D3DXMatrixTranslation(&identity, 0, 0, 0);
    device_->SetTransform(D3DTS_WORLD, &identity);
    const SpriteVertex floor[4] = {{-1, -1, 2, 0xFFFFFFFF, 0, 0},
                                   {-1, -1, 10, 0xFFFFFFFF, 0, 1},
                                   {1, -1, 10, 0xFFFFFFFF, 1, 1},
                                   {1, -1, 2, 0xFFFFFFFF, 1, 0}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, floor, sizeof floor[0]);
    endFrame();
    for (int y : {390, 431, 500, 580}) {
        const double ndc = 1.0 - (y + 0.0) / 320.0;  // the pixel centre
        const double z = kYScale / -ndc;
        const double v = (z - 2.0) / 8.0;
        EXPECT_NEAR(static_cast<double>(pixel(240, y) & 0xFF), std::floor(v * 256), 1.0) << y;
    }
    rows->Release();
}

TEST_F(RasterTest, DiffuseColoursAreInterpolatedAcrossTheFace) {
    beginFrame(nullptr);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const ScreenVertexData v[4] = {{99.5f, 99.5f, 0.5f, 1.0f, 0xFFFF0000, 0, 0},
                                   {355.5f, 99.5f, 0.5f, 1.0f, 0xFF0000FF, 0, 0},
                                   {355.5f, 199.5f, 0.5f, 1.0f, 0xFF0000FF, 0, 0},
                                   {99.5f, 199.5f, 0.5f, 1.0f, 0xFFFF0000, 0, 0}};
    device_->SetVertexShader(kScreenFvf);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]);
    endFrame();
    for (int x : {100, 164, 228, 292, 355}) {
        const double t = (x - 99.5) / 256.0;  // red to blue across 256 pixels
        EXPECT_NEAR(static_cast<double>(channel(pixel(x, 150), 16)), 255 * (1 - t), 1.0) << x;
        EXPECT_NEAR(static_cast<double>(channel(pixel(x, 150), 0)), 255 * t, 1.0) << x;
        EXPECT_EQ(channel(pixel(x, 150), 8), 0u);
    }
}

TEST_F(RasterTest, DepthIsTestedLessOrEqualAndWrittenWhereAsked) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    const struct {
        bool write;
        bool farShown;  // a far red square drawn after a near green one
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        beginFrame(atlas);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, c.write);
        drawSprite(0, 0, 50.0f, 0, 2, 6, 6, 255);
        drawSprite(0, 0, 51.0f, 0, 1, 6, 6, 255);
        endFrame();
        EXPECT_EQ(pixel(240, 320), c.farShown ? 0xFF0000u : 0x00FF00u) << c.write;
    }
    // A rectangle cleared nearer than the square hides it there; an equal depth passes. The
    // device skips the test where no stored depth can fail it, and must not skip it here.
    const float z = 51.0f;
    const float depth = (z - 1.0f) / z * 100.0f / 99.0f;  // the projection's depth at z
    const struct {
        float cleared;
        bool hidden;
    } clears[] = {{depth - 0.01f, true}, {depth + 0.01f, false}};
    for (const auto& c : clears) {
        beginFrame(atlas);
        const D3DRECT left{0, 0, 240, 640};
        ASSERT_EQ(device_->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, c.cleared, 0), D3D_OK);
        drawSprite(0, 0, z, 0, 1, 6, 6, 255);
        endFrame();
        EXPECT_EQ(pixel(230, 320), c.hidden ? kTealRgb : 0xFF0000u) << c.cleared;
        EXPECT_EQ(pixel(250, 320), 0xFF0000u) << c.cleared;
    }
    atlas->Release();
}

TEST_F(RasterTest, StageOperationsCombineTextureAndDiffuse) {
    IDirect3DTexture8* t = makeTexture(4, 4, [](int, int) { return 0x80C08040u; });
    const uint32_t tex = 0xC08040, diffuse = 0x4080FF;
    const uint32_t modulated = ((0xC0 * 0x40 + 127) / 255) << 16 |
                               ((0x80 * 0x80 + 127) / 255) << 8 | ((0x40 * 0xFF + 127) / 255);
    const struct {
        DWORD op, arg1, arg2;
        uint32_t expected;
    } cases[] = {
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, tex},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, diffuse},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, diffuse},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, modulated},
        {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, modulated},
        {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, diffuse},
    };
    for (const auto& c : cases) {
        beginFrame(t);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        drawScreenQuad(100, 100, 200, 200, 0xFF000000 | diffuse);
        endFrame();
        EXPECT_EQ(pixel(150, 150), c.expected) << c.op << " " << c.arg1 << " " << c.arg2;
    }
    // Alpha operations decide the blend: the texture's alpha alone, or the diffuse's alone.
    const struct {
        DWORD op;
        uint32_t alpha;
    } alphaCases[] = {
        {D3DTOP_SELECTARG1, 0x80}, {D3DTOP_SELECTARG2, 0x40}, {D3DTOP_MODULATE, 0x20}};
    for (const auto& c : alphaCases) {
        beginFrame(t);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.op);
        drawScreenQuad(100, 100, 200, 200, 0x40000000 | diffuse);
        endFrame();
        EXPECT_EQ(pixel(150, 150), blendOver(tex, c.alpha, kTealRgb)) << c.op;
    }
    t->Release();
}

TEST_F(RasterTest, LightingWithoutLightsLeavesBlackWithTheVertexAlpha) {
    // Lighting stays on by default; with no lights and the default material only the
    // vertex colour's alpha survives. Screen-space vertices are never lit.
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    beginFrame(atlas);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    drawSprite(-10, 0, 51.0f, 0, 0, 6, 6, 128);
    drawScreenQuad(300, 300, 340, 340, 0x80FFFFFF, 0.0f, 0.0f, 0.2f, 0.2f);
    endFrame();
    EXPECT_EQ(pixel(static_cast<int>(screenX(-10, 51)), 320), blendOver(0, 128, kTealRgb));
    EXPECT_EQ(pixel(320, 320), blendOver(0xFFFFFF, 128, kTealRgb));
    atlas->Release();
}

TEST_F(RasterTest, BlendFactorsByTheirFormulas) {
    const uint32_t src = 0x80C08040, dst = kTealRgb;
    auto each = [](auto f) {
        uint32_t out = 0;
        for (int s = 0; s < 24; s += 8) out |= std::min<uint32_t>(f(s), 255) << s;
        return out;
    };
    const struct {
        DWORD srcBlend, destBlend;
        uint32_t expected;
    } cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, src & 0xFFFFFF},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, blendOver(src & 0xFFFFFF, 0x80, dst)},
        {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA,
         each([&](int s) { return (channel(src, s) * 255 + channel(dst, s) * 0x7F + 127) / 255; })},
        {D3DBLEND_SRCALPHA, D3DBLEND_ZERO,
         each([&](int s) { return (channel(src, s) * 0x80 + 127) / 255; })},
    };
    IDirect3DTexture8* t = makeTexture(4, 4, [&](int, int) { return src; });
    for (const auto& c : cases) {
        beginFrame(t);
        device_->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
        device_->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
        drawScreenQuad(100, 100, 200, 200, 0xFFFFFFFF);
        endFrame();
        EXPECT_EQ(pixel(150, 150), c.expected) << c.srcBlend << " " << c.destBlend;
    }
    t->Release();
}

TEST_F(RasterTest, StridesAndPrimitiveTypesDrawTheSameSquare) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    SpriteVertex c[4];
    spriteCorners(8, 6, 0, 255, c);
    D3DXMATRIX w;
    D3DXMatrixRotationZ(&w, 0.4f);
    w._43 = 51.0f;
    auto draw = [&](D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
        beginFrame(atlas);
        device_->SetTransform(D3DTS_WORLD, &w);
        EXPECT_EQ(device_->DrawPrimitiveUP(type, count, data, stride), D3D_OK);
        endFrame();
        return frame();
    };
    const std::vector<uint32_t> fan = draw(D3DPT_TRIANGLEFAN, 2, c, sizeof c[0]);
    EXPECT_GT(std::count(fan.begin(), fan.end(), 0xFFFFFFu), 4000);
    struct Padded {
        SpriteVertex v;
        float junk[2];
    } padded[4];
    for (int i = 0; i < 4; ++i) padded[i] = {c[i], {1e30f, -7.0f}};
    EXPECT_EQ(draw(D3DPT_TRIANGLEFAN, 2, padded, sizeof padded[0]), fan);
    const SpriteVertex list[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    EXPECT_EQ(draw(D3DPT_TRIANGLELIST, 2, list, sizeof list[0]), fan);
    const SpriteVertex strip[4] = {c[1], c[2], c[0], c[3]};
    EXPECT_EQ(draw(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]), fan);
    atlas->Release();
}

TEST_F(RasterTest, GeometryIsClippedAtTheNearPlaneAndTheGuardBand) {
    IDirect3DTexture8* atlas = cellAtlas(kWhiteCells);
    // Behind the eye: nothing, rather than a mirrored picture.
    beginFrame(atlas);
    drawSprite(0, 0, -51.0f, 0, 0, 6, 6, 255);
    endFrame();
    EXPECT_EQ(countPixels(kTealRgb), kWidth * kHeight);
    // Far larger than the window: every pixel.
    beginFrame(atlas);
    drawSprite(0, 0, 51.0f, 0.3f, 0, 100000.0f, 100000.0f, 255);
    endFrame();
    EXPECT_EQ(countPixels(0xFFFFFF), kWidth * kHeight);
    // A floor reaching from behind the eye into the distance shows only below the horizon.
    beginFrame(atlas);
    D3DXMATRIX identity;
    D3DXMatrixTranslation(&identity, 0, 0, 0);
    device_->SetTransform(D3DTS_WORLD, &identity);
    const SpriteVertex floor[4] = {{-5, -1, -20, 0xFFFFFFFF, 0, 0},
                                   {-5, -1, 50, 0xFFFFFFFF, 0, 0.2f},
                                   {5, -1, 50, 0xFFFFFFFF, 0.2f, 0.2f},
                                   {5, -1, -20, 0xFFFFFFFF, 0.2f, 0}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, floor, sizeof floor[0]);
    endFrame();
    EXPECT_EQ(pixel(240, 639), 0xFFFFFFu);
    EXPECT_EQ(pixel(240, 300), kTealRgb);
    EXPECT_EQ(coveredBounds().top, static_cast<LONG>(std::ceil(screenY(-1, 50))));
    atlas->Release();
}

// Glyph quads as the D3DX font draws them: screen-space squares listed as the triangles
// (a, b, c) and (b, d, c), from a white texture with the coverage in alpha, under the font's
// states; whole-pixel glyphs map texels one to one onto pixels.
class TextQuadTest : public RasterTest {
  protected:
    struct Glyph {
        float x, y, width, height;  // on the screen, left and top at whole pixels for text
        float tx, ty;               // texel of the top-left corner
        D3DCOLOR colour;
    };

    void SetUp() override {
        RasterTest::SetUp();
        glyphs_ = makeTexture(kSide, kSide, [](int x, int y) {
            const uint32_t coverage = (x * 37 + y * 11) % 7 == 0 ? 0 : (x * 13 + y * 29) & 0xFF;
            return (coverage << 24) | 0x00FFFFFF;
        });
    }
    void TearDown() override {
        if (glyphs_) glyphs_->Release();
        RasterTest::TearDown();
    }

    void setTextStates(DWORD address) {
        IDirect3DDevice8* d = device_;
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
        d->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
        d->SetTexture(0, glyphs_);
        d->SetVertexShader(kScreenFvf);
    }

    // In lists of up to 64 squares a call, as the font batches them; reversed: each square's
    // triangles wound the other way round.
    void drawGlyphs(const std::vector<Glyph>& glyphs, bool reversed = false) {
        std::vector<ScreenVertexData> v;
        auto flush = [&] {
            if (v.empty()) return;
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(v.size() / 3),
                                               v.data(), sizeof v[0]),
                      D3D_OK);
            v.clear();
        };
        for (const Glyph& g : glyphs) {
            const float u0 = g.tx / kSide, u1 = (g.tx + g.width) / kSide;
            const float v0 = g.ty / kSide, v1 = (g.ty + g.height) / kSide;
            // The half-pixel shift puts texel centres on pixel centres.
            const float l = g.x - 0.5f, r = g.x + g.width - 0.5f;
            const float t = g.y - 0.5f, b = g.y + g.height - 0.5f;
            const ScreenVertexData a{l, t, 0, 1, g.colour, u0, v0},
                bb{r, t, 0, 1, g.colour, u1, v0}, c{l, b, 0, 1, g.colour, u0, v1},
                d{r, b, 0, 1, g.colour, u1, v1};
            if (reversed)
                for (const ScreenVertexData& q : {a, c, bb, c, d, bb}) v.push_back(q);
            else
                for (const ScreenVertexData& q : {a, bb, c, bb, d, c}) v.push_back(q);
            if (v.size() == 64 * 6) flush();
        }
        flush();
    }

    // Glyphs all over the screen and past its edges, overlapping, in the program's two text
    // colours and a tinted one; subpixel: corners anywhere, so edges cover pixels partly and
    // centres fall anywhere in a texel; outside: texel origins also beyond the texture.
    static std::vector<Glyph> scatter(int count, bool subpixel, bool outside) {
        std::vector<Glyph> glyphs;
        uint32_t seed = 777;
        auto next = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        static constexpr D3DCOLOR kColours[3] = {0x96FFFFFF, 0x78FFFFFF, 0xC0FF8040};
        for (int i = 0; i < count; ++i) {
            Glyph g;
            g.width = static_cast<float>(1 + next(40));
            g.height = static_cast<float>(1 + next(24));
            g.x = static_cast<float>(next(530) - 30);
            g.y = static_cast<float>(next(700) - 30);
            g.tx = static_cast<float>(next(kSide - 40));
            g.ty = static_cast<float>(next(kSide - 24));
            if (outside) {
                g.tx = static_cast<float>(next(kSide + 80) - 60);
                g.ty = static_cast<float>(next(kSide + 60) - 40);
            }
            if (subpixel) {
                g.x += static_cast<float>(next(256)) / 256.0f;
                g.y += static_cast<float>(next(256)) / 256.0f;
                g.tx += static_cast<float>(next(256)) / 256.0f;
                g.ty += static_cast<float>(next(256)) / 256.0f;
            }
            g.colour = kColours[i % 3];
            glyphs.push_back(g);
        }
        return glyphs;
    }

    // general: drawn by the general path alone.
    std::vector<uint32_t> drawText(const std::vector<Glyph>& glyphs, DWORD address, bool general,
                                   DWORD cull = D3DCULL_NONE, bool reversed = false) {
        const UsedKernel used(general ? d3d8::fast::Kernel::kGeneral : d3d8::fast::kernelInUse());
        beginFrame(nullptr);
        setTextStates(address);
        device_->SetRenderState(D3DRS_CULLMODE, cull);
        drawGlyphs(glyphs, reversed);
        endFrame();
        return frame();
    }

    static constexpr int kSide = 256;
    IDirect3DTexture8* glyphs_ = nullptr;
};

int coveredPixels(const std::vector<uint32_t>& f) {
    int n = 0;
    for (uint32_t p : f) n += p != kTealRgb;
    return n;
}

TEST_F(TextQuadTest, GlyphsDrawWhatTheGeneralPathDrawsInBothAddressModes) {
    // The font clamps; a glyph reaching past the texture's edge must read the clamped texels,
    // not wrapped ones, and under wrapping the wrapped ones.
    const struct {
        DWORD address;
        bool outside;
    } cases[] = {{D3DTADDRESS_CLAMP, false}, {D3DTADDRESS_CLAMP, true}, {D3DTADDRESS_WRAP, true}};
    for (const auto& c : cases) {
        const std::vector<Glyph> glyphs = scatter(300, false, c.outside);
        const std::vector<uint32_t> fast = drawText(glyphs, c.address, false);
        EXPECT_GT(coveredPixels(fast), 40000);
        EXPECT_TRUE(fast == drawText(glyphs, c.address, true))
            << "address mode " << c.address << (c.outside ? ", texels outside" : "");
    }
}

TEST_F(TextQuadTest, ListedSquaresAreCulledByTheirWindingAsTheirTrianglesAre) {
    const std::vector<Glyph> glyphs = scatter(100, false, false);
    const struct {
        DWORD cull;
        bool reversed;
        bool drawn;  // clockwise on the screen unless reversed
    } cases[] = {{D3DCULL_NONE, true, true},
                 {D3DCULL_CW, false, false},
                 {D3DCULL_CW, true, true},
                 {D3DCULL_CCW, false, true},
                 {D3DCULL_CCW, true, false}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> fast =
            drawText(glyphs, D3DTADDRESS_CLAMP, false, c.cull, c.reversed);
        EXPECT_EQ(coveredPixels(fast) > 0, c.drawn)
            << "cull " << c.cull << " reversed " << c.reversed;
        EXPECT_TRUE(fast == drawText(glyphs, D3DTADDRESS_CLAMP, true, c.cull, c.reversed))
            << "cull " << c.cull << " reversed " << c.reversed;
    }
}

TEST(SpanKernels, TheKernelInUseIsTheWidestOrTheOneTheEnvironmentNames) {
    using d3d8::fast::Kernel;
    EXPECT_TRUE(d3d8::fast::kernelRuns(Kernel::kGeneral));
#if defined(__x86_64__) || defined(__aarch64__) || defined(__wasm_simd128__)
    EXPECT_TRUE(d3d8::fast::kernelRuns(Kernel::kPortable));
#endif
    // CTest runs this once more with ZT_SPAN_KERNEL set, to each name and to no kernel's name.
    const char* forced = std::getenv("ZT_SPAN_KERNEL");
    Kernel expected = d3d8::fast::kernelRuns(Kernel::kWide16) ? Kernel::kWide16
                      : d3d8::fast::kernelRuns(Kernel::kWide) ? Kernel::kWide
                                                              : Kernel::kPortable;
    for (Kernel k : {Kernel::kGeneral, Kernel::kPortable, Kernel::kWide, Kernel::kWide16})
        if (forced && std::strcmp(forced, d3d8::fast::kernelName(k)) == 0 &&
            d3d8::fast::kernelRuns(k))
            expected = k;
    EXPECT_EQ(d3d8::fast::kernelInUse(), expected) << (forced ? forced : "(not set)");
    // A kernel that cannot run leaves the one in use as it was.
    for (Kernel k : {Kernel::kWide, Kernel::kWide16}) {
        if (!d3d8::fast::kernelRuns(k)) {
            EXPECT_EQ(d3d8::fast::useKernel(k), expected);
        }
    }
}

TEST_F(RasterTest, TexturesOneTexelAcrossOrDownDrawAlikeWithEveryKernel) {
    // A side of one texel makes the texel coordinate's shift as wide as the lane.
    for (const auto& size : {std::pair<UINT, UINT>{1, 1}, {1, 16}, {16, 1}}) {
        // Named copies, not structured bindings: the lambdas below capture them.
        const UINT w = size.first;
        const UINT h = size.second;
        IDirect3DTexture8* texture = makeTexture(w, h, [](int x, int y) {
            return (static_cast<uint32_t>(60 + 12 * (x + y)) << 24) | (0x102030u * (x + 1)) |
                   (0x400000u * y);
        });
        auto draw = [&] {
            beginFrame(texture);
            drawScreenQuad(10, 10, 200, 150, 0xFFFFFFFF, -1.3f, -0.7f, 2.6f, 3.1f);
            drawScreenQuad(50, 90, 300, 400, 0xA0FFC040, 0.2f, 0.1f, -2.9f, 1.7f);
            endFrame();
            return frame();
        };
        std::vector<uint32_t> reference;
        {
            const UsedKernel general(d3d8::fast::Kernel::kGeneral);
            reference = draw();
        }
        EXPECT_GT(coveredPixels(reference), 50000);
        forEachKernel([&](const char* kernel) {
            EXPECT_TRUE(draw() == reference) << kernel << ", " << w << " x " << h << " texels";
        });
        texture->Release();
    }
}

TEST_F(TextQuadTest, EveryKernelDrawsTheSameGlyphs) {
    const std::vector<Glyph> glyphs = scatter(300, true, true);
    for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
        // The general path draws exactly these glyphs (see above), so it is the reference.
        const std::vector<uint32_t> reference = drawText(glyphs, address, true);
        EXPECT_GT(coveredPixels(reference), 40000);
        forEachKernel([&](const char* kernel) {
            EXPECT_TRUE(drawText(glyphs, address, false) == reference)
                << kernel << " against the general path, address mode " << address;
        });
    }
}

// A scene of the program's kind: sprites of every layer, turned, some translucent, over an
// atlas of opaque, transparent and partly transparent texels, or with no texture bound (the
// atlas missing); then text-like quads in screen space with a tinted colour.
class SpriteSceneTest : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        atlas_ = makeTexture(256, 256, [](int x, int y) {
            const uint32_t a = static_cast<uint32_t>((x * 7 + y * 3) % 5) * 0x3F + 3;  // 3..255
            const uint32_t alpha = (x / 8 + y / 8) % 3 == 0 ? 0 : std::min<uint32_t>(a, 255);
            return (alpha << 24) | static_cast<uint32_t>(x * 0x010000 + y * 0x000100 + (x ^ y));
        });
    }
    void TearDown() override {
        if (atlas_) atlas_->Release();
        RasterTest::TearDown();
    }
    // general: drawn by the general path alone.
    std::vector<uint32_t> draw(bool general, bool textured = true) {
        const UsedKernel used(general ? d3d8::fast::Kernel::kGeneral : d3d8::fast::kernelInUse());
        beginFrame(textured ? atlas_ : nullptr);
        uint32_t seed = 12345;
        auto next = [&](float lo, float hi) {
            seed = seed * 1103515245u + 12345u;
            return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
        };
        for (int i = 0; i < 120; ++i) {
            const float z = i < 40 ? 51.0f : i < 100 ? 50.5f : 50.0f;
            const float size = next(2.0f, 14.0f);
            // Without a texture each sprite is a square of its diffuse colour: vary it.
            const int cell = i % 12;
            if (!textured)
                device_->SetTextureStageState(0, D3DTSS_COLORARG2,
                                              i % 4 == 0 ? D3DTA_CURRENT : D3DTA_DIFFUSE);
            drawSprite(next(-24, 24), next(-31, 31), z, next(-7, 7), cell, size, size,
                       static_cast<uint8_t>(i % 3 == 0 ? next(0, 255) : 255));
        }
        for (int i = 0; i < 20; ++i) {
            const float x = next(-20, 460), y = next(-20, 620), w = next(3, 60), h = next(3, 30);
            drawScreenQuad(x, y, x + w, y + h, 0x96FFC080, next(0, 1), next(0, 1), next(0, 1),
                           next(0, 1));
        }
        endFrame();
        return frame();
    }
    IDirect3DTexture8* atlas_ = nullptr;
};

TEST_F(SpriteSceneTest, EveryKernelDrawsWhatTheGeneralPathDraws) {
    // Every path reads the texels by the same fixed point, so nothing may differ at all.
    for (bool textured : {true, false}) {
        const std::vector<uint32_t> reference = draw(true, textured);
        EXPECT_GT(coveredPixels(reference), 50000);
        forEachKernel([&](const char* kernel) {
            EXPECT_TRUE(draw(false, textured) == reference)
                << kernel << (textured ? "" : ", no texture");
        });
    }
}

TEST_F(SpriteSceneTest, TheBenchmarkScenesDrawAlikeOnEveryPath) {
    // The recorded frames of the device benchmark (full pools, heavy and typical play): each
    // line a sprite, x y z angle cell width height alpha.
    for (const char* name : {"full", "heavy", "typical"}) {
        std::ifstream in(std::string(ZT_SCENE_DIR) + "/" + name + ".scene");
        ASSERT_TRUE(in) << name;
        struct Sprite {
            float x, y, z, angle, width, height;
            int cell, alpha;
        };
        std::vector<Sprite> sprites;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            Sprite p{};
            if (line.empty() || line[0] == '#') continue;
            if (fields >> p.x >> p.y >> p.z >> p.angle >> p.cell >> p.width >> p.height >> p.alpha)
                sprites.push_back(p);
        }
        ASSERT_GT(sprites.size(), 50u) << name;
        auto drawScene = [&] {
            beginFrame(atlas_);
            for (const Sprite& p : sprites)
                drawSprite(p.x, p.y, p.z, p.angle, p.cell, p.width, p.height,
                           static_cast<uint8_t>(p.alpha));
            endFrame();
            return frame();
        };
        std::vector<uint32_t> reference;
        forEachKernel([&](const char* kernel) {
            const std::vector<uint32_t> f = drawScene();
            if (reference.empty()) {
                reference = f;
                EXPECT_GT(coveredPixels(f), 20000) << name;
            }
            EXPECT_TRUE(f == reference) << kernel << " against the general path, " << name;
        });
    }
}

}  // namespace
}  // namespace d3d8test
