// A whole frame of the program's drawing through the device: the clear, the frame's states,
// camera and projection, then one sprite draw per scene line, made as the sprite drawing makes
// it, and the present (to a scripted host that keeps no copy).
#include <benchmark/benchmark.h>
#include <d3d8.h>
#include <d3dx8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d8/rasterizer.h"
#include "platform/host/scripted_host.h"
#include "platform/win32/window_handle.h"
#include "tests/support/sprite_frame.h"

namespace {

struct Sprite {
    float x, y, z, angle;
    int cell;
    float width, height;
    int alpha;
};

std::vector<Sprite> loadScene(const std::string& name) {
    std::vector<Sprite> sprites;
    std::ifstream in(std::string(ZT_SCENE_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Sprite p{};
        if (s >> p.x >> p.y >> p.z >> p.angle >> p.cell >> p.width >> p.height >> p.alpha)
            sprites.push_back(p);
    }
    return sprites;
}

// Each cell a disc: an opaque core, a ring fading out, transparent corners; the colour varies
// with the cell and the texel so that nothing is uniform.
void fillAtlas(IDirect3DTexture8* t) {
    D3DLOCKED_RECT r;
    t->LockRect(0, &r, nullptr, 0);
    for (int y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch);
        for (int x = 0; x < 256; ++x) {
            const double dx = (x % 64) - 31.5, dy = (y % 64) - 31.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int alpha = d < 20 ? 255 : d < 30 ? static_cast<int>(255 * (30 - d) / 10) : 0;
            const uint32_t cell = static_cast<uint32_t>((y / 64) * 4 + x / 64);
            row[x] = (static_cast<uint32_t>(alpha) << 24) | ((cell * 37 + x) & 0xFF) << 16 |
                     ((cell * 91 + y) & 0xFF) << 8 | ((x ^ y) & 0xFF);
        }
    }
    t->UnlockRect(0);
}

class Frame {
  public:
    Frame() {
        host_.setCaptureFrames(false);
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
        d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, win32::handleOf(window),
                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_);
        device_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas_);
        fillAtlas(atlas_);
    }
    ~Frame() {
        if (font_) font_->Release();
        atlas_->Release();
        device_->Release();
        d3d_->Release();
        host::setCurrent(nullptr);
    }

    // The HUD font as the program makes it; false where no face is found.
    bool createFont() {
        LOGFONTA logFont{};
        logFont.lfHeight = 16;
        logFont.lfWeight = FW_NORMAL;
        logFont.lfCharSet = SHIFTJIS_CHARSET;
        // "ＭＳ ゴシック" in code page 932.
        const char face[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
        std::copy(face, face + sizeof face, logFont.lfFaceName);
        return SUCCEEDED(D3DXCreateFontIndirect(device_, &logFont, &font_));
    }

    // texture: the atlas, or none bound (every sprite then a square of its diffuse colour).
    void render(const std::vector<Sprite>& sprites, bool texture = true) {
        IDirect3DDevice8* d = device_;
        testsupport::beginSpriteFrame(d, texture ? atlas_ : nullptr);
        for (const Sprite& s : sprites) drawSprite(s);
        if (font_) drawText();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }

  private:
    // The two HUD lines of a frame, in the program's colours and places.
    void drawText() {
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        char text[100];
        // The score format "SCORE %d  ヽ(´%d`)ノ" in code page 932.
        std::snprintf(text, sizeof text, "SCORE %d  \x81\x52(\x81\x4c%d`)\x83\x6d", 123450, 3);
        RECT scoreRect{10, 10, 480, 640};
        font_->DrawTextA(text, -1, &scoreRect, DT_EXPANDTABS, 0x96FFFFFF);
        std::snprintf(text, sizeof text, "Zantoria / ver %s / by Kestamir / FPS %d", "0.5", 33);
        RECT bannerRect{10, 620, 480, 640};
        font_->DrawTextA(text, -1, &bannerRect, DT_EXPANDTABS, 0x78FFFFFF);
    }

    void drawSprite(const Sprite& s) {
        testsupport::drawSprite(device_, s.x, s.y, s.z, s.angle, static_cast<int8_t>(s.cell),
                                s.width, s.height, static_cast<uint8_t>(s.alpha));
    }

    host::ScriptedHost host_;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* atlas_ = nullptr;
    ID3DXFont* font_ = nullptr;
};

// Pixels the sprites cover under the program's camera, before clipping to the window.
double spritePixels(const std::vector<Sprite>& sprites) {
    const double yScale = 1.0 / std::tan(1.0471973 / 2.0), xScale = yScale / 0.75;
    double total = 0;
    for (const Sprite& s : sprites)
        total += s.width * s.height * (xScale * 240 / s.z) * (yScale * 320 / s.z);
    return total;
}

