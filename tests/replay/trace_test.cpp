/*
 * Checks the text a TraceWriter produces by filling a World by hand, writing frames through
 * captureTrace and comparing the result with exact strings. One test pins the order of lines and
 * fields, one compares float formatting with printf over 20000 values, and one checks that flush
 * reports a write that failed. The first two work on text read back from a scratch file, the last
 * on a device that refuses data.
 */
#include "tools/replay/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include "trace_capture.h"

namespace zt::replay {

namespace {

// The tests count on this world giving no A, B or P lines of its own: only the slots a test fills
// may show up in the expected text.
World emptyWorld() {
    World world;
    world.resetRequested = 0;
    return world;
}

}  // namespace

TEST(TraceTest, WritesEveryLineKindInItsFieldOrder) {
    World world = emptyWorld();
    world.stageFrame = 161;
    world.score = 250;
    world.scriptPos = 3;
    world.scriptHold = 1;
    world.loopLevel = 2;
    world.random.state = 4294967295u;
    // The initializers put the floats first, but the written line has the slot number, then the
    // integers, then the floats. The fifth value is what keeps an actor or bullet in the trace: it
    // is 3 and 480 here, and 0 in the two entries marked free.
    world.actors[0] = Actor{0.1f, -2.5f, 0.0f, 0, 3, 0, 0, 17};
    world.actors[7] = Actor{-15.0f, 35.0f, 3.14159274f, 12, 480, 0, 1, 0};
    world.actors[8] = Actor{1.0f, 1.0f, 0.0f, 5, 0, 0, 1, 3};  // free: not written
    world.bullets[2] = Bullet{19.2000008f, 1e-8f, -0.17453289f, 2, 1, 0, 0};
    world.bullets[3] = Bullet{5.0f, 5.0f, 0.0f, 1, 0, 0, 1};  // free
    world.particles[49] = Particle{1.5f, -0.0f, 6.1831841f, 8,    4.80000019f, -0.699999988f,
                                   0.3f, 0.0f,  -13,        0.2f, 8,           1};
    Controls controls;
    controls.inputUp = 1;
    controls.inputFire = 2;

    const std::string text = captureTrace([&](TraceWriter& trace) {
        trace.writeFrame(1, world, controls);
        // The largest 64-bit frame number must come out unsigned and in full. World and controls
        // are unchanged, so the lines after F must repeat exactly.
        trace.writeFrame(18446744073709551615u, world, controls);
    });
    // Nine digits show the float actually stored, not the literal: 0.3f becomes 0.300000012 and
    // 1e-8f becomes 9.99999994e-09. Negative zero keeps its sign.
    const std::string frame =
        "I 1 0 0 0 2\n"
        "A 0 0 3 0 17 0 0.100000001 -2.5 0\n"
        "A 7 12 480 1 0 0 -15 35 3.14159274\n"
        "B 2 2 0 0 19.2000008 9.99999994e-09 -0.17453289\n"
        "P 49 8 1 8 -13 1.5 -0 6.18318415 4.80000019 -0.699999988 0.300000012 0 0.200000003\n";
    EXPECT_EQ(text, "F 1 161 250 3 1 2 4294967295\n" + frame +
                        "F 18446744073709551615 161 250 3 1 2 4294967295\n" + frame);
}

TEST(TraceTest, FloatsMatchPrintfNineSignificantDigits) {
    // Random bit patterns cover every exponent; the edges are added by hand.
    std::mt19937 bits(20261218);
    // Several of these sit where %g changes form: 123456789.0f is stored as 123456792 and printed
    // plainly, 1e9f becomes 1e+09, and 0.0001f is stored just below 1e-4, so it prints as
    // 9.99999975e-05.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 0.1f,
                                 1e9f,
                                 123456789.0f,
                                 1e-5f,
                                 0.0001f,
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max()};
    while (values.size() < 20000) {
        const uint32_t pattern = bits();
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        // Patterns for infinity and NaN are dropped, and the loop draws again until the count is
        // reached.
        if (std::isfinite(value)) values.push_back(value);
    }
    World world = emptyWorld();
    std::string expected;
    for (float value : values) {
        world.actors[0] = Actor{value, 0.0f, 0.0f, 0, 1, 0, 0, 0};
        char formatted[64];
        std::snprintf(formatted, sizeof formatted, "%.9g", static_cast<double>(value));
        expected += std::string("A 0 0 1 0 0 0 ") + formatted + " 0 0\n";
    }
    const std::string text = captureTrace([&](TraceWriter& trace) {
        for (float value : values) {
            // Only x changes. The rest of slot 0 is left from the loop above, whose fifth value of
            // 1 keeps the actor written.
            world.actors[0].x = value;
            trace.writeFrame(1, world, Controls{});
        }
    });
    // Keep only the actor lines.
    std::string actorLines;
    size_t start = 0;
    while (start < text.size()) {
        // Relies on each line, the last included, ending in a newline, which is copied along with
        // the line.
        const size_t end = text.find('\n', start);
        if (text[start] == 'A') actorLines.append(text, start, end - start + 1);
        start = end + 1;
    }
    EXPECT_EQ(actorLines, expected);
}

TEST(TraceTest, ReportsAFailedWrite) {
    // Opening a missing /dev/full for writing would make a plain file there, and nothing fail.
    std::error_code error;
    if (!std::filesystem::is_character_file("/dev/full", error))
        GTEST_SKIP() << "/dev/full is not a character device here, so no write to it fails";
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr) << "/dev/full is a device but cannot be opened for writing";
    World world = emptyWorld();
    // Starts as true so that only the result of flush can make the test pass.
    bool flushed = true;
    {
        // The inner scope ends the writer while the file is still open, before fclose.
        TraceWriter trace(full);
        trace.writeFrame(1, world, Controls{});
        flushed = trace.flush();
    }
    std::fclose(full);
    EXPECT_FALSE(flushed);
}

}  // namespace zt::replay
