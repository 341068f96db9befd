// A whole frame of the program's drawing through the device: the clear, the frame's states,
// camera and projection, then one sprite draw per scene line, made as the sprite drawing makes
// it, and the present (to a scripted host that keeps no copy).
#include <benchmark/benchmark.h>
#include <d3d8.h>
#include <d3dx8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/device/scene_frame.h"
#include "platform/d3d8/rasterizer.h"

namespace {

using benchscene::Frame;
using benchscene::Sprite;

std::vector<Sprite> loadScene(const std::string& name) {
    return benchscene::loadScene(std::string(ZT_SCENE_DIR) + "/" + name);
}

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
    const d3d8::fast::Kernel before = d3d8::fast::kernelInUse();
    if (d3d8::fast::useKernel(kernel) != kernel) {
        state.SkipWithError("this processor lacks the instructions for that kernel");
        return;
    }
    Frame f;
    f.render(sprites);  // the first frame warms the scratch buffers
    for (auto _ : state) f.render(sprites);
    d3d8::fast::useKernel(before);
    state.SetLabel(d3d8::fast::kernelName(kernel));
    state.counters["sprites"] = static_cast<double>(sprites.size());
    state.counters["Mpixels"] = spritePixels(sprites) / 1e6;
}

// The frame with the kernel the device uses on this machine, named in the label.
void frameChosen(benchmark::State& state, const char* scene) {
    frame(state, scene, d3d8::fast::kernelInUse());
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
BENCHMARK_CAPTURE(frame, full_wide16, "full.scene", Kernel::kWide16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_wide16, "heavy.scene", Kernel::kWide16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_wide16, "typical.scene", Kernel::kWide16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_wide, "full.scene", Kernel::kWide)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_wide, "heavy.scene", Kernel::kWide)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_wide, "typical.scene", Kernel::kWide)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_portable, "full.scene", Kernel::kPortable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, heavy_portable, "heavy.scene", Kernel::kPortable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, typical_portable, "typical.scene", Kernel::kPortable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, full_general, "full.scene", Kernel::kGeneral)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
