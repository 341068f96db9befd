// The device attempts, the saved presentation parameters, the failure box and the release order,
// with a fake Direct3D object.

#include <cstring>

#include "platform/host/scripted_host.h"
#include "render/graphics.h"
#include "render/texts.h"
#include "tests/render/render_fixture.h"

namespace rendertest {
namespace {

// Drives initDevice and releaseGraphics against fake interfaces and checks what each creation
// attempt was given, what is kept in presentParams and what a total failure or a shutdown leaves
// in the globals. The fakes share one log, so the order of calls across different objects can be
// compared. Every fixture test starts with empty graphics globals, the scripted host as current
// host and direct3d pointing at the fake, which hands out the recorder when an attempt succeeds.
// The globals then point at members of the fixture, so TearDown empties them before those members
// are destroyed.
class DeviceCreation : public ::testing::Test {
  protected:
    void SetUp() override {
        clearGraphicsGlobals();
        host::setCurrent(&host);
        direct3d = &fakeDirect3D;
        fakeDirect3D.deviceToReturn = &recorder;
    }
    void TearDown() override {
        clearGraphicsGlobals();
        host::setCurrent(nullptr);
    }

    // An arbitrary non-null handle. The fake Direct3D object only stores it, so a test can check
    // that it arrives unchanged.
    HWND window = reinterpret_cast<HWND>(uintptr_t{7});
    host::ScriptedHost host;
    // Must stay declared before the two fakes: both keep a reference to it, and members are built
    // in declaration order.
    CallLog log;
    RecordingDevice recorder{log};
    FakeDirect3D fakeDirect3D{log};
};

// Compares field by field, so a failure names the field that differs. Only the back buffer format
// varies between tests, because a windowed Direct3D 8 device takes the format of the desktop.
void expectFilledRecord(const D3DPRESENT_PARAMETERS& p, D3DFORMAT desktop) {
    EXPECT_EQ(p.BackBufferWidth, 480u);
    EXPECT_EQ(p.BackBufferHeight, 640u);
    EXPECT_EQ(p.BackBufferFormat, desktop);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.FullScreen_PresentationInterval, 0u);
}

TEST_F(DeviceCreation, FirstAttemptIsTheHardwareDeviceForTheFocusWindow) {
    fakeDirect3D.desktopFormat = D3DFMT_R5G6B5;  // a 16-bit desktop
    ASSERT_TRUE(initDevice(window));

    EXPECT_EQ(device, &recorder);
    // The display mode has to be asked for first, since its format goes into the record passed to
    // CreateDevice.
    EXPECT_EQ(log, (CallLog{"GetAdapterDisplayMode(0)", "CreateDevice"}));
    ASSERT_EQ(fakeDirect3D.attempts.size(), 1u);
    const FakeDirect3D::Attempt& first = fakeDirect3D.attempts[0];
    EXPECT_EQ(first.adapter, 0u);
    EXPECT_EQ(first.type, D3DDEVTYPE_HAL);
    EXPECT_EQ(first.behaviour, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_EQ(first.window, window);
    expectFilledRecord(first.params, D3DFMT_R5G6B5);
    expectFilledRecord(presentParams, D3DFMT_R5G6B5);
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DeviceCreation, FallsBackInOrderAndStopsAtTheFirstSuccess) {
    const struct {
        int succeedOn;
        size_t attempts;
    } cases[] = {{2, 2}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.succeedOn);
        // The fake numbers an attempt by the length of this list. With the two entries of the
        // first case left in, the next attempt would be number 3 and the second case would succeed
        // at once.
        fakeDirect3D.attempts.clear();
        fakeDirect3D.succeedOnAttempt = c.succeedOn;
        // Emptied so that the check below proves this round set it, not the round before.
        device = nullptr;
        ASSERT_TRUE(initDevice(window));
        EXPECT_EQ(device, &recorder);
        ASSERT_EQ(fakeDirect3D.attempts.size(), c.attempts);
        // The expected ladder: hardware device with hardware vertex processing, the same device
        // with software vertex processing, then the reference rasteriser. A case that succeeds on
        // attempt 2 checks only the first two steps.
        const D3DDEVTYPE types[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
        const DWORD flags[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING};
        for (size_t i = 0; i < c.attempts; ++i) {
            EXPECT_EQ(fakeDirect3D.attempts[i].type, types[i]) << i;
            EXPECT_EQ(fakeDirect3D.attempts[i].behaviour, flags[i]) << i;
            EXPECT_EQ(fakeDirect3D.attempts[i].window, window) << i;
        }
        EXPECT_TRUE(host.messageBoxes().empty());  // a fallback is silent
    }
}

TEST_F(DeviceCreation, SavedParametersKeepTheFilledValuesWhateverTheAttemptsWrite) {
    // The fake now overwrites the back buffer count and format during each of the three attempts.
    fakeDirect3D.scribbleOnRecord = true;
    fakeDirect3D.succeedOnAttempt = 3;
    ASSERT_TRUE(initDevice(window));

    ASSERT_EQ(fakeDirect3D.attempts.size(), 3u);
    // The fake copies the record before it scribbles, so the first attempt still shows the filled
    // values. Later copies may already hold the scribbles and are compared by address only.
    expectFilledRecord(fakeDirect3D.attempts[0].params, D3DFMT_X8R8G8B8);
    // Every attempt is handed the same record; the saved copy is not that record.
    EXPECT_EQ(fakeDirect3D.attempts[1].pointer, fakeDirect3D.attempts[0].pointer);
    EXPECT_EQ(fakeDirect3D.attempts[2].pointer, fakeDirect3D.attempts[0].pointer);
    EXPECT_NE(fakeDirect3D.attempts[0].pointer, &presentParams);
    expectFilledRecord(presentParams, D3DFMT_X8R8G8B8);
}

TEST_F(DeviceCreation, AllThreeFailingShowsTheSecondBoxAndReleasesTheDirect3DObject) {
    // Attempts are numbered from 1, so 0 matches none of them.
    fakeDirect3D.succeedOnAttempt = 0;
    EXPECT_FALSE(initDevice(window));

    EXPECT_EQ(fakeDirect3D.attempts.size(), 3u);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(direct3d, nullptr);
    // The count starts at 1, so zero means exactly one release.
    EXPECT_EQ(fakeDirect3D.refs, 0u);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Direct3D の初期化に失敗しました。");
    EXPECT_EQ(host.messageBoxes()[0].caption, "Zantoria");
}

TEST(ReleaseGraphics, ReleasesTexturesDeviceDirect3DThenFontAndClearsThem) {
    CallLog log;
    FakeTexture atlas(log, "atlas");
    RecordingDevice recorder(log);
    FakeDirect3D fakeDirect3D(log);
    RecordingFont recordingFont(log);
    clearGraphicsGlobals();
    // One slot is filled and the others stay null, so the single atlas entry in the log also shows
    // that empty slots are skipped.
    textures[0] = &atlas;
    device = &recorder;
    direct3d = &fakeDirect3D;
    font = &recordingFont;

    releaseGraphics();
    EXPECT_EQ(log,
              (CallLog{"atlas.Release", "device.Release", "direct3d.Release", "font.Release"}));
    EXPECT_EQ(textures[0], nullptr);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(direct3d, nullptr);
    EXPECT_EQ(font, nullptr);

    // Only what exists is released: a second shutdown, or a start that made less, releases nothing
    // twice.
    log.clear();
    // The fake's Release only counts down and deletes nothing, so the same object can be installed
    // again. The first call releases it alone and the second finds every global null.
    direct3d = &fakeDirect3D;
    releaseGraphics();
    releaseGraphics();
    EXPECT_EQ(log, (CallLog{"direct3d.Release"}));
    clearGraphicsGlobals();
}

}  // namespace
}  // namespace rendertest