// The frame with the span kernel forced.
void frame(benchmark::State& state, const char* scene, d3d8::fast::Kernel kernel) {
    const std::vector<Sprite> sprites = loadScene(scene);
    if (sprites.empty()) {
        state.SkipWithError("scene not found");
        return;
    }
    if (d3d8::fast::useKernel(kernel) != kernel) {
        d3d8::fast::useKernel(d3d8::fast::chosenKernel());
        state.SkipWithError("this processor lacks the instructions for that kernel");
        return;
    }
    Frame f;
    f.render(sprites);  // the first frame warms the scratch buffers
    for (auto _ : state) f.render(sprites);
    d3d8::fast::useKernel(d3d8::fast::chosenKernel());
    state.SetLabel(d3d8::fast::kernelName(kernel));
    state.counters["sprites"] = static_cast<double>(sprites.size());
    state.counters["Mpixels"] = spritePixels(sprites) / 1e6;
}

// The frame with the kernel the device chose on this machine, named in the label.
void frameChosen(benchmark::State& state, const char* scene) {
    frame(state, scene, d3d8::fast::chosenKernel());
}

// The device's trial itself, run again and again: its time, and as counters the share of the
// runs in which each kernel was chosen ("chosen_*") and in which it was the fastest
// ("fastest_*", before the margin in favour of the family's kernel).
void kernelTrial(benchmark::State& state) {
    using d3d8::fast::Kernel;
    int chosen[d3d8::fast::kKernelCount] = {}, fastest[d3d8::fast::kKernelCount] = {};
    int runs = 0;
    for (auto _ : state) {
        const d3d8::fast::KernelTrialResult r = d3d8::fast::runKernelTrial();
        ++chosen[static_cast<int>(r.chosen)];
        ++fastest[static_cast<int>(r.fastest)];
        ++runs;
    }
    state.SetLabel(std::string("chosen ") + d3d8::fast::kernelName(d3d8::fast::chosenKernel()) +
                   ", family's " + d3d8::fast::kernelName(d3d8::fast::preferredKernel()));
    for (int k = 1; k < d3d8::fast::kKernelCount; ++k) {
        if (!d3d8::fast::kernelRuns(static_cast<Kernel>(k))) continue;
        const std::string name = d3d8::fast::kernelName(static_cast<Kernel>(k));
        state.counters["chosen_" + name] = static_cast<double>(chosen[k]) / std::max(runs, 1);
        state.counters["fastest_" + name] = static_cast<double>(fastest[k]) / std::max(runs, 1);
    }
}

// The same frame with no texture bound, as when the atlas file is missing.
void frameNoTexture(benchmark::State& state, const char* scene) {
    const std::vector<Sprite> sprites = loadScene(scene);
    if (sprites.empty()) {
        state.SkipWithError("scene not found");
        return;
    }
    Frame f;
    f.render(sprites, false);
    for (auto _ : state) f.render(sprites, false);
    state.counters["sprites"] = static_cast<double>(sprites.size());
}

// The same frame with the program's two HUD lines drawn last by the D3DX font.
void frameWithText(benchmark::State& state, const char* scene) {
    const std::vector<Sprite> sprites = loadScene(scene);
    if (sprites.empty()) {
        state.SkipWithError("scene not found");
        return;
    }
    Frame f;
    if (!f.createFont()) {
        state.SkipWithError("no font face");
        return;
    }
    f.render(sprites);  // also warms the glyph cache
    for (auto _ : state) f.render(sprites);
    state.counters["sprites"] = static_cast<double>(sprites.size());
}

using d3d8::fast::Kernel;
BENCHMARK_CAPTURE(frameChosen, full, "full.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameChosen, heavy, "heavy.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameChosen, typical, "typical.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameWithText, full, "full.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameWithText, heavy, "heavy.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameWithText, typical, "typical.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameNoTexture, full, "full.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameNoTexture, heavy, "heavy.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameNoTexture, typical, "typical.scene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_avx512, "full.scene", Kernel::kAvx512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_avx512, "heavy.scene", Kernel::kAvx512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_avx512, "typical.scene", Kernel::kAvx512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_avx2, "full.scene", Kernel::kAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_avx2, "heavy.scene", Kernel::kAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_avx2, "typical.scene", Kernel::kAvx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_sse2, "full.scene", Kernel::kSse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_sse2, "heavy.scene", Kernel::kSse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_sse2, "typical.scene", Kernel::kSse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_portable, "full.scene", Kernel::kPortable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_portable, "heavy.scene", Kernel::kPortable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_portable, "typical.scene", Kernel::kPortable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(kernelTrial)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
