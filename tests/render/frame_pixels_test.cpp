// Frames rendered by the software device on a scripted host and read back by pixel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "game/world.h"
#include "platform/d3d8/device.h"
#include "platform/host/scripted_host.h"
#include "platform/win32/platform_state.h"
#include "render/frame.h"
#include "render/graphics.h"
#include "tests/render/render_fixture.h"
#include "tests/support/scratch_folder.h"

namespace rendertest {
namespace {

// The clear colour without its alpha byte. The helper at() masks that byte off, so the colours
// compared in these tests are 24-bit ones.
constexpr uint32_t kTeal = 0x004040;
constexpr int kWidth = 480;
constexpr int kHeight = 640;

// Leaves all messages to the default handling; the tests need a window for the device, not one
// that reacts.
LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Starts inside out, with left at 480 and right at -1, so the first pixel taken in through min and
// max sets all four edges. A box that took in no pixel keeps right below left and counts as empty;
// its width() would be -480, so tests check empty() before measuring.
struct Box {
    int left = kWidth;
    int top = kHeight;
    int right = -1;  // inclusive
    int bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left; }
};

class SoftwareFrame : public ::testing::Test {
  protected:
    // The globals and the platform state are reset before the scripted host is installed, so
    // nothing from an earlier test carries over, and the window is created after that. The device
    // is left to startDevice(), which lets a test change the host's settings first.
    void SetUp() override {
        clearGraphicsGlobals();
        win32::resetPlatformState();
        host::setCurrent(&host);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = testWindowProc;
        windowClass.lpszClassName = "BASE";
        RegisterClassA(&windowClass);
        // The outer size adds the frame on both sides and the caption to 480 by 640, so that the
        // client area, where the frame is shown, comes out at exactly that size.
        window = CreateWindowExA(
            0, "BASE", "Zantoria", WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
            CW_USEDEFAULT, 480 + 2 * GetSystemMetrics(SM_CXDLGFRAME),
            640 + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION), nullptr,
            nullptr, nullptr, nullptr);
        resetWorld(world);
    }
    // Graphics are released while the host is still installed. The host is a member of the fixture
    // and is destroyed after this, so the current pointer has to be cleared here or it would
    // dangle.
    void TearDown() override {
        releaseGraphics();
        clearGraphicsGlobals();
        host::setCurrent(nullptr);
        win32::resetPlatformState();
    }

    // A failed assertion in this helper returns from the helper alone; the calling test goes on to
    // its next line.
    void startDevice() {
        ASSERT_TRUE(initDirect3D());
        ASSERT_TRUE(initDevice(window));
    }

    // An atlas whose cells are flat opaque colours, so a pixel tells which cell it came from.
    // Cell 0 is split: its top half `top`, its bottom half `bottom`.
    void useCellColourAtlas(const uint32_t (&cells)[16], uint32_t top, uint32_t bottom) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        // The texture is 64 pixels square with four cells of 16 pixels a side. Rows are stepped by
        // the locked pitch in bytes, because a row may take more memory than its 64 pixels.
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 64; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < 64; ++x) {
                // Cells are numbered along the rows: pixel (20, 40) gives (40 / 16) * 4 + 20 / 16
                // = 9.
                const int cell = (y / 16) * 4 + x / 16;
                uint32_t colour = cells[cell];
                if (cell == 0) colour = y < 8 ? top : bottom;
                row[x] = 0xFF000000u | colour;
            }
        }
        texture->UnlockRect(0);
        // The reference from CreateTexture passes to the global slot, so it is not released here.
        textures[0] = texture;
    }

    // Draws one frame and hands back what the host was shown. The size is checked because at()
    // computes its index with kWidth and would read the wrong pixels from a frame of another
    // width.
    const std::vector<uint32_t>& render(int fps = 0) {
        renderFrame(world, fps);
        EXPECT_EQ(host.lastFrameWidth(), kWidth);
        EXPECT_EQ(host.lastFrameHeight(), kHeight);
        return host.lastFrame();
    }

    // Rows lie one after another from the top, so (240, 320) is entry 320 * 480 + 240 = 153840.
    // The coordinates are not checked.
    static uint32_t at(const std::vector<uint32_t>& frame, int x, int y) {
        return frame[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
    }

    // The bounding box of the pixels inside the area whose colour is not the clear colour.
    static Box notTeal(const std::vector<uint32_t>& frame, int left, int top, int right,
                       int bottom) {
        // The area's right and bottom are exclusive, while the edges of the box returned are
        // inclusive.
        Box box;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                if (at(frame, x, y) == kTeal) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        return box;
    }

    host::ScriptedHost host;
    HWND window = nullptr;
    World world;
};

