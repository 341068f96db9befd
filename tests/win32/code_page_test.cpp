/*
 * Checks code page 932 decoding at two levels: the decoder called directly, in pieces of different
 * sizes, and MultiByteToWideChar with the flag that rejects bad input. In both, bad bytes must be
 * told apart from a genuine U+30FB, which is also the replacement character.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/win32/code_page.h"

namespace {

// Each call takes its characters off the front of bytes, and a return of 0 ends the loop. piece
// may be at most 8, the size of chunk. The caller sets invalid to false first.
std::u32string decodeAll(std::string_view bytes, bool& invalid, size_t piece) {
    std::u32string text;
    char32_t chunk[8];
    while (size_t n = win32::decodeCp932(bytes, chunk, piece, invalid)) text.append(chunk, n);
    return text;
}

TEST(CodePage932, DecodesValidTruncatedAndInvalidSequences) {
    const char32_t dot = platform::kCp932DefaultChar;
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u32string text;
        bool invalid;
    };
    // After a bad pair only the lead byte is replaced: 0x81 0x20 gives the default character and
    // then an ordinary space. Text with a zero byte needs an explicit length, or the view would
    // stop at the zero.
    const Case cases[] = {
        {"ascii, backslash and tilde", "a\\~", U"a\\~", false},
        {"pair", "\x82\xcc", U"\u306e", false},
        {"half-width katakana", "\xB1\xB2", U"\uFF71\uFF72", false},
        {"vendor row", "\x87\x40", U"\u2460", false},
        {"the default character itself", "\x81\x45", U"\u30FB", false},
        {"zero byte", std::string_view("a\0b", 3), std::u32string(U"a\0b", 3), false},
        {"lead byte cut off by the end", "A\x82", std::u32string(U"A") + dot, true},
        {"invalid trail byte", "\x81\x20Z", std::u32string(1, dot) + U" Z", true},
        {"byte of no character",
         "A\xA0"
         "B",
         std::u32string(U"A") + dot + U"B", true},
        {"empty", "", U"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of one character make the decoder stop and resume after each one, which must
        // change neither the text nor the flag.
        for (size_t piece : {size_t(1), size_t(8)}) {
            bool invalid = false;
            EXPECT_EQ(decodeAll(c.bytes, invalid, piece), c.text) << "pieces of " << piece;
            EXPECT_EQ(invalid, c.invalid) << "pieces of " << piece;
        }
    }
}

TEST(CodePage932, InvalidCharsFlagRefusesWhatTheDefaultCharacterWouldHide) {
    // The default character as a real character passes; the same glyph from bad bytes does not.
    WCHAR out[4] = {};
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x81\x45", 2, out, 4), 1);
    EXPECT_EQ(out[0], u'\u30FB');
    for (const char* bad : {"\x82", "\x81\x20", "\xA0", "ok\x82"}) {
        SCOPED_TRACE(bad);
        // The longest result, "ok" with a replacement and the terminator, just fits the four
        // units, so a 0 here means refusal and not lack of room.
        EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bad, -1, out, 4), 0);
        EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bad, -1, nullptr, 0), 0);
        EXPECT_GT(MultiByteToWideChar(932, 0, bad, -1, out, 4), 0) << "without the flag: replaced";
    }
}

}  // namespace
