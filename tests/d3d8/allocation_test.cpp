// A frame allocates nothing once the first frame has warmed the device's scratch buffers.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/d3d8/device_fixture.h"

#ifndef __SANITIZE_ADDRESS__
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Counts every allocation of this test program while counting is on.
__attribute__((noinline)) void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace d3d8test {
namespace {

class AllocationTest : public DeviceTest {};

TEST_F(AllocationTest, FramesAfterTheFirstAllocateNothing) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer owns operator new";
#else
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
    counting = true;
    frame();
    frame();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    device_->SetTexture(0, nullptr);
    atlas->Release();
#endif
}

}  // namespace
}  // namespace d3d8test