// The colours all differ, so a pixel names its cell. Entry 0 is not used, since useCellColourAtlas
// paints cell 0 from its two separate colours. Cells 7 and 8 are the pure green and blue that the
// layer test looks for.
const uint32_t kCellColours[16] = {0x000000, 0x110000, 0x220000, 0x330000, 0x440000, 0x550000,
                                   0x660000, 0x00FF00, 0x0000FF, 0x990000, 0xAA0000, 0xBB0000,
                                   0xCC0000, 0xDD0000, 0xEE0000, 0xFF0000};

TEST_F(SoftwareFrame, FirstFrameIsTealWithTheUprightShipSquareOfCellZeroAtTheCentre) {
    startDevice();
    useCellColourAtlas(kCellColours, 0xFFFF00, 0xFF00FF);
    const std::vector<uint32_t>& frame = render();

    EXPECT_EQ(at(frame, 0, 0), kTeal);
    EXPECT_EQ(at(frame, 479, 639), kTeal);
    EXPECT_EQ(at(frame, 240, 100), kTeal);

    const Box ship = notTeal(frame, 0, 40, kWidth, 600);  // between the two text lines
    ASSERT_FALSE(ship.empty());
    // 6 units at 10.87 pixels a unit.
    EXPECT_NEAR(ship.width(), 65, 2);
    // The vertical scale equals the horizontal one, which keeps the sprite square: at depth 51,
    // 320 * 1.7320508 / 51 and 240 * 2.3094 / 51 both give 10.87 pixels a unit.
    EXPECT_NEAR(ship.height(), 65, 2);
    // Pixel indices run from 0 to 479, so their middle is 239.5, and likewise 319.5 down the
    // height.
    EXPECT_NEAR((ship.left + ship.right) / 2.0, 239.5, 1.0);
    EXPECT_NEAR((ship.top + ship.bottom) / 2.0, 319.5, 1.0);
    // Upright: the cell's top half on top. Nothing of another cell shows.
    EXPECT_EQ(at(frame, 240, ship.top + 5), 0xFFFF00u);
    EXPECT_EQ(at(frame, 240, ship.bottom - 5), 0xFF00FFu);
    // The outermost ring of pixels is left out; inside it, a single pixel of any third colour
    // fails the test.
    for (int y = ship.top + 1; y < ship.bottom; ++y)
        for (int x = ship.left + 1; x < ship.right; ++x) {
            const uint32_t pixel = at(frame, x, y);
            ASSERT_TRUE(pixel == 0xFFFF00u || pixel == 0xFF00FFu) << x << "," << y;
        }
}

