// The recorded-run reader on large files: the time to read and parse one, and its peak memory
// against the file's size (the goal: at most twice the file). Each file is written near the
// reader's 64 MiB limit in a shape of its own: runs of keys changing every line, as the test
// suite's bot plays; one long frame-rate line of counts at alternating gaps; a check on every
// frame. The same runs read as an input file (zantoria-replay --input) are timed beside them.
//
// Peak memory is the process's resident high-water mark (VmHWM), reset before each benchmark
// through /proc/self/clear_refs, less what was resident before it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tools/replay/input_script.h"
#include "tools/replay/replay_file.h"

namespace {

using zt::replay::kInputFileLimit;

constexpr uint64_t kTarget = kInputFileLimit - (uint64_t{1} << 20);

long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A folder of the benchmark's own, removed at exit.
struct Scratch {
    std::filesystem::path folder;
    Scratch() {
        std::string name = (std::filesystem::temp_directory_path() / "zt-bench-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) folder = name;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const std::filesystem::path& scratch() {
    static const Scratch made;
    return made.folder;
}

// Writes a file through a buffer, so making it costs no memory that would count.
class Writer {
  public:
    explicit Writer(const std::filesystem::path& path) : out_(std::fopen(path.c_str(), "wb")) {}
    ~Writer() {
        if (out_ != nullptr) std::fclose(out_);
    }
    void put(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), out_);
        size_ += text.size();
    }
    uint64_t size() const { return size_; }

  private:
    std::FILE* out_;
    uint64_t size_ = 0;
};

const char* const kKeys[] = {"LF", "-", "Rc", "UFcf", "D", "Fcl", "ULF", "c"};

// Runs of keys changing every line, about the target's size; returns the frames they hold.
uint64_t writeRuns(Writer& out, uint64_t bytes) {
    uint64_t frames = 0;
    for (uint64_t line = 0; out.size() < bytes; ++line) {
        const uint64_t count = 1 + line % 5;
        out.put(std::to_string(count) + " " + kKeys[line % 8] + "\n");
        frames += count;
    }
    return frames;
}

void writeChecks(Writer& out, uint64_t frames, uint64_t every) {
    for (uint64_t frame = every; frame <= frames; frame += every)
        out.put("check " + std::to_string(frame) + " 0123456789abcdef\n");
}

std::filesystem::path runsFile() {
    const std::filesystem::path path = scratch() / "runs.zrp";
    Writer out(path);
    out.put("zantoria replay 2 seed 11 game 0.5\n");
    // Room left for its checks, one every 1000 frames.
    const uint64_t frames = writeRuns(out, kTarget - (uint64_t{2} << 20));
    out.put("frames " + std::to_string(frames) + "\nfps 1 33*" + std::to_string(frames / 33 - 1) +
            "\n");
    writeChecks(out, frames, 1000);
    return path;
}

std::filesystem::path rateCountsFile() {
    const std::filesystem::path path = scratch() / "counts.zrp";
    Writer out(path);
    out.put("zantoria replay 2 seed 11 game 0.5\n");
    const uint64_t pairs = (kTarget - 100) / 6;
    out.put(std::to_string(pairs * 67) + " F\nframes " + std::to_string(pairs * 67) + "\nfps");
    std::string chunk;
    for (int i = 0; i < 4096; ++i) chunk += " 33 34";
    for (uint64_t done = 0; done < pairs; done += 4096)
        out.put(pairs - done >= 4096 ? chunk : chunk.substr(0, (pairs - done) * 6));
    out.put("\n");
    return path;
}

std::filesystem::path checksFile() {
    const std::filesystem::path path = scratch() / "checks.zrp";
    Writer out(path);
    out.put("zantoria replay 2 seed 11 game 0.5\n");
    const uint64_t frames = kTarget / 32;
    out.put(std::to_string(frames) + " -\nframes " + std::to_string(frames) + "\n");
    writeChecks(out, frames, 1);
    return path;
}

// The runs alone, as an input file.
std::filesystem::path inputFile() {
    const std::filesystem::path path = scratch() / "input.txt";
    Writer out(path);
    writeRuns(out, kTarget);
    return path;
}

// Times `read` on the file and reports its peak memory against the file's size.
void measure(benchmark::State& state, const std::filesystem::path& path,
             const std::function<bool(const std::string&, std::string&)>& read) {
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    if (!resetPeak()) {
        state.SkipWithError("/proc/self/clear_refs cannot reset the peak memory here");
        return;
    }
    const long before = statusKib("VmRSS");
    for (auto _ : state) {
        std::string error;
        if (!read(path.string(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const double peak = static_cast<double>(statusKib("VmHWM") - before) * 1024.0;
    state.counters["file_MiB"] = fileBytes / (1 << 20);
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["peak_per_file_byte"] = peak / fileBytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fileBytes));
    std::filesystem::remove(path);
}

bool readRecorded(const std::string& path, std::string& error) {
    zt::replay::ReplayFile file;
    const bool ok = zt::replay::readReplayFile(path, file, error);
    benchmark::DoNotOptimize(file.frames);
    return ok;
}

void BM_ReadRecordedRuns(benchmark::State& state) {
    measure(state, runsFile(), readRecorded);
}

void BM_ReadRecordedRateCounts(benchmark::State& state) {
    measure(state, rateCountsFile(), readRecorded);
}

void BM_ReadRecordedChecks(benchmark::State& state) {
    measure(state, checksFile(), readRecorded);
}

void BM_ReadInputFile(benchmark::State& state) {
    measure(state, inputFile(), [](const std::string& path, std::string& error) {
        std::string text;
        if (!zt::replay::readInputFile(path, kInputFileLimit, text, error)) return false;
        zt::replay::InputScript script;
        zt::replay::InputScriptError parseError;
        const bool ok = zt::replay::parseInputScript(text, script, parseError);
        benchmark::DoNotOptimize(script.frameCount);
        if (!ok) error = parseError.message;
        return ok;
    });
}

BENCHMARK(BM_ReadRecordedRuns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadRecordedRateCounts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadRecordedChecks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadInputFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
