/*
 * Tests the helpers that read numbers from user text and make user text fit to print in a message.
 * Two tables drive two parameterized tests: one gives parseDecimal a text and a limit and checks
 * both the result code and the output value, the other compares escaped and quote with the
 * expected visible form.
 */
#include "tools/replay/user_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zt::replay {

namespace {

constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();
// Held in 64 bits because it is passed as a limit, which has that width for 32-bit values too.
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

struct DecimalCase {
    const char* name;
    std::string_view text;
    uint64_t limit;
    DecimalResult result;
    uint64_t value;  // when Ok
};

class DecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTest, ReadsDigitsUpToTheLimit) {
    const DecimalCase& c = GetParam();
    // A marker that no row expects as its value. Finding it again after a refusal proves that
    // parseDecimal left the output alone.
    uint64_t value = 12345;
    EXPECT_EQ(parseDecimal(c.text, c.limit, value), c.result);
    EXPECT_EQ(value, c.result == DecimalResult::Ok ? c.value : 12345u);
}

// Being no number outranks being too large: "99999999999999999999x" passes 2^64 before the x is
// reached, yet must give NotDecimal, so the whole text has to be looked at. The limit itself is
// allowed, as 5 with limit 5 shows, and it already applies to a single digit, as with 7.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DecimalTest,
    ::testing::Values(
        DecimalCase{"Zero", "0", kMax64, DecimalResult::Ok, 0},
        DecimalCase{"LeadingZerosDoNotCountAsSize", "000000000000000000000000000042", kMax32,
                    DecimalResult::Ok, 42},
        DecimalCase{"Largest64", "18446744073709551615", kMax64, DecimalResult::Ok, kMax64},
        DecimalCase{"PastTheLargest64", "18446744073709551616", kMax64, DecimalResult::TooLarge, 0},
        DecimalCase{"FarPastTheLargest64", "99999999999999999999999", kMax64,
                    DecimalResult::TooLarge, 0},
        DecimalCase{"Largest32", "4294967295", kMax32, DecimalResult::Ok, kMax32},
        DecimalCase{"PastTheLargest32", "4294967296", kMax32, DecimalResult::TooLarge, 0},
        DecimalCase{"LimitBelowOneDigit", "7", 5, DecimalResult::TooLarge, 0},
        DecimalCase{"AtASmallLimit", "5", 5, DecimalResult::Ok, 5},
        DecimalCase{"Empty", "", kMax64, DecimalResult::NotDecimal, 0},
        DecimalCase{"Sign", "+1", kMax64, DecimalResult::NotDecimal, 0},
        DecimalCase{"Minus", "-1", kMax64, DecimalResult::NotDecimal, 0},
        DecimalCase{"TrailingSpace", "1 ", kMax64, DecimalResult::NotDecimal, 0},
        DecimalCase{"Hex", "0x10", kMax64, DecimalResult::NotDecimal, 0},
        DecimalCase{"JunkAfterTooManyDigits", "99999999999999999999x", kMax64,
                    DecimalResult::NotDecimal, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct EscapeCase {
    const char* name;
    std::string_view text;
    // The escaped form without quotes; the test adds those itself to check quote.
    std::string_view shown;
};

class EscapedTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedTest, KeepsAMessageOnOneLineOfText) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(escaped(c.text), c.shown);
    EXPECT_EQ(quote(c.text), std::string(1, '\'').append(c.shown).append(1, '\''));
}

using namespace std::string_view_literals;

// Valid UTF-8 stays as it is, while control characters and malformed bytes become \x escapes, byte
// by byte. A backslash is doubled so that a typed \n cannot be confused with an escaped newline.
// The limits are exact: U+10FFFF is kept, while the bytes for U+110000 and for the surrogate
// U+D800 are escaped. The NUL row needs the sv suffix, or the view would end at the NUL. Some
// literals are split because a hex escape takes in all hex digits after it, so \x9b followed
// directly by 2 would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedTest,
    ::testing::Values(
        EscapeCase{"Plain", "shots/frame 3.png", "shots/frame 3.png"},
        EscapeCase{"Newlines", "a\nb\r\n", "a\\nb\\r\\n"}, EscapeCase{"Tab", "a\tb", "a\\tb"},
        EscapeCase{"EscapeSequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        EscapeCase{"Nul", "a\0b"sv, "a\\x00b"}, EscapeCase{"Delete", "a\x7f", "a\\x7f"},
        EscapeCase{"Backslash", "a\\nb", "a\\\\nb"},
        EscapeCase{"Utf8Kept", "\xe8\xa8\x98\xe9\x8c\xb2.txt", "\xe8\xa8\x98\xe9\x8c\xb2.txt"},
        EscapeCase{"C1ControlInUtf8",
                   "a\xc2\x9b"
                   "2Jb",
                   "a\\xc2\\x9b2Jb"},
        EscapeCase{"StrayContinuationByte",
                   "a\x9b"
                   "2J",
                   "a\\x9b2J"},
        EscapeCase{"TruncatedSequence", "a\xe8\xa8", "a\\xe8\\xa8"},
        EscapeCase{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
        EscapeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        EscapeCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        EscapeCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace zt::replay
