/*
 * Checks how a list of command-line words becomes a ReplayOptions, and which lists are refused.
 * Accepted lists are judged by the fields they fill and by what printsTrace then says of them.
 * Refused ones come from a table of BadArgs, run through one parameterized test that looks at the
 * error text. Both kinds go through the local parse helper.
 */
#include "tools/replay/replay_options.h"

#include <gtest/gtest.h>

namespace zt::replay {

namespace {

// Taking a vector by value lets a test write its arguments as a braced list at the call.
bool parse(std::vector<std::string_view> args, ReplayOptions& options, std::string& error) {
    return parseReplayOptions(args, options, error);
}

}  // namespace

TEST(ReplayOptionsTest, AcceptsTheFullRanges) {
    ReplayOptions options;
    std::string error;
    // 4294967295 is the largest 32-bit unsigned value; the SeedTooLarge row below holds the next
    // one up, which must be refused.
    ASSERT_TRUE(
        parse({"--seed", "4294967295", "--frames", "20000", "--input", "a.txt"}, options, error))
        << error;
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.frames, 20000u);
    EXPECT_EQ(options.inputPath, "a.txt");

    // The same options object is parsed into again, so the "a.txt" left by the call above must be
    // gone afterwards: a parse may not keep fields from an earlier one.
    ASSERT_TRUE(parse({"--frames", "0", "--seed", "0"}, options, error)) << error;
    EXPECT_EQ(options.seed, 0u);
    EXPECT_EQ(options.frames, 0u);
    EXPECT_FALSE(options.inputPath.has_value());

    // The seed was 0 after the last call. An absent seed has to read as no value, distinct from a
    // given 0.
    ASSERT_TRUE(parse({"--frames", "7"}, options, error)) << error;
    EXPECT_FALSE(options.seed.has_value());  // the calendar time, as in the game
}

// A recorded run whose pictures are asked for prints no trace unless --trace asks; a run of an
// input file prints it whatever else is asked, as scripts read it.
TEST(ReplayOptionsTest, TraceIsLeftOutOnlyForARecordedRunsPictures) {
    const std::vector<std::pair<std::vector<std::string_view>, bool>> cases{
        {{"--frames", "3"}, true},
        {{"--frames", "3", "--screenshot", "1:a.png"}, true},
        {{"--input", "i.txt", "--frames", "3", "--video", "v.mp4"}, true},
        {{"run.zrp"}, true},
        {{"run.zrp", "--frames", "3"}, true},
        {{"run.zrp", "--screenshot", "1:a.png"}, false},
        {{"run.zrp", "--video", "v.mp4"}, false},
        {{"run.zrp", "--video", "v.mp4", "--trace"}, true},
        {{"--trace", "run.zrp", "--screenshot", "1:a.png"}, true},
    };
    for (const auto& [args, traced] : cases) {
        ReplayOptions options;
        std::string error;
        ASSERT_TRUE(parse(args, options, error)) << error;
        // The failure text reads args[0], so a row in this table needs at least one argument.
        EXPECT_EQ(printsTrace(options), traced) << args.size() << " arguments: " << args[0];
    }
}

struct BadArgs {
    // Becomes the test's name suffix, so it must be unique in the table and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    std::vector<std::string_view> args;
    // A fragment the error must contain, not the whole message.
    const char* message;
};

class ReplayOptionsBadTest : public ::testing::TestWithParam<BadArgs> {};

TEST_P(ReplayOptionsBadTest, RejectsWithOneLine) {
    const BadArgs& c = GetParam();
    ReplayOptions options;
    std::string error;
    ASSERT_FALSE(parse(c.args, options, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Holds even when the bad argument has a line break in it: "1\n2" must be quoted back with a
    // backslash and an n.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// 18446744073709551616 is 2^64, one more than 64 unsigned bits hold, so a wrapped result would
// show up as an accepted 0. A bare "5" is refused although a bare "run.zrp" is accepted above.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReplayOptionsBadTest,
    ::testing::Values(
        BadArgs{"NoArguments", {}, "--frames is required"},
        BadArgs{"FramesMissing", {"--seed", "1"}, "--frames is required"},
        BadArgs{"SeedTooLarge", {"--seed", "4294967296", "--frames", "1"}, "--seed must be"},
        BadArgs{"SeedNegative", {"--seed", "-1", "--frames", "1"}, "--seed must be"},
        BadArgs{"SeedHex", {"--seed", "0x10", "--frames", "1"}, "--seed must be"},
        BadArgs{"SeedEmpty", {"--seed", "", "--frames", "1"}, "--seed must be"},
        BadArgs{"FramesNotANumber", {"--frames", "ten"}, "--frames must be"},
        BadArgs{"FramesWithSpace", {"--frames", "10 "}, "--frames must be"},
        BadArgs{"FramesTooLarge", {"--frames", "18446744073709551616"}, "--frames must be"},
        BadArgs{"ValueMissing", {"--frames"}, "--frames needs a value"},
        BadArgs{"InputValueMissing", {"--frames", "1", "--input"}, "--input needs a value"},
        BadArgs{"InputEmpty", {"--frames", "1", "--input", ""}, "--input needs a file name"},
        BadArgs{"Unknown", {"--frames", "1", "--speed", "2"}, "unknown argument '--speed'"},
        BadArgs{"Positional", {"5", "--frames", "1"}, "unknown argument '5'"},
        BadArgs{"Twice", {"--frames", "1", "--frames", "2"}, "--frames given twice"},
        BadArgs{"SeedTwice", {"--seed", "1", "--seed", "1", "--frames", "2"}, "given twice"},
        BadArgs{"TraceTwice", {"--trace", "--frames", "2", "--trace"}, "--trace given twice"},
        BadArgs{"NewlineInAValue", {"--frames", "1\n2"}, "not '1\\n2'"},
        BadArgs{"EscapeInAName", {"--frames", "1", "\x1b[31m"}, "unknown argument '\\x1b[31m'"},
        BadArgs{
            "ControlInAScreenshot", {"--frames", "1", "--screenshot", "x\r:y"}, "not 'x\\r:y'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace zt::replay
