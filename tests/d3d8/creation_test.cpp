// The Direct3D object and device creation as the program's start-up relies on them, and the
// reference counts that tie devices, their Direct3D object and textures together.
#include "tests/d3d8/device_fixture.h"

#include "platform/common/window_handle.h"

namespace d3d8test {
namespace {

// Goes through start-up step by step against a scripted host that decides which video, desktop
// format and device types exist. The fixture supplies only the host and a window; each test
// creates the Direct3D object itself and, where it needs one, a device from it. Most checks read
// the count that Release returns, where 0 proves that nothing else still holds the object.
class CreationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host::setCurrent(&host_);
        window_ = platform::handleOf(host_.createWindow({"Zantoria", kWidth, kHeight, true, true}));
    }
    // The host is a member of the fixture and dies with it, so the global pointer must be cleared
    // first.
    void TearDown() override { host::setCurrent(nullptr); }
    host::ScriptedHost host_;
    HWND window_ = nullptr;
};

TEST_F(CreationTest, NoObjectWithoutVideoOrWithAnotherSdkVersion) {
    for (UINT version : {120u, 220u}) {
        IDirect3D8* d3d = Direct3DCreate8(version);
        ASSERT_NE(d3d, nullptr) << version;
        EXPECT_EQ(d3d->Release(), 0u);
    }
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    EXPECT_EQ(Direct3DCreate8(0), nullptr);
    // Tested last and with a version that is accepted, so only the missing video can explain the
    // null result.
    host_.setVideoAvailable(false);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
}

TEST_F(CreationTest, DisplayModeGivesTheDesktopFormatAndTheBackBufferTakesIt) {
    for (D3DFORMAT desktop : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        host_.setDesktopFormat(desktop);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, desktop);
        // The desktop's format is handed on to the back buffer, as the program does, so each pass
        // draws in a different pixel format.
        D3DPRESENT_PARAMETERS p = programParameters(mode.Format);
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        // A 16-bit desktop shows the colours that format holds.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The top byte is masked off because it carries no colour.
        const uint32_t shown = host_.lastFrame()[0] & 0x00FFFFFF;
        // In R5G6B5, red 0x12 keeps its upper five bits, 2, which widen to 0x10; green 0x34 keeps
        // six bits and returns as 0x34; blue 0x56 becomes 10 and widens to 0x52. The X8R8G8B8
        // desktop shows the colour unchanged.
        EXPECT_EQ(shown, desktop == D3DFMT_R5G6B5 ? 0x103452u : 0x123456u);
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
    }
}

// The program's three attempts, stopping at the first success; 0 when all fail.
int firstSuccessfulAttempt(IDirect3D8* d3d, HWND window, IDirect3DDevice8** device) {
    const struct {
        D3DDEVTYPE type;
        DWORD flags;
    } attempts[] = {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING}};
    // One record serves all the attempts, so a failed CreateDevice must leave it fit for the next
    // call.
    D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
    for (int i = 0; i < 3; ++i) {
        const HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, attempts[i].type, window,
                                             attempts[i].flags, &p, device);
        if (SUCCEEDED(hr)) return i + 1;
        // A failed attempt must not leave a device behind, since a caller that tests the pointer
        // would take it for a success.
        EXPECT_EQ(*device, nullptr);
    }
    return 0;
}

TEST_F(CreationTest, EachCreationAttemptCanBeMadeToFail) {
    // Pairs what the host claims to support with the number of the attempt that should succeed.
    // Hardware vertex processing without hardware acceleration, as in the third case, must not
    // help: both HAL attempts fail and the reference device is used.
    const struct {
        host::DeviceSupport support;
        int expected;
    } cases[] = {
        {{true, true, true}, 1},   {{true, false, true}, 2},  // no hardware vertex processing
        {{false, true, true}, 3},  // no hardware acceleration: the reference device
        {{false, false, true}, 3}, {{false, false, false}, 0},
    };
    for (const auto& c : cases) {
        host_.setDeviceSupport(c.support);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        IDirect3DDevice8* device = nullptr;
        EXPECT_EQ(firstSuccessfulAttempt(d3d, window_, &device), c.expected)
            << "hal " << c.support.hal << " hwvp " << c.support.hardwareVertexProcessing << " ref "
            << c.support.reference;
        EXPECT_EQ(device != nullptr, c.expected != 0);
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        // A count of 0 also shows that the failed attempts left no reference on the object.
        EXPECT_EQ(d3d->Release(), 0u);
    }
}

