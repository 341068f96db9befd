// The scene frames of device_bench drawn on 1, 2, 4 and 8 threads (and on the device's own
// choice, "0"): wall-clock time, and as "CPU" the processor time of the whole process, every
// thread's, so that on a loaded machine the work done can be told from the waiting. The same
// frames again under a load of busy threads, twice the processor's cores, which this program
// starts for the benchmark and stops after it (frameOnThreadsUnderLoad).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/device/scene_frame.h"

namespace {

// Threads that keep every core busy with work of their own, as other programs would, until
// stopped or for a minute at most.
class BusyLoad {
  public:
    explicit BusyLoad(int threads) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this, i] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                uint64_t x = static_cast<uint64_t>(i) + 1;
                while (!stop_.load(std::memory_order_relaxed) &&
                       std::chrono::steady_clock::now() < until)
                    for (int k = 0; k < 4096; ++k)
                        x = x * 6364136223846793005u + 1442695040888963407u;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~BusyLoad() {
        stop_.store(true);
        for (std::thread& t : threads_) t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

void drawOnThreads(benchmark::State& state, const char* scene, int threads, int load) {
    const std::vector<benchscene::Sprite> sprites =
        benchscene::loadScene(std::string(ZT_SCENE_DIR) + "/" + scene);
    if (sprites.empty()) {
        state.SkipWithError("scene not found");
        return;
    }
    if (threads > 0)
        setenv("ZT_RENDER_THREADS", std::to_string(threads).c_str(), 1);
    else
        unsetenv("ZT_RENDER_THREADS");
    benchscene::Frame f;  // the device reads the variable when it is made
    unsetenv("ZT_RENDER_THREADS");
    f.render(sprites);
    {
        const BusyLoad busy(load);
        for (auto _ : state) f.render(sprites);
    }
    state.counters["sprites"] = static_cast<double>(sprites.size());
    if (load > 0) state.counters["load"] = load;
}

void frameOnThreads(benchmark::State& state, const char* scene) {
    drawOnThreads(state, scene, static_cast<int>(state.range(0)), 0);
}

void frameOnThreadsUnderLoad(benchmark::State& state, const char* scene) {
    drawOnThreads(state, scene, static_cast<int>(state.range(0)),
                  2 * static_cast<int>(std::thread::hardware_concurrency()));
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

// Wall-clock time only: the busy threads' processor time is the process's too.
#define ZT_UNDER_LOAD(scene)                                           \
    BENCHMARK_CAPTURE(frameOnThreadsUnderLoad, scene, #scene ".scene") \
        ->ArgName("threads")                                           \
        ->Arg(1)                                                       \
        ->Arg(0)                                                       \
        ->UseRealTime()                                                \
        ->Unit(benchmark::kMillisecond)
ZT_UNDER_LOAD(full);
ZT_UNDER_LOAD(heavy);

}  // namespace
