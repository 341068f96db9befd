/*
 * Checks the input script parser, its one-line error messages and the bounded file reader. A
 * script has lines of a frame count and the keys held for that long, uppercase for the keyboard
 * and lowercase for the controller. Parsing turns the text into runs in an InputScript, which an
 * InputCursor then plays back frame by frame. Most tests are tables that compare the played frames
 * as short strings, or the line number and part of the message after a failure. The file tests
 * work in a folder of their own and include inputs that cannot be read to the end.
 */
#include "tools/replay/input_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "tests/support/allocation_counter.h"
#include "tests/support/scratch_folder.h"

namespace zt::replay {

namespace {

// The held keys of a frame as letters, keyboard then controller, e.g. "UF/d".
std::string letters(const HeldInput& held) {
    // The order is fixed and the slash is written even with nothing held, so equal states give
    // equal strings and an idle frame is "/".
    std::string out;
    const ControlsDown& k = held.keyboard;
    const ControlsDown& c = held.controller;
    for (auto [on, ch] :
         {std::pair{k.up, 'U'}, {k.down, 'D'}, {k.left, 'L'}, {k.right, 'R'}, {k.fire, 'F'}}) {
        if (on) out += ch;
    }
    out += '/';
    for (auto [on, ch] :
         {std::pair{c.up, 'u'}, {c.down, 'd'}, {c.left, 'l'}, {c.right, 'r'}, {c.fire, 'f'}}) {
        if (on) out += ch;
    }
    return out;
}

// The first frames of a parsed script, one entry per frame.
std::vector<std::string> frames(const InputScript& script, int count) {
    InputCursor cursor(script);
    std::vector<std::string> out;
    // Asking for more frames than the script holds is allowed: the cursor then gives frames with
    // no keys.
    for (int i = 0; i < count; ++i) out.push_back(letters(cursor.next()));
    return out;
}

}  // namespace

// A script that must parse. The expected list often runs one frame past the end, to check that the
// keys are let go there.
struct GoodCase {
    const char* name;
    const char* text;
    bool controller;
    std::vector<std::string> frames;
};

class InputScriptGoodTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(InputScriptGoodTest, GivesTheHeldKeysFrameByFrame) {
    const GoodCase& c = GetParam();
    InputScript script;
    InputScriptError error;
    ASSERT_TRUE(parseInputScript(c.text, script, error)) << error.line << ": " << error.message;
    EXPECT_EQ(script.controllerPresent, c.controller);
    // Only as many frames are played as the case lists, so a count of 2^64 - 1 costs no more than
    // a small one.
    EXPECT_EQ(frames(script, static_cast<int>(c.frames.size())), c.frames);
}

// The less obvious rows: a count of 0 gives no frame, yet its controller key still marks the
// controller as present. A count of 2^64 - 1 followed by more lines of the same keys must not wrap
// round to a short run. Lines with the same keys join whatever the letter order and whatever
// comments or zero-count lines stand between: 2 FU, 1 UF and 1 UFF make four frames of UF.
INSTANTIATE_TEST_SUITE_P(
    Files, InputScriptGoodTest,
    ::testing::Values(GoodCase{"Empty", "", false, {"/", "/"}},
                      GoodCase{"Plain", "2 UF\n1 -\n1 D\n", false, {"UF/", "UF/", "/", "D/", "/"}},
                      GoodCase{"CommentsBlanksAndCrlf",
                               "# held keys\r\n\r\n1 L\r\n   \n#2 R\n1 R",
                               false,
                               {"L/", "R/", "/"}},
                      GoodCase{
                          "ZeroCountStillCountsTheController", "0 u\n1 F\n", true, {"F/", "/"}},
                      GoodCase{"RepeatsAndMixedCase", "1 FFfUu\n", true, {"UF/uf", "/"}},
                      GoodCase{"AllTenKeys", "1 UDLRFudlrf\n", true, {"UDLRF/udlrf"}},
                      GoodCase{"TabsAndExtraSpaces", "1\t\tR  \n 1 L\n", false, {"R/", "L/"}},
                      GoodCase{"HugeCount", "18446744073709551615 F\n", false, {"F/", "F/", "F/"}},
                      GoodCase{"HugeCountsOfTheSameKeys",
                               "18446744073709551615 F\n1 F\n1 F\n",
                               false,
                               {"F/", "F/", "F/"}},
                      GoodCase{"SameKeysAcrossCommentsAndEmptyLines",
                               "2 FU\n# x\n0 D\n\n1 UF\n1 UFF\n2 -\n1 u\n",
                               true,
                               {"UF/", "UF/", "UF/", "UF/", "/", "/", "/u", "/"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    const char* text;
    uint64_t line;
    const char* message;  // a part of the message
};

class InputScriptBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(InputScriptBadTest, NamesTheLineAndTheProblem) {
    const BadCase& c = GetParam();
    InputScript script;
    InputScriptError error;
    ASSERT_FALSE(parseInputScript(c.text, script, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    // The message must stay on one line, as it is shown behind a path and line number.
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
}

// The counts are plain digits: a sign or a fraction is refused, and 18446744073709551616 is the
// first value past 64 bits. A dash means no keys only when it stands alone. One carriage return
// before the line end is accepted, a second is an error.
INSTANTIATE_TEST_SUITE_P(
    Files, InputScriptBadTest,
    ::testing::Values(BadCase{"UnknownKey", "1 F\n2 X\n", 2, "unknown key 'X'"},
                      BadCase{"DashWithLetters", "1 -F\n", 1, "unknown key '-'"},
                      BadCase{"MissingKeys", "# c\n5\n", 2, "missing keys"},
                      BadCase{"MissingKeysAfterSpace", "5   \n", 1, "missing keys"},
                      BadCase{"NegativeCount", "-1 F\n", 1, "whole number"},
                      BadCase{"NotANumber", "\n\nx F\n", 3, "whole number"},
                      BadCase{"SignedCount", "+3 F\n", 1, "whole number"},
                      BadCase{"FractionalCount", "1.5 F\n", 1, "whole number"},
                      BadCase{"CountTooLarge", "18446744073709551616 F\n", 1, "too large"},
                      BadCase{"ExtraField", "1 F U\n", 1, "unexpected text"},
                      BadCase{"StrayCarriageReturn", "1 F\r\r\n", 1, "byte 0x0d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputScriptTest, NulInsideAKeysField) {
    // The length is given because a C string would end at the zero byte: four bytes for the first
    // line and six for the second.
    const std::string text("1 F\n1 U\0D\n", 10);
    InputScript script;
    InputScriptError error;
    ASSERT_FALSE(parseInputScript(text, script, error));
    EXPECT_EQ(error.line, 2u);
    EXPECT_NE(error.message.find("byte 0x00"), std::string::npos) << error.message;
}

TEST(InputScriptTest, OppositeDirectionsLineIsTheFirstThatHoldsThemForAFrame) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"5 F\n0 ud\n# lr\n40 Fud\n1 lr\n", 4},
        {"1 F\n1 rfl\n", 2},
        {"1 ul\n1 UD\n1 LR\n1 dr\n", 0},
    };
    for (const auto& [text, line] : cases) {
        InputScript script;
        InputScriptError error;
        ASSERT_TRUE(parseInputScript(text, script, error)) << error.message;
        EXPECT_EQ(script.oppositeDirectionsLine, line) << text;
    }
}

// A text of count lines, cycling through the given lines.
std::string repeatedLines(const std::vector<std::string>& lines, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += lines[i % lines.size()] + "\n";
    return text;
}

TEST(InputScriptTest, TakesNoMoreRoomThanItsTextAndNoAllocationPerLine) {
    const std::vector<std::vector<std::string>> cycles = {
        {"1 F"}, {"1 F", "1 U"}, {"1 f", "1 -"}, {"9 UDLRFudlrf", "99 UDLRFudlr"}, {"1 u", "1 d"}};
    for (const auto& cycle : cycles) {
        const std::string text = repeatedLines(cycle, 100'000);
        InputScript script;
        InputScriptError error;
        // Created after the text is built, so that the 100,000 appended lines are not counted.
        const testsupport::AllocationCounter allocations;
        ASSERT_TRUE(parseInputScript(text, script, error)) << error.message;
        // Leaves room for a few buffers that grow, but one allocation per line would give 100,000.
        EXPECT_LT(allocations.count(), 100u) << cycle[0];
        // Limits the number of runs to the number of bytes in the text, also for cycles where
        // neighbouring lines differ and cannot join.
        EXPECT_LE(script.runs.size(), text.size()) << cycle[0];
    }
    // Lines of the same keys are one run, however many there are.
    InputScript many;
    InputScript one;
    InputScriptError error;
    // 100,000 lines of 3 frames must equal one line of 300,000 frames, run for run.
    ASSERT_TRUE(parseInputScript(repeatedLines({"3 Fd"}, 100'000), many, error));
    ASSERT_TRUE(parseInputScript("300000 Fd\n", one, error));
    EXPECT_EQ(many.runs, one.runs);
}

TEST(InputScriptTest, MessagesNameTheLineInSixtyFourBits) {
    struct Case {
        const char* path;
        uint64_t line;
        const char* shown;
    };
    // 2^31 would turn negative in a signed 32-bit number, and the largest 64-bit value must print
    // in full. In the last row the newline and the escape character in the path are written out as
    // \n and \x1b, so a file name cannot break the line or send terminal codes.
    const Case cases[] = {
        {"held.txt", 4, "held.txt:4: unknown key 'Q'"},
        {"held.txt", uint64_t{1} << 31, "held.txt:2147483648: unknown key 'Q'"},
        {"held.txt", std::numeric_limits<uint64_t>::max(),
         "held.txt:18446744073709551615: unknown key 'Q'"},
        {"dir/a\nb\x1b[0m.txt", 2, "dir/a\\nb\\x1b[0m.txt:2: unknown key 'Q'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inputLineMessage(c.path, c.line, "unknown key 'Q'"), c.shown);
    // Fails the build if the line field is ever narrowed below 64 bits.
    static_assert(std::numeric_limits<decltype(InputScriptError::line)>::max() >=
                  std::numeric_limits<uint64_t>::max());
}

// A folder of the running test's own in the scratch folder, removed afterwards.
class InputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the path, so tests of this fixture do not share a folder.
        folder_ = testsupport::scratchPath(std::string("input_file.") + info->name());
        // Clears what an interrupted earlier run may have left behind.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = (folder_ / name).string();
        // Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed
        // and closed before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(InputFileTest, ReadsUpToTheLimitAndNoFurther) {
    constexpr uint64_t kLimit = 100;
    const std::string atLimit(kLimit, '#');
    struct Case {
        std::string path;
        bool read;
        std::string message;  // a part of it
    };
    // Exactly 100 bytes must be read and 101 refused. /dev/zero never ends and has no useful size,
    // so the limit has to hold while reading. A folder exists but cannot be read as a file, which
    // has a message apart from that of a missing file.
    const Case cases[] = {
        {file("empty.txt", ""), true, ""},
        {file("at_limit.txt", atLimit), true, ""},
        {file("past_limit.txt", atLimit + "\n"), false, "is larger than 100 bytes, the limit"},
        {"/dev/zero", false, "input file '/dev/zero' is larger than 100 bytes, the limit"},
        {folder_.string(), false, "cannot read input file '" + folder_.string() + "'"},
        {(folder_ / "missing.txt").string(), false, "cannot open input file"},
    };
    for (const Case& c : cases) {
        // Old content must go in every case: replaced on success, even by an empty file, and
        // emptied on failure.
        std::string text = "stale";
        std::string error;
        EXPECT_EQ(readInputFile(c.path, kLimit, text, error), c.read) << c.path;
        if (c.read) {
            EXPECT_EQ(text.size(), std::filesystem::file_size(c.path)) << c.path;
        } else {
            EXPECT_EQ(text, "") << c.path;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

}  // namespace zt::replay
