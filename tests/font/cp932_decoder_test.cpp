// Code page 932 decoding of the program's Japanese texts and of the bytes where code page 932
// parts from plain Shift-JIS.
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx8/cp932_decoder.h"
#include "render/texts.h"

namespace {

using d3dxfont::decodeText;

TEST(Cp932Decoder, ProgramTextsDecodeToTheirCharacters) {
    struct Case {
        const char* bytes;
        std::u32string text;
    };
    const Case cases[] = {
        {fontFaceName, U"ＭＳ ゴシック"},
        {scoreFormat, U"SCORE %d  ヽ(´%d`)ノ"},
        {direct3dFailedText, U"Direct3D の作成に失敗しました。"},
        {deviceFailedText, U"Direct3D の初期化に失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decodeText(c.bytes), c.text);
    }
}

TEST(Cp932Decoder, FollowsTheWindowsCodePageNotPlainShiftJis) {
    struct Case {
        const char* bytes;
        char32_t character;
    };
    const Case cases[] = {
        {"\x5c", U'\\'},          // backslash, not the yen sign
        {"\x7e", U'~'},           // tilde, not the overline
        {"\x81\x60", U'\uFF5E'},  // full-width tilde, not the wave dash
        {"\x81\x91", U'\uFFE0'},  // full-width cent sign
        {"\x87\x40", U'\u2460'},  // circled one, a vendor row plain Shift-JIS lacks
        {"\xb1", U'\uFF71'},      // half-width katakana
        {"\xfa\x40", U'\u2170'},  // small roman numeral one, an extension row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decodeText(c.bytes), std::u32string(1, c.character));
    }
}

TEST(Cp932Decoder, InvalidBytesBecomeTheDefaultCharacterAndDecodingGoesOn) {
    const char32_t dot = platform::kCp932DefaultChar;
    EXPECT_EQ(decodeText("A\x82"), std::u32string(U"A") + dot);          // lead byte cut off
    EXPECT_EQ(decodeText("\x81\x20Z"), std::u32string(1, dot) + U" Z");  // trail byte invalid
    EXPECT_EQ(decodeText(std::string_view("a\0b", 3)), std::u32string(U"a\0b", 3));
}

TEST(Cp932Decoder, DecodesInPiecesOfAnySize) {
    std::string bytes;
    std::u32string expected;
    for (int i = 0; i < 100; ++i) {
        bytes += "x\x83\x6d";  // "xノ"
        expected += U"xノ";
    }
    EXPECT_EQ(decodeText(bytes), expected);

    d3dxfont::Cp932Decoder decoder;
    ASSERT_TRUE(decoder.valid());
    std::string_view rest = bytes;
    std::u32string pieced;
    char32_t one;
    while (decoder.decode(rest, &one, 1) == 1) pieced += one;
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(pieced, expected);
}

}  // namespace
