// renderFrame's device calls, states and texts in their order, on a recording device.

#include <cstring>
#include <ostream>
#include <string>

#include "render/frame.h"
#include "render/texts.h"
#include "tests/render/render_fixture.h"

namespace rendertest {
namespace {

// Everything before the first sprite but the render and texture-stage states: the clear, the
// scene, the camera and the atlas. What the states do to a frame is shown by the software frames
// (frame_pixels_test.cpp: depth-ordered layers, point-sampled cells, the fading particle's blend).
const CallLog kSetUp = {
    "Clear(0, null, 0x3, 0xff004040, 1, 0)",
    "BeginScene",
    "SetTransform(2)",  // view
    "SetTransform(3)",  // projection
    "SetVertexShader(0x142)",
    "SetTexture(0)",
};

CallLog withoutStates(const CallLog& log) {
    CallLog kept;
    for (const std::string& call : log)
        if (call.rfind("SetRenderState(", 0) != 0 && call.rfind("SetTextureStageState(", 0) != 0)
            kept.push_back(call);
    return kept;
}

const CallLog kOneSprite = {"SetTransform(256)", "DrawPrimitiveUP(6, 2, 24)"};

CallLog join(std::initializer_list<CallLog> parts) {
    CallLog all;
    for (const CallLog& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

using RenderFrameCalls = RecordingTest;

TEST_F(RenderFrameCalls, FirstFrameWithFontMakesTheWholeSequence) {
    RecordingFont recordingFont(log);
    font = &recordingFont;
    FakeTexture atlas(log, "atlas");
    textures[0] = &atlas;

    renderFrame(world, 0);

    const CallLog expected = join(
        {kSetUp,
         kOneSprite,  // the ship, the only live entry
         {"SetVertexShader(0x144)", "DrawTextA(-1, {10, 10, 480, 640}, 0x40, 0x96ffffff)",
          "DrawTextA(-1, {10, 620, 480, 640}, 0x40, 0x78ffffff)", "EndScene", "Present(whole)"}});
    EXPECT_EQ(withoutStates(log), expected);
    EXPECT_EQ(recorder.texture(), &atlas);
    ASSERT_EQ(recordingFont.texts.size(), 2u);
    EXPECT_EQ(recordingFont.texts[0],
              "SCORE 0  \x81\x52(\x81\x4c"
              "3`)\x83\x6d");
    EXPECT_EQ(recordingFont.texts[1], "Zantoria / ver 0.5 / by Kestamir / FPS 0");
}

TEST_F(RenderFrameCalls, WithoutFontOrAtlasTheRestIsDrawnAndTheEmptySlotIsSet) {
    renderFrame(world, 12);

    const CallLog expected =
        join({kSetUp, kOneSprite, {"SetVertexShader(0x144)", "EndScene", "Present(whole)"}});
    EXPECT_EQ(withoutStates(log), expected);
    EXPECT_EQ(recorder.texture(), nullptr);
}

TEST_F(RenderFrameCalls, PassesRunActorsThenBulletsThenParticlesWhateverTheSlots) {
    // The nearest pool in the lowest slots, the farthest in the highest.
    world.particles[0].life = 5;
    world.particles[0].size = 1.0f;
    world.particles[0].cell = 8;
    world.bullets[0].alive = 1;
    world.bullets[0].kind = 2;
    world.bullets[499].alive = 1;
    world.bullets[499].kind = 0;
    world.actors[39].hp = 1;
    world.actors[39].type = 12;

    renderFrame(world, 0);

    ASSERT_EQ(recorder.sprites.size(), 5u);
    const float depths[] = {51.0f, 51.0f, 50.5f, 50.5f, 50.0f};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(recorder.sprites[i].world._43, depths[i]) << i;
    // Within a pass, ascending slots: the ship (cell 0) before type 12 (cell 9).
    EXPECT_EQ(recorder.sprites[0].vertices[1].u, 0.0f);
    EXPECT_EQ(recorder.sprites[1].vertices[1].u, 0.25f);
    EXPECT_EQ(recorder.sprites[1].vertices[1].v, 0.5f);
}

TEST_F(RenderFrameCalls, FailedPresentResetsOnceAfterEndSceneWithTheSavedParameters) {
    presentParams.BackBufferWidth = 480;
    presentParams.BackBufferHeight = 640;
    presentParams.BackBufferFormat = D3DFMT_R5G6B5;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParams.Windowed = TRUE;
    recorder.presentResult = D3DERR_DEVICELOST;
    recorder.resetResult = D3DERR_DEVICELOST;  // a failed reset changes nothing more

    renderFrame(world, 0);
    EXPECT_EQ(from("EndScene"), (CallLog{"EndScene", "Present(whole)", "Reset"}));
    ASSERT_EQ(recorder.resetPointers.size(), 1u);
    EXPECT_EQ(recorder.resetPointers[0], &presentParams);
    EXPECT_EQ(recorder.resets[0].BackBufferFormat, D3DFMT_R5G6B5);

    // The next frame draws as usual and tries once more.
    log.clear();
    renderFrame(world, 0);
    EXPECT_EQ(log.front(), kSetUp.front());
    EXPECT_EQ(from("EndScene"), (CallLog{"EndScene", "Present(whole)", "Reset"}));
    EXPECT_EQ(recorder.resetPointers.size(), 2u);
}

TEST_F(RenderFrameCalls, SuccessfulPresentNeverResets) {
    recorder.presentResult = S_FALSE;  // a success code other than zero is still a success
    renderFrame(world, 0);
    EXPECT_TRUE(recorder.resetPointers.empty());
}

TEST_F(RenderFrameCalls, CameraAtItsResetValuesGivesTheIdentityViewAndTheFixedProjection) {
    renderFrame(world, 0);

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(recorder.transforms.at(D3DTS_VIEW).m[r][c], r == c ? 1.0f : 0.0f)
                << r << c;

    // 60 degrees of the program's degree factor: cot(fov / 2) = 1.7320508, aspect 0.75.
    const D3DMATRIX& p = recorder.transforms.at(D3DTS_PROJECTION);
    EXPECT_NEAR(p._22, 1.7320508f, 1e-6f);
    EXPECT_NEAR(p._11, 1.7320508f / 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(p._33, 100.0f / 99.0f);
    EXPECT_FLOAT_EQ(p._43, -100.0f / 99.0f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);
    // A point at (22, 0, 51) is just inside the right edge; at 22.2 it is outside.
    EXPECT_LT(22.0f * p._11 / 51.0f, 1.0f);
    EXPECT_GT(22.2f * p._11 / 51.0f, 1.0f);
}

TEST_F(RenderFrameCalls, CameraFieldsPlaceTheEyeAndRollTheUpDirection) {
    world.camera = {2.0f, -3.0f, 4.0f, 1.5707964f};
    renderFrame(world, 0);
    const D3DMATRIX& v = recorder.transforms.at(D3DTS_VIEW);
    // Rolled a quarter turn: up is (sin -roll, cos -roll) = -x, so world +y lies to the right.
    EXPECT_NEAR(v._11, 0.0f, 1e-6f);
    EXPECT_NEAR(v._21, 1.0f, 1e-6f);
    EXPECT_NEAR(v._12, -1.0f, 1e-6f);
    EXPECT_NEAR(v._33, 1.0f, 1e-6f);
    // The eye maps to the origin.
    EXPECT_NEAR(2.0f * v._11 - 3.0f * v._21 + 4.0f * v._31 + v._41, 0.0f, 1e-5f);
    EXPECT_NEAR(2.0f * v._12 - 3.0f * v._22 + 4.0f * v._32 + v._42, 0.0f, 1e-5f);
    EXPECT_NEAR(2.0f * v._13 - 3.0f * v._23 + 4.0f * v._33 + v._43, 0.0f, 1e-5f);
}

struct ScoreCase {
    const char* name;
    int32_t score;
    int32_t hp;
    const char* expected;  // code page 932 bytes
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ScoreLine : public RecordingTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreLine, FormatsScoreTimesTenAndTheShipsHitPoints) {
    world.score = GetParam().score;
    world.actors[world.playerSlot].hp = GetParam().hp;
    char buffer[kTextBufferSize];
    formatScoreLine(buffer, world);
    EXPECT_STREQ(buffer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreLine,
    ::testing::Values(ScoreCase{"first_frame", 0, 3,
                                "SCORE 0  \x81\x52(\x81\x4c"
                                "3`)\x83\x6d"},
                      ScoreCase{"times_ten", 37, 3,
                                "SCORE 370  \x81\x52(\x81\x4c"
                                "3`)\x83\x6d"},
                      // The ship destroyed: its free slot keeps hp 0 for the rest of the run.
                      ScoreCase{"ship_destroyed", 12345, 0,
                                "SCORE 123450  \x81\x52(\x81\x4c"
                                "0`)\x83\x6d"},
                      // Past the 32-bit range the shown score wraps rather than overflowing.
                      ScoreCase{"wraps", 214748365, 1,
                                "SCORE -2147483646  \x81\x52(\x81\x4c"
                                "1`)\x83\x6d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BannerLine, ShowsVersionAndFramesPerSecondEvenAtTheWidestNumber) {
    char buffer[kTextBufferSize];
    formatBannerLine(buffer, 34);
    EXPECT_STREQ(buffer, "Zantoria / ver 0.5 / by Kestamir / FPS 34");
    formatBannerLine(buffer, -2147483647 - 1);
    EXPECT_STREQ(buffer, "Zantoria / ver 0.5 / by Kestamir / FPS -2147483648");
}

}  // namespace
}  // namespace rendertest
