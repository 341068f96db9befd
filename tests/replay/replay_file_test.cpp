// The recorded-run reader's room: whatever a file says, what it keeps is no larger than its text.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/allocation_counter.h"
#include "tools/replay/replay_file.h"

namespace zt::replay {
namespace {

std::string repeated(const std::string& piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(ReplayFileRoomTest, KeepsNoMoreThanTheTextAndAllocatesNothingPerLine) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string header = "zantoria replay 2 seed 7 game 0.5\n";
    const Case cases[] = {
        // Counts written as repeats are kept as written, not spelled out frame by frame.
        {"RepeatedCounts", header + "30000000 -\nframes 30000000\nfps 1*30000000\n"},
        // Counts of alternating gaps, the most a word can say.
        {"AlternatingCounts",
         header + "300000 -\nframes 300000\nfps" + repeated(" 1 2", 100'000) + "\n"},
        {"AlternatingKeys", header + repeated("1 F\n1 -\n", 100'000) + "frames 200000\n"},
        {"Checks", header + "200000 -\nframes 200000\n" +
                       [] {
                           std::string checks;
                           for (int frame = 1; frame <= 200'000; ++frame)
                               checks += "check " + std::to_string(frame) + " 0123456789abcdef\n";
                           return checks;
                       }()},
    };
    for (const Case& c : cases) {
        ReplayFile file;
        InputScriptError error;
        testsupport::resetPeakBytesInUse();
        const uint64_t before = testsupport::bytesInUse();
        const testsupport::AllocationCounter allocations;
        ASSERT_TRUE(parseReplayFile(c.text, file, error))
            << c.name << ": " << error.line << ": " << error.message;
        EXPECT_LT(allocations.count(), 20u) << c.name;
        EXPECT_LE(testsupport::peakBytesInUse() - before, c.text.size()) << c.name;
    }
}

}  // namespace
}  // namespace zt::replay
