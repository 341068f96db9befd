// The scene frames of device_bench drawn on 1, 2, 4 and 8 threads (and on the device's own
// choice, "0"): wall-clock time, and as "CPU" the processor time of the whole process, every
// thread's, so that on a loaded machine the work done can be told from the waiting.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/device/scene_frame.h"

namespace {

void frameOnThreads(benchmark::State& state, const char* scene) {
    const std::vector<benchscene::Sprite> sprites =
        benchscene::loadScene(std::string(ZT_SCENE_DIR) + "/" + scene);
    if (sprites.empty()) {
        state.SkipWithError("scene not found");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    if (threads > 0)
        setenv("ZT_RENDER_THREADS", std::to_string(threads).c_str(), 1);
    else
        unsetenv("ZT_RENDER_THREADS");
    benchscene::Frame f;  // the device reads the variable when it is made
    unsetenv("ZT_RENDER_THREADS");
    f.render(sprites);
    for (auto _ : state) f.render(sprites);
    state.counters["sprites"] = static_cast<double>(sprites.size());
}

#define ZT_ON_THREADS(scene)                                  \
    BENCHMARK_CAPTURE(frameOnThreads, scene, #scene ".scene") \
        ->ArgName("threads")                                  \
        ->Arg(1)                                              \
        ->Arg(2)                                              \
        ->Arg(4)                                              \
        ->Arg(8)                                              \
        ->Arg(0)                                              \
        ->MeasureProcessCPUTime()                             \
        ->UseRealTime()                                       \
        ->Unit(benchmark::kMillisecond)
ZT_ON_THREADS(full);
ZT_ON_THREADS(heavy);
ZT_ON_THREADS(typical);

}  // namespace
