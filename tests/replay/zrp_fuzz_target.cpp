// libFuzzer entry for the recorded-run reader. Besides the sanitizers' own checks, a file read
// must agree with itself: its runs hold its frames, its counts and checks ascend within them, and
// what the writer makes of its checks and counts reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/replay/replay_file.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Walking a run frame by frame costs its length: longer files are checked by their sums only.
constexpr uint64_t kWalked = 100'000;

std::vector<uint64_t> countsOf(const zt::replay::RateCounts& counts) {
    std::vector<uint64_t> frames;
    zt::replay::RateCounts::Cursor cursor(counts);
    for (uint64_t frame = cursor.next(); frame != 0; frame = cursor.next()) frames.push_back(frame);
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zt::replay::ReplayFile file;
    zt::replay::InputScriptError error;
    if (!zt::replay::parseReplayFile(text, file, error)) {
        require(!error.message.empty() && error.line >= 1);
        return 0;
    }
    require(file.formatVersion == 1 || file.formatVersion == 2);
    require(!file.gameVersion.empty());
    require(file.script.frameCount == file.frames);
    require(file.frames <= zt::replay::kMaxRecordedFrames);
    require(file.script.runs.size() <= size);
    for (size_t i = 0; i < file.checks.size(); ++i) {
        require(file.checks[i].frame >= 1 && file.checks[i].frame <= file.frames);
        require(i == 0 || file.checks[i].frame > file.checks[i - 1].frame);
    }
    if (file.rateCounts.size() > kWalked) return 0;
    const std::vector<uint64_t> counts = countsOf(file.rateCounts);
    require(counts.size() == file.rateCounts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        require(counts[i] <= file.frames && (i == 0 || counts[i] > counts[i - 1]));

    // The writer's text of the same run reads back as it.
    std::vector<zt::replay::RecordedRun> runs;
    if (file.frames <= kWalked) {
        zt::replay::InputCursor cursor(file.script);
        for (uint64_t f = 0; f < file.frames; ++f) {
            const unsigned keys = zt::replay::keyBits(cursor.next());
            if (!runs.empty() && runs.back().keys == keys)
                ++runs.back().frames;
            else
                runs.push_back({keys, 1});
        }
    } else {
        runs.push_back({0, file.frames});
    }
    zt::replay::ReplayFile again;
    require(zt::replay::parseReplayFile(
        zt::replay::replayFileText(file.seed, runs, file.frames, file.checks, counts), again,
        error));
    require(again.seed == file.seed && again.frames == file.frames);
    require(again.checks.size() == file.checks.size());
    for (size_t i = 0; i < file.checks.size(); ++i)
        require(again.checks[i].frame == file.checks[i].frame &&
                again.checks[i].digest == file.checks[i].digest);
    require(countsOf(again.rateCounts) == counts);
    return 0;
}
