/*
 * Runs a Direct3D 8 device against a scripted host so that tests can read back what was presented.
 * SetUp makes the host current before it creates the window, the interface and the device, and
 * TearDown undoes this in reverse. A test draws between beginFrame and endFrame; the pixel helpers
 * then read the host's last captured frame, so they describe the latest presented picture, not one
 * still being drawn.
 */
#include "tests/d3d8/device_fixture.h"

#include <dirent.h>

#include <chrono>
#include <thread>

#include "platform/common/window_handle.h"

namespace d3d8test {

int threadsOfThisProcess(int expected) {
    auto count = [] {
        int n = 0;
        // Each thread is one directory entry; the dot test leaves out "." and "..".
        if (DIR* dir = opendir("/proc/self/task")) {
            while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
            closedir(dir);
        }
        return n;
    };
    int n = count();
    // A negative expected skips the wait. If the directory cannot be opened, n stays 0 and a
    // positive expected uses up all 200 sleeps of 10 ms.
    for (int i = 0; i < 200 && expected >= 0 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = count();
    }
    return n;
}

D3DPRESENT_PARAMETERS programParameters(D3DFORMAT backBufferFormat) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = backBufferFormat;
    p.BackBufferCount = 0;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    // With no window here, the device presents to the focus window given to CreateDevice.
    p.hDeviceWindow = nullptr;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    return p;
}

void DeviceTest::SetUp() {
    host::setCurrent(&host_);
    window_ = host_.createWindow({"Zantoria", kWidth, kHeight, true, true});
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    params_ = programParameters(D3DFMT_X8R8G8B8);
    // CreateDevice may write to the structure it gets, so it works on a copy and params_ stays as
    // filled in for a later Reset.
    D3DPRESENT_PARAMETERS p = params_;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, platform::handleOf(window_),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
}

void DeviceTest::TearDown() {
    // TearDown also runs after a failed assertion in SetUp, when these pointers may still be null.
    if (device_) {
        EXPECT_EQ(device_->Release(), 0u) << "a test left a reference to the device";
    }
    if (d3d_) {
        EXPECT_EQ(d3d_->Release(), 0u);
    }
    host::setCurrent(nullptr);
}

IDirect3DTexture8* DeviceTest::makeTexture(UINT width, UINT height,
                                           const std::function<uint32_t(int, int)>& texel,
                                           D3DPOOL pool) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, pool, &t), D3D_OK);
    // EXPECT_EQ does not stop the function, so a failed creation must leave here before the lock.
    if (!t) return nullptr;
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y) {
        // Pitch counts bytes and may exceed width * 4, so the row is found on a byte pointer
        // before the cast.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch);
        for (UINT x = 0; x < width; ++x) row[x] = texel(static_cast<int>(x), static_cast<int>(y));
    }
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return t;
}

void DeviceTest::beginFrame(IDirect3DTexture8* texture) {
    testsupport::beginSpriteFrame(device_, texture);
}

void DeviceTest::drawSprite(float x, float y, float z, float angle, int cell, float width,
                            float height, uint8_t alpha) {
    EXPECT_EQ(testsupport::drawSprite(device_, x, y, z, angle, cell, width, height, alpha), D3D_OK);
}

void DeviceTest::endFrame() {
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // pixel() uses kWidth as the row length, so a frame of another size would be misread.
    ASSERT_EQ(host_.lastFrameWidth(), kWidth);
    ASSERT_EQ(host_.lastFrameHeight(), kHeight);
}

uint32_t DeviceTest::pixel(int x, int y) const {
    // x and y must lie inside the frame: (240, 320) reads index 320 * 480 + 240 = 153840, but x =
    // 480 would read the next row.
    return host_.lastFrame()[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFF;
}

int DeviceTest::countPixels(uint32_t rgb) const {
    int n = 0;
    // The top byte of rgb must be zero, or nothing matches.
    for (uint32_t p : host_.lastFrame()) n += (p & 0x00FFFFFF) == rgb;
    return n;
}

RECT DeviceTest::coveredBounds() const {
    // Starts inside out so the first differing pixel sets all four sides; an untouched frame
    // returns {480, 640, -1, -1}.
    RECT r{kWidth, kHeight, -1, -1};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixel(x, y) != (kTeal & 0x00FFFFFF)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                // Right and bottom are exclusive: columns 208 to 272 give left 208 and right 273,
                // a width of 65.
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

}  // namespace d3d8test