// One slot for each pool, so the same three sprites can be placed in different slots. The name
// becomes the test's suffix.
struct LayerLayout {
    const char* name;
    int actorSlot;
    int bulletSlot;
    int particleSlot;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const LayerLayout& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SoftwareFrameLayers : public SoftwareFrame,
                            public ::testing::WithParamInterface<LayerLayout> {};

TEST_P(SoftwareFrameLayers, ParticleIsInFrontOfTheBulletInFrontOfTheActor) {
    startDevice();
    useCellColourAtlas(kCellColours, 0xFF0000, 0xFF0000);  // the ship's cell all red
    const LayerLayout& layout = GetParam();
    // Frees the ship's slot before the actor is placed. The order matters, because one layout puts
    // the actor in slot 0 itself.
    world.actors[0].hp = 0;
    world.actors[static_cast<size_t>(layout.actorSlot)] = Actor{0.0f, 0.0f, 0.0f, 0, 3, 0, 0, 0};
    world.bullets[static_cast<size_t>(layout.bulletSlot)] = Bullet{0.0f, 0.0f, 0.0f, 2, 1, 0, 0};
    Particle& particle = world.particles[static_cast<size_t>(layout.particleSlot)];
    particle = Particle{};
    // Full opacity, so the blend leaves the cell's colour exact and the pixel can be compared for
    // equality.
    particle.alpha = 255;
    particle.size = 2.0f;
    particle.cell = 8;
    particle.life = 9;

    // All three sprites cover the centre, so each probe has to step past the nearer ones. With
    // half widths of 1, 2 and 3 units, the particle ends near x = 251, the bullet near 262 and the
    // actor near 273.
    const std::vector<uint32_t>& frame = render();
    // Particle 2 units wide, bullet 4, actor 6, all centred: walk right from the centre.
    EXPECT_EQ(at(frame, 242, 320), 0x0000FFu);  // 0.2 units: particle (cell 8)
    EXPECT_EQ(at(frame, 256, 320), 0x00FF00u);  // 1.5 units: bullet (cell 7)
    EXPECT_EQ(at(frame, 267, 320), 0xFF0000u);  // 2.5 units: actor (cell 0)
    EXPECT_EQ(at(frame, 280, 320), kTeal);      // 3.7 units: nothing
}

// A fading particle is blended over what lies behind it by its opacity: the texel's alpha times
// the particle's, source alpha over inverse source alpha.
TEST_F(SoftwareFrame, AFadingParticleBlendsOverTheField) {
    startDevice();
    useCellColourAtlas(kCellColours, 0xFF0000, 0xFF0000);
    world.actors[0].hp = 0;
    Particle& particle = world.particles[0];
    particle = Particle{};
    particle.alpha = 128;
    particle.size = 2.0f;
    particle.cell = 8;  // opaque blue in this atlas
    particle.life = 9;

    const std::vector<uint32_t>& frame = render();
    const uint32_t pixel = at(frame, 240, 320);
    const auto channel = [&](int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    // 128/255 of blue over 127/255 of teal (0x004040).
    EXPECT_NEAR(channel(16), 0, 1);
    // In numbers, green is 64 * 127 / 255 = 31 and blue (255 * 128 + 64 * 127) / 255 = 159. The
    // margin of 2 allows for rounding in the blend.
    EXPECT_NEAR(channel(8), 0x40 * 127 / 255, 2);
    EXPECT_NEAR(channel(0), (0xFF * 128 + 0x40 * 127) / 255, 2);
}

// The two layouts reverse the slot order between the pools. The same picture from both shows that
// the layering comes from the pool and not from the slot.
INSTANTIATE_TEST_SUITE_P(Slots, SoftwareFrameLayers,
                         ::testing::Values(LayerLayout{"nearest_in_lowest_slots", 39, 499, 0},
                                           LayerLayout{"nearest_in_highest_slots", 0, 0, 49}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoftwareFrame, RealAtlasAndFontDrawTheShipAndBothTextLines) {
    startDevice();
    loadTextures();  // tex1.dds from the working directory, beside the program
    ASSERT_NE(textures[0], nullptr) << "tex1.dds is built into the tests' working directory";
    createFont(16);
    // Skipping returns from the test body, and TearDown still runs.
    if (font == nullptr) GTEST_SKIP() << "no font for the face name on this machine";
    const std::vector<uint32_t>& frame = render();

    const Box ship = notTeal(frame, 160, 240, 320, 400);
    ASSERT_FALSE(ship.empty());
    // The quad is about 65 pixels wide, and 2 more are allowed for edge rounding, as in the
    // flat-colour test.
    EXPECT_LE(ship.width(), 67);
    EXPECT_LE(ship.height(), 67);
    EXPECT_GT(ship.width(), 20);  // the art fills a good part of its cell

    // The score line from (10, 10) and the banner from (10, 620), 16 pixels high.
    const Box score = notTeal(frame, 0, 0, kWidth, 40);
    ASSERT_FALSE(score.empty());
    EXPECT_GE(score.left, 10);
    EXPECT_GE(score.top, 10);
    EXPECT_LE(score.bottom, 10 + 18);
    EXPECT_GT(score.width(), 100);  // "SCORE 0  " and the face after it
    const Box face = notTeal(frame, score.left + 60, 0, kWidth, 40);
    EXPECT_FALSE(face.empty()) << "the face characters are drawn";

    const Box banner = notTeal(frame, 0, 600, kWidth, kHeight);
    ASSERT_FALSE(banner.empty());
    EXPECT_GE(banner.left, 10);
    EXPECT_GE(banner.top, 620);
    EXPECT_GT(banner.width(), 200);

    // Glyphs are white at partial opacity over teal: brighter than the field, never opaque white.
    uint32_t brightest = 0;
    // Red is compared because the clear colour has none, so any red in this strip comes from text.
    // The score line's white at opacity 0x96 can reach about 150 over it, which lies between the
    // two bounds.
    for (int y = score.top; y <= score.bottom; ++y)
        for (int x = score.left; x <= score.right; ++x)
            brightest = std::max(brightest, at(frame, x, y) >> 16);
    EXPECT_GT(brightest, 0x40u);
    EXPECT_LT(brightest, 0xFFu);
}

// The font lists each glyph as a square the software device draws whole; if the two ever stop
// agreeing on that listing, text falls back to drawing triangles one by one and this shows it.
TEST_F(SoftwareFrame, BothTextLinesAreDrawnEntirelyAsListedSquares) {
    startDevice();
    loadTextures();
    createFont(16);
    if (font == nullptr) GTEST_SKIP() << "no font for the face name on this machine";
    // This has to stay a reference, since the counters go on rising as the device draws; the
    // snapshots below are copies, and the differences are taken against them.
    const auto& counts = static_cast<d3d8::Device*>(device)->drawCounts();
    render();  // the glyph cache warms up
    const d3d8::DrawCounts beforeText = counts;
    render();
    const uint64_t textFrameSquares = counts.listedSquares - beforeText.listedSquares;
    const uint64_t textFrameTriangles = counts.triangles - beforeText.triangles;

    // Without a font the same frame draws the sprites alone, which gives the triangle count to
    // compare with. The pointer is put back before any check, so teardown finds the font in its
    // global.
    ID3DXFont* const kept = font;
    font = nullptr;
    const d3d8::DrawCounts beforeSprites = counts;
    render();
    font = kept;
    EXPECT_EQ(counts.listedSquares - beforeSprites.listedSquares, 0u);
    // Equal triangle counts with and without text mean that the text added none.
    EXPECT_EQ(textFrameTriangles, counts.triangles - beforeSprites.triangles)
        << "the text lines drew triangles off the listed-square path";

    // At least one square per visible character of the banner, the score line's on top.
    char banner[kTextBufferSize];
    // Formatted with 0, the frame rate render() passes by default, so this is the banner that was
    // drawn.
    formatBannerLine(banner, 0);
    uint64_t bannerGlyphs = 0;
    // Each character other than a space adds one: 31 for the banner at version 0.5. The comparison
    // is strict because the score line has squares of its own.
    for (const char* c = banner; *c != '\0'; ++c) bannerGlyphs += *c != ' ';
    EXPECT_GT(textFrameSquares, bannerGlyphs);
}

TEST_F(SoftwareFrame, WithoutAFontTheTextLinesAreMissingAndTheRestIsDrawn) {
    startDevice();
    useCellColourAtlas(kCellColours, 0xFFFF00, 0xFF00FF);
    // Guards the premise: SetUp clears the globals and this test makes no font.
    ASSERT_EQ(font, nullptr);
    const std::vector<uint32_t>& frame = render();
    // These are the strips where the text lines go. The ship covers about rows 287 to 352, so it
    // cannot reach into either of them.
    EXPECT_TRUE(notTeal(frame, 0, 0, kWidth, 40).empty());
    EXPECT_TRUE(notTeal(frame, 0, 600, kWidth, kHeight).empty());
    EXPECT_FALSE(notTeal(frame, 0, 40, kWidth, 600).empty());
}

TEST_F(SoftwareFrame, WithoutTheAtlasFileTheSquaresAreDrawnUntexturedAndNothingIsShown) {
    startDevice();
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path empty = testsupport::scratchFolder() / "no-atlas";
    std::filesystem::create_directory(empty);
    // The working directory belongs to the whole process. It is changed just for the load and
    // restored before the first check, so a failed assertion cannot leave later tests in the wrong
    // folder, and the scratch folder is no longer current when it is removed.
    std::filesystem::current_path(empty);
    loadTextures();
    std::filesystem::current_path(before);
    std::filesystem::remove(empty);

    EXPECT_EQ(textures[0], nullptr);
    EXPECT_TRUE(host.messageBoxes().empty());
    const std::vector<uint32_t>& frame = render();
    const Box ship = notTeal(frame, 0, 40, kWidth, 600);
    ASSERT_FALSE(ship.empty());
    EXPECT_NEAR(ship.width(), 65, 2);
    // One flat colour over the whole square.
    const uint32_t centre = at(frame, 240, 320);
    for (int y = ship.top + 1; y < ship.bottom; ++y)
        for (int x = ship.left + 1; x < ship.right; ++x)
            ASSERT_EQ(at(frame, x, y), centre) << x << "," << y;
}

TEST_F(SoftwareFrame, LostDeviceResetsUntilRestoredAndTheAtlasSurvives) {
    startDevice();
    useCellColourAtlas(kCellColours, 0xFFFF00, 0xFF00FF);
    render();
    // Frames shown so far; later checks compare with this count to tell whether a frame reached
    // the host.
    const uint64_t shown = host.presentCount();

    host.setDeviceLost(true);
    renderFrame(world, 0);
    renderFrame(world, 0);
    EXPECT_EQ(host.presentCount(), shown);

    host.setDeviceLost(false);
    // A frame whose present fails resets the device but is not itself shown, so the first frame
    // after the device returns may still be lost. Up to three are tried, stopping at the first one
    // shown.
    for (int i = 0; i < 3 && host.presentCount() == shown; ++i) renderFrame(world, 0);
    ASSERT_GT(host.presentCount(), shown);
    // Reads the frame already shown; render() would draw another one.
    const std::vector<uint32_t>& frame = host.lastFrame();
    EXPECT_EQ(at(frame, 240, 300), 0xFFFF00u);  // the managed atlas is still there
    EXPECT_EQ(at(frame, 240, 340), 0xFF00FFu);
}

// What the host claims to support, and whether initDevice should then succeed.
struct SupportCase {
    const char* name;
    host::DeviceSupport support;
    bool made;
};

void PrintTo(const SupportCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceSupportCases : public SoftwareFrame,
                           public ::testing::WithParamInterface<SupportCase> {};

TEST_P(DeviceSupportCases, FallsBackSilentlyOrShowsTheSecondBox) {
    // Set before the Direct3D object is made, so both steps of the start see the same support.
    host.setDeviceSupport(GetParam().support);
    ASSERT_TRUE(initDirect3D());
    EXPECT_EQ(initDevice(window), GetParam().made);
    if (GetParam().made) {
        EXPECT_NE(device, nullptr);
        EXPECT_TRUE(host.messageBoxes().empty());
        render();
        EXPECT_EQ(host.presentCount(), 1u);
    } else {
        EXPECT_EQ(device, nullptr);
        // A failed initDevice must leave both globals null, not just the device.
        EXPECT_EQ(direct3d, nullptr);
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_EQ(host.messageBoxes()[0].text, "Direct3D の初期化に失敗しました。");
        EXPECT_EQ(host.messageBoxes()[0].caption, "Zantoria");
    }
}

// The rows take support away step by step. Any one remaining kind is enough for a device; only the
// row with none expects failure.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeviceSupportCases,
    ::testing::Values(SupportCase{"hardware", {true, true, true}, true},
                      SupportCase{"no_hardware_vertex_processing", {true, false, true}, true},
                      SupportCase{"reference_only", {false, false, true}, true},
                      SupportCase{"nothing", {false, false, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoftwareFrame, WithoutVideoTheDirect3DObjectFailsWithTheFirstBox) {
    host.setVideoAvailable(false);
    EXPECT_FALSE(initDirect3D());
    EXPECT_EQ(direct3d, nullptr);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Direct3D の作成に失敗しました。");
    // This caption differs from that of the device failure, so the two boxes can be told apart by
    // it as well as by their text.
    EXPECT_EQ(host.messageBoxes()[0].caption, "Base");
}

TEST_F(SoftwareFrame, BackBufferTakesTheDesktopFormat) {
    // Has to come before startDevice(), during which the back buffer format is filled in.
    host.setDesktopFormat(D3DFMT_R5G6B5);
    startDevice();
    EXPECT_EQ(presentParams.BackBufferFormat, D3DFMT_R5G6B5);
}

}  // namespace
}  // namespace rendertest
