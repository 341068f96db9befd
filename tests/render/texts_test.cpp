// The code page 932 texts decode to exactly the characters they are meant to spell.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "render/texts.h"

namespace {

// Converts each text constant from code page 932 to UTF-8 through iconv and compares it with a
// readable literal. A missing converter or invalid bytes yield a marker in angle brackets, so the
// comparison fails with a reason. The buffer allows four output bytes per input byte and is cut to
// what was written.
std::string fromCodePage932(const char* bytes, size_t size) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "<no CP932 converter>";
    std::string out(size * 4, '\0');
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return "<invalid CP932>";
    out.resize(out.size() - outLeft);
    return out;
}

template <size_t N>
std::string decoded(const char (&text)[N]) {
    // The array includes its terminator, which is not part of the text.
    return fromCodePage932(text, N - 1);
}

TEST(JapaneseTexts, DecodeToTheirCharacters) {
    EXPECT_EQ(decoded(direct3dFailedText), "Direct3D の作成に失敗しました。");
    EXPECT_EQ(decoded(deviceFailedText), "Direct3D の初期化に失敗しました。");
    EXPECT_EQ(decoded(fontFaceName), "ＭＳ ゴシック");
    EXPECT_EQ(decoded(scoreFormat), "SCORE %d  ヽ(´%d`)ノ");
    EXPECT_STREQ(direct3dFailedCaption, "Base");
    EXPECT_STREQ(deviceFailedCaption, "Zantoria");
}

}  // namespace
