#include "tools/replay/input_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The held keys of a frame as letters, keyboard then controller, e.g. "UF/d".
std::string letters(const HeldInput& held) {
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
    for (int i = 0; i < count; ++i) out.push_back(letters(cursor.next()));
    return out;
}

}  // namespace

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
    EXPECT_EQ(frames(script, static_cast<int>(c.frames.size())), c.frames);
}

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
                      GoodCase{"HugeCount", "18446744073709551615 F\n", false, {"F/", "F/", "F/"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    const char* text;
    int line;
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
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
}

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
    const std::string text("1 F\n1 U\0D\n", 10);
    InputScript script;
    InputScriptError error;
    ASSERT_FALSE(parseInputScript(text, script, error));
    EXPECT_EQ(error.line, 2);
    EXPECT_NE(error.message.find("byte 0x00"), std::string::npos) << error.message;
}
