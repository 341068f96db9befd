// A frame allocates nothing once the first frame has warmed the device's scratch buffers.
#include "tests/d3d8/device_fixture.h"
#include "tests/support/allocation_counter.h"

namespace d3d8test {
namespace {

// Draws the same frame three times, 590 sprites and then one textured quad in screen coordinates,
// and requires that the second and third allocate nothing. The first frame is left uncounted
// because buffers may grow during it.
class AllocationTest : public DeviceTest {};

TEST_F(AllocationTest, FramesAfterTheFirstAllocateNothing) {
    IDirect3DTexture8* atlas = makeTexture(
        256, 256, [](int x, int y) { return static_cast<uint32_t>(x * y) | 0x80000000u; });
    host_.setCaptureFrames(false);
    auto frame = [&] {
        beginFrame(atlas);
        for (int i = 0; i < 590; ++i)
            drawSprite(static_cast<float>(i % 40) - 20.0f, static_cast<float>(i % 50) - 25.0f,
                       i < 40    ? 51.0f
                       : i < 540 ? 50.5f
                                 : 50.0f,
                       0.1f * static_cast<float>(i), i % 12, 4.0f, 4.0f, static_cast<uint8_t>(i));
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // The fields must follow the order the vertex format prescribes: position with rhw,
        // diffuse colour, texture coordinates. The size of one element is passed as the stride.
        const struct {
            float x, y, z, rhw;
            D3DCOLOR c;
            float u, v;
        } text[4] = {{10, 10, 0, 1, 0x96FFFFFF, 0, 0},
                     {90, 10, 0, 1, 0x96FFFFFF, 1, 0},
                     {90, 26, 0, 1, 0x96FFFFFF, 1, 1},
                     {10, 26, 0, 1, 0x96FFFFFF, 0, 1}};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, text, sizeof text[0]);
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    };
    frame();
    // Must be created after the first frame, or the warm-up would be counted.
    const testsupport::AllocationCounter allocations;
    frame();
    frame();
    EXPECT_EQ(allocations.count(), 0u);
    device_->SetTexture(0, nullptr);
    atlas->Release();
}

}  // namespace
}  // namespace d3d8test
