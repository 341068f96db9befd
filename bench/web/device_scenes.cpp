// The device's frame for each recorded scene (bench/scenes), with each span kernel the web build
// has, timed in the browser: the device benchmark's frame (clear, states, one sprite per scene
// line, the two HUD lines, present to a scripted host that keeps no copy), where Google Benchmark
// cannot run. Prints one line per scene and kernel, and leaves the figures as JSON in
// Module.deviceScenes for the page's driver.
#include <d3d8.h>
#include <d3dx8.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/device/scene_frame.h"
#include "platform/d3d8/frame_queue.h"
#include "platform/d3d8/rasterizer.h"

namespace {

using benchscene::Frame;
using benchscene::Sprite;

// Milliseconds per frame: the median and the fastest of `rounds` frames after a warm-up.
struct Timing {
    double median = 0;
    double fastest = 0;
};

Timing time(const std::vector<Sprite>& sprites, int rounds) {
    Frame f;
    f.createFont();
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
    const Kernel inUse = d3d8::fast::kernelInUse();
    std::printf("kernel in use: %s, drawing threads: %d\n", d3d8::fast::kernelName(inUse),
                d3d8::FrameQueue::threadCount());
    for (Kernel kernel : {Kernel::kGeneral, Kernel::kPortable, Kernel::kWide}) {
        if (!d3d8::fast::kernelRuns(kernel) || d3d8::fast::useKernel(kernel) != kernel) continue;
        for (const char* scene : scenes) {
            const std::vector<Sprite> sprites =
                benchscene::loadScene("/scenes/" + std::string(scene) + ".scene");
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
    d3d8::fast::useKernel(inUse);
    EM_ASM({ Module['deviceScenes'] = JSON.parse(UTF8ToString($0)); }, json.c_str());
    return 0;
}
