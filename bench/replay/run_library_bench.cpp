// What `zantoria --runs` (and the end of every run, for the best) costs: the run library replays
// each file's input through the simulation to give its score and ending. Timed on a folder of
// ten-minute runs (20,000 frames of tests/replay/golden/long_input.txt, a different seed each),
// for one run on its own and for folders of 16 and 64 runs shared out among the threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/replay/replay_file.h"
#include "tools/replay/run_library.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kTenMinutes = 20000;

// The first `frames` frames of the golden long input, as a recorded run of `seed`.
std::string tenMinuteRun(uint32_t seed) {
    std::ifstream in(ZT_GOLDEN_DIR "/long_input.txt");
    std::string text = "zantoria replay 1 seed " + std::to_string(seed) + "\n";
    uint64_t left = kTenMinutes;
    for (std::string line; left > 0 && std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        uint64_t count = 0;
        std::string keys;
        words >> count >> keys;
        if (count > left) count = left;
        left -= count;
        text += std::to_string(count) + " " + keys + "\n";
    }
    return text + "frames " + std::to_string(kTenMinutes - left) + "\n";
}

fs::path libraryOf(int runs) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("zt-run-library-bench-" + std::to_string(getpid()) + "-" + std::to_string(runs));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < runs; ++i) {
        std::ofstream(folder / zt::replay::runFileName(1798000000 + i * 60, i * 10))
            << tenMinuteRun(static_cast<uint32_t>(i + 1));
    }
    return folder;
}

void BM_SimulateTenMinuteRun(benchmark::State& state) {
    zt::replay::ReplayFile file;
    zt::replay::InputScriptError error;
    const std::string text = tenMinuteRun(11);
    if (!zt::replay::parseReplayFile(text, file, error)) state.SkipWithError("bad fixture");
    for (auto _ : state) benchmark::DoNotOptimize(zt::replay::simulateRun(file));
    state.counters["frames"] = static_cast<double>(file.frames);
}
BENCHMARK(BM_SimulateTenMinuteRun)->Unit(benchmark::kMillisecond);

void BM_ReadLibraryOfTenMinuteRuns(benchmark::State& state) {
    const fs::path folder = libraryOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zt::replay::readRunLibrary(folder));
    fs::remove_all(folder);
}
BENCHMARK(BM_ReadLibraryOfTenMinuteRuns)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