TEST_F(CreationTest, RefusesWhatTheDeviceCannotBe) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    constexpr DWORD kSoftware = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    struct Refusal {
        const char* what;
        // A null pointer leaves the parameters alone, for the rows whose fault lies in the flags,
        // the window or the adapter. The lambdas must capture nothing to convert to this type.
        void (*change)(D3DPRESENT_PARAMETERS&);  // from the program's parameters
        DWORD flags;
        UINT adapter;
        bool withWindow;
    };
    // Each row departs from a valid request in one respect, so a refusal can be traced to that
    // respect. The width of 8193 goes just one past the limit.
    const Refusal refusals[] = {
        {"full screen", [](D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE; }, kSoftware,
         D3DADAPTER_DEFAULT, true},
        {"a colour format for the depth buffer",
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_X8R8G8B8; }, kSoftware,
         D3DADAPTER_DEFAULT, true},
        {"one pixel wider than the largest surface",
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 8193; }, kSoftware, D3DADAPTER_DEFAULT,
         true},
        {"an absurd height", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferHeight = 100000; },
         kSoftware, D3DADAPTER_DEFAULT, true},
        {"no vertex processing", nullptr, 0, D3DADAPTER_DEFAULT, true},
        {"software and hardware vertex processing at once", nullptr,
         kSoftware | D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DADAPTER_DEFAULT, true},
        {"no window at all", nullptr, kSoftware, D3DADAPTER_DEFAULT, false},
        {"a second adapter", nullptr, kSoftware, 1, true},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Rebuilt for every row, so that one row's change does not carry over into the next.
        D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
        if (r.change) r.change(p);
        IDirect3DDevice8* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(r.adapter, D3DDEVTYPE_HAL, r.withWindow ? window_ : nullptr,
                                    r.flags, &p, &device),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(device, nullptr);
        // Should a device be created after all, releasing it keeps the other rows and the final
        // count meaningful.
        if (device) device->Release();
    }
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(CreationTest, TheRecordComesBackFilledInAndAgainUsable) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    EXPECT_EQ(p.BackBufferCount, 1u);  // 0 means one back buffer
    EXPECT_EQ(p.BackBufferWidth, 480u);
    // The record as filled in also serves Reset.
    D3DPRESENT_PARAMETERS saved = programParameters(D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->Reset(&saved), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(CreationTest, DevicesHoldTheirObjectAndTexturesHoldTheirDevice) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = programParameters(D3DFMT_X8R8G8B8);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    EXPECT_EQ(d3d->AddRef(), 3u);  // ours, the device's, this one
    EXPECT_EQ(d3d->Release(), 2u);
    // Our own reference is gone here, so the pointer must not be used again; the object lives on
    // through the device.
    EXPECT_EQ(d3d->Release(), 1u);  // the device keeps it alive

    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    EXPECT_EQ(device->AddRef(), 3u);  // ours, the texture's, this one
    EXPECT_EQ(device->Release(), 2u);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    // GetDevice added a reference for its caller, so it has to be given back; the count returns to
    // ours and the texture's.
    EXPECT_EQ(owner->Release(), 2u);

    // A texture set on a stage stays usable after the caller lets go of it.
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    // The stage keeps the texture alive without appearing in this count, which is why it can be 0
    // while the texture is still usable. At this point the texture must also give up its reference
    // on the device, or the device's last Release below would return 1.
    EXPECT_EQ(texture->Release(), 0u);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    ASSERT_EQ(bound, texture);
    EXPECT_EQ(bound->GetLevelCount(), 1u);
    // GetTexture raised the count from 0 to 1 for the caller; giving that back must not destroy a
    // texture the stage still holds.
    EXPECT_EQ(bound->Release(), 0u);

    // The device goes with its last reference and takes the stage's texture and the object.
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
}  // namespace d3d8test
