/*
 * Draws recorded sprite scenes through a Direct3D 8 device on a scripted host. loadScene turns a
 * text file into sprites, the Frame constructor builds host, window, device and atlas, and each
 * render call draws the sprites, then the text if createFont has succeeded, and presents. The
 * device objects live as long as the Frame, so repeated renders reuse them.
 */
#include "bench/device/scene_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/common/window_handle.h"
#include "render/program_font.h"
#include "tests/support/sprite_frame.h"

namespace benchscene {

namespace {

// Each cell a disc: an opaque core, a ring fading out, transparent corners; the colour varies
// with the cell and the texel so that nothing is uniform.
void fillAtlas(IDirect3DTexture8* t) {
    D3DLOCKED_RECT r;
    t->LockRect(0, &r, nullptr, 0);
    for (int y = 0; y < 256; ++y) {
        // Pitch counts bytes and may exceed 256 * 4, so the row is found on a byte pointer before
        // the cast.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch);
        for (int x = 0; x < 256; ++x) {
            // Measured from the middle of the 64-texel cell, which lies between texels 31 and 32.
            const double dx = (x % 64) - 31.5, dy = (y % 64) - 31.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Texel (56, 31) is about 24.5 from the centre, so its alpha is 255 * 5.495 / 10, cut
            // to 140.
            const int alpha = d < 20 ? 255 : d < 30 ? static_cast<int>(255 * (30 - d) / 10) : 0;
            const uint32_t cell = static_cast<uint32_t>((y / 64) * 4 + x / 64);
            row[x] = (static_cast<uint32_t>(alpha) << 24) | ((cell * 37 + x) & 0xFF) << 16 |
                     ((cell * 91 + y) & 0xFF) << 8 | ((x ^ y) & 0xFF);
        }
    }
    t->UnlockRect(0);
}

}  // namespace

std::vector<Sprite> loadScene(const std::string& path) {
    std::vector<Sprite> sprites;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Sprite p{};
        // A line without eight readable numbers is dropped whole; text after the eighth is
        // ignored.
        if (s >> p.x >> p.y >> p.z >> p.angle >> p.cell >> p.width >> p.height >> p.alpha)
            sprites.push_back(p);
    }
    return sprites;
}

Frame::Frame() {
    host_.setCaptureFrames(false);
    // Current before the window and device are made, and until the destructor has released them.
    host::setCurrent(&host_);
    const host::WindowId window = host_.createWindow({"Zantoria", 480, 640, true, true});
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 480;
    p.BackBufferHeight = 640;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, platform::handleOf(window),
                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_);
    device_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas_);
    fillAtlas(atlas_);
}

Frame::~Frame() {
    // The font exists only after a successful createFont. Objects go before the device that made
    // them, and the device before its IDirect3D8.
    if (font_) font_->Release();
    atlas_->Release();
    device_->Release();
    d3d_->Release();
    host::setCurrent(nullptr);
}

bool Frame::createFont() {
    const LOGFONTA logFont = programFont();
    return SUCCEEDED(D3DXCreateFontIndirect(device_, &logFont, &font_));
}

void Frame::render(const std::vector<Sprite>& sprites, bool texture) {
    testsupport::beginSpriteFrame(device_, texture ? atlas_ : nullptr);
    for (const Sprite& s : sprites)
        testsupport::drawSprite(device_, s.x, s.y, s.z, s.angle, static_cast<int8_t>(s.cell),
                                s.width, s.height, static_cast<uint8_t>(s.alpha));
    // Drawn after the sprites and before EndScene, so the text lies over them within the same
    // scene.
    if (font_) drawText();
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
}

// The two HUD lines of a frame, in the program's colours and places.
void Frame::drawText() {
    // XYZRHW positions are already window pixels, so the camera and projection do not touch them.
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    char text[100];
    // The score format "SCORE %d  ヽ(´%d`)ノ" in code page 932.
    std::snprintf(text, sizeof text, "SCORE %d  \x81\x52(\x81\x4c%d`)\x83\x6d", 123450, 3);
    RECT scoreRect{10, 10, 480, 640};
    // Length -1 means the text ends at its zero byte. The colour's top byte is alpha: 0x96 is 150
    // of 255.
    font_->DrawTextA(text, -1, &scoreRect, DT_EXPANDTABS, 0x96FFFFFF);
    std::snprintf(text, sizeof text, "Zantoria / ver %s / by Kestamir / FPS %d", "0.5", 33);
    RECT bannerRect{10, 620, 480, 640};
    font_->DrawTextA(text, -1, &bannerRect, DT_EXPANDTABS, 0x78FFFFFF);
}

}  // namespace benchscene
