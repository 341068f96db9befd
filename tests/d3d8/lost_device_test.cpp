// A lost device: Present fails with the device-lost code until a Reset succeeds, and Reset
// fails while the host cannot restore the device.
#include "tests/d3d8/device_fixture.h"

namespace d3d8test {
namespace {

class LostDeviceTest : public DeviceTest {};

TEST_F(LostDeviceTest, PresentFailsUntilResetSucceeds) {
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const uint64_t shown = host_.presentCount();

    host_.setDeviceLost(true);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = params_;
    EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);  // not restorable yet

    // Frames go on while lost: their calls do nothing and Present keeps failing.
    beginFrame(nullptr);
    drawSprite(0, 0, 51, 0, 0, 6, 6, 255);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    // The host could show frames again, but the device stays lost until it is reset.
    host_.setDeviceLost(false);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(host_.presentCount(), shown);

    p = params_;
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    beginFrame(nullptr);
    drawSprite(0, 0, 51, 0, 0, 6, 6, 255);
    endFrame();
    EXPECT_EQ(host_.presentCount(), shown + 1);
    EXPECT_EQ(pixel(240, 320), 0xFFFFFFu);  // drawn again: an untextured white square
    EXPECT_EQ(pixel(0, 0), kTeal & 0xFFFFFFu);
}

TEST_F(DeviceTest, FramesNobodyWantsKeepTheirResultsButNotTheirPixels) {
    beginFrame(nullptr);
    drawSprite(0, 0, 51, 0, 0, 6, 6, 255);
    endFrame();
    ASSERT_EQ(pixel(240, 320), 0xFFFFFFu);

    // A frame nobody will look at: every call succeeds, the picture stays the last one drawn.
    host_.setFrameWanted(false);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1, 0),
              D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    SpriteVertex corners[4];
    spriteCorners(6, 6, 0, 255, corners);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, corners, sizeof corners[0]), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, nullptr, 24), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(pixel(240, 320), 0xFFFFFFu);
    EXPECT_EQ(pixel(0, 0), kTeal & 0xFFFFFFu);

    // Wanted again: drawn as usual.
    host_.setFrameWanted(true);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1, 0),
              D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(pixel(240, 320), 0x102030u);
}

TEST_F(LostDeviceTest, SceneCallsAreCheckedLikeDirect3DDoes) {
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    SpriteVertex v[4];
    spriteCorners(6, 6, 0, 255, v);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, nullptr, 24), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
}

}  // namespace
}  // namespace d3d8test
