// The device's frame for each recorded scene (bench/scenes), with each span kernel the web build
// has, timed in the browser: the device benchmark's frame (clear, states, one sprite per scene
// line, the two HUD lines, present to a scripted host that keeps no copy), where Google Benchmark
// cannot run. Prints one line per scene and kernel, and leaves the figures as JSON in
// Module.deviceScenes for the page's driver.
#include <d3d8.h>
#include <d3dx8.h>
#include <emscripten.h>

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
    std::ifstream in("/scenes/" + name);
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

// Each cell a disc with an opaque core and a fading ring, as in the native benchmark.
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
        LOGFONTA logFont{};
        logFont.lfHeight = 16;
        logFont.lfWeight = FW_NORMAL;
        logFont.lfCharSet = SHIFTJIS_CHARSET;
        // "ＭＳ ゴシック" in code page 932.
        const char face[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
        std::copy(face, face + sizeof face, logFont.lfFaceName);
        D3DXCreateFontIndirect(device_, &logFont, &font_);
    }
    ~Frame() {
        if (font_) font_->Release();
        atlas_->Release();
        device_->Release();
        d3d_->Release();
        host::setCurrent(nullptr);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    void render(const std::vector<Sprite>& sprites) {
        testsupport::beginSpriteFrame(device_, atlas_);
        for (const Sprite& s : sprites)
            testsupport::drawSprite(device_, s.x, s.y, s.z, s.angle, static_cast<int8_t>(s.cell),
                                    s.width, s.height, static_cast<uint8_t>(s.alpha));
        if (font_) {
            device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            RECT scoreRect{10, 10, 480, 640};
            font_->DrawTextA(
                "SCORE 123450  \x81\x52(\x81\x4c"
                "3`)\x83\x6d",
                -1, &scoreRect, DT_EXPANDTABS, 0x96FFFFFF);
            RECT bannerRect{10, 620, 480, 640};
            font_->DrawTextA("Zantoria / ver 0.5 / by Kestamir / FPS 33", -1, &bannerRect,
                             DT_EXPANDTABS, 0x78FFFFFF);
        }
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    }

  private:
    host::ScriptedHost host_;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* atlas_ = nullptr;
    ID3DXFont* font_ = nullptr;
};

// Milliseconds per frame: the median and the fastest of `rounds` frames after a warm-up.
struct Timing {
    double median = 0;
    double fastest = 0;
};

Timing time(const std::vector<Sprite>& sprites, int rounds) {
    Frame f;
    for (int i = 0; i < 5; ++i) f.render(sprites);  // warms the scratch buffers and the glyphs
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double start = emscripten_get_now();
        f.render(sprites);
        ms.push_back(emscripten_get_now() - start);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

}  // namespace

int main() {
    using d3d8::fast::Kernel;
    const char* scenes[] = {"full", "heavy", "typical"};
    std::string json = "[";
    std::printf("chosen kernel: %s\n", d3d8::fast::kernelName(d3d8::fast::chosenKernel()));
    for (int k = 0; k < d3d8::fast::kKernelCount; ++k) {
        const auto kernel = static_cast<Kernel>(k);
        if (!d3d8::fast::kernelRuns(kernel) || d3d8::fast::useKernel(kernel) != kernel) continue;
        for (const char* scene : scenes) {
            const std::vector<Sprite> sprites = loadScene(std::string(scene) + ".scene");
            if (sprites.empty()) continue;
            // The general path is the slow baseline: fewer rounds keep the page's run short.
            const Timing t = time(sprites, kernel == Kernel::kGeneral ? 15 : 150);
            std::printf("%-8s %-8s median %6.2f ms  fastest %6.2f ms  (%zu sprites)\n", scene,
                        d3d8::fast::kernelName(kernel), t.median, t.fastest, sprites.size());
            char entry[160];
            std::snprintf(entry, sizeof entry,
                          "%s{\"scene\":\"%s\",\"kernel\":\"%s\",\"median\":%.3f,\"fastest\":%.3f}",
                          json.size() > 1 ? "," : "", scene, d3d8::fast::kernelName(kernel),
                          t.median, t.fastest);
            json += entry;
        }
    }
    json += "]";
    d3d8::fast::useKernel(d3d8::fast::chosenKernel());
    EM_ASM({ Module['deviceScenes'] = JSON.parse(UTF8ToString($0)); }, json.c_str());
    return 0;
}
