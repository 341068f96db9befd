// A device on the scripted host, made as the program makes it, with the program's frame set-up
// and sprite drawing for pictures checked pixel by pixel.
#pragma once

#include <d3d8.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/scripted_host.h"
#include "platform/common/window_handle.h"
#include "tests/support/sprite_frame.h"

namespace d3d8test {

constexpr int kWidth = 480;
constexpr int kHeight = 640;
using testsupport::kTeal;

// The threads of this process (Linux: /proc/self/task), or 0 where that cannot be read: the
// expected number once it is reached within two seconds, since an emulator lets threads that
// have ended linger a moment; else the number then.
int threadsOfThisProcess(int expected = -1);

// The presentation parameters the program fills in.
D3DPRESENT_PARAMETERS programParameters(D3DFORMAT backBufferFormat);

using testsupport::SpriteVertex;
// The four corners of a sprite of the given size and cell, in drawing order.
using testsupport::spriteCorners;

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A texture whose texel (x, y) of level 0 is texel(x, y).
    IDirect3DTexture8* makeTexture(UINT width, UINT height,
                                   const std::function<uint32_t(int, int)>& texel,
                                   D3DPOOL pool = D3DPOOL_MANAGED);
    // Clear, scene, states, camera and projection as a frame of the program sets them.
    void beginFrame(IDirect3DTexture8* texture);
    void drawSprite(float x, float y, float z, float angle, int cell, float width, float height,
                    uint8_t alpha);
    // Ends the scene and presents; the frame is then in the host's capture.
    void endFrame();

    HWND win32Window() const { return platform::handleOf(window_); }
    uint32_t pixel(int x, int y) const;  // presented colour without the unused top byte
    int countPixels(uint32_t rgb) const;
    // The smallest rectangle holding every pixel that differs from the clear colour.
    RECT coveredBounds() const;

    host::ScriptedHost host_;
    host::WindowId window_ = 0;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
};

}  // namespace d3d8test
