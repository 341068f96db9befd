/*
 * Checks the path of message box text: code page 932 bytes become UTF-16 through
 * MultiByteToWideChar, and MessageBoxW passes UTF-16 on to the host as UTF-8. The conversion tests
 * cover lengths, damaged bytes and refused arguments; the box tests read back what a scripted host
 * recorded, or run with no host at all.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "render/texts.h"
#include "win32_fixture.h"

namespace {

// The program's first box text, in UTF-8.
constexpr char kDirect3dFailedUtf8[] =
    "Direct3D \xE3\x81\xAE\xE4\xBD\x9C\xE6\x88\x90\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81"
    "\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82";

TEST(Win32WithoutHost, MessageBoxFails) {
    host::setCurrent(nullptr);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), 0);
}

struct WideCase {
    const char* name;
    const char* shiftJis;
    // An input length of -1 converts the terminator too, so it counts in the expected size.
    std::u16string utf16;  // with the terminating zero
};

// The program's two box texts as it stores them, and damaged texts.
const WideCase wideCases[] = {
    {"creation failed", direct3dFailedText,
     std::u16string(
         u"Direct3D \u306e\u4f5c\u6210\u306b\u5931\u6557\u3057\u307e\u3057\u305f\u3002") +
         u'\0'},
    {"initialisation failed", deviceFailedText,
     std::u16string(
         u"Direct3D \u306e\u521d\u671f\u5316\u306b\u5931\u6557\u3057\u307e\u3057\u305f\u3002") +
         u'\0'},
    {"half-width katakana", "\xB1\xB2", std::u16string(u"\uFF71\uFF72") + u'\0'},
    {"byte of no character", "A\xA0", std::u16string(u"A\u30FB") + u'\0'},
    {"cut-off double byte", "A\x82", std::u16string(u"A\u30FB") + u'\0'},
    {"empty", "", std::u16string(1, u'\0')},
};

TEST(MultiByteToWideChar, DecodesCodePage932WithItsTerminator) {
    for (const WideCase& c : wideCases) {
        SCOPED_TRACE(c.name);
        const int units = static_cast<int>(c.utf16.size());
        EXPECT_EQ(MultiByteToWideChar(932, 0, c.shiftJis, -1, nullptr, 0), units) << "length only";
        // The filler is longer than any case, so a write past the end shows as a changed '#'.
        std::u16string out(40, u'#');
        ASSERT_EQ(MultiByteToWideChar(932, 0, c.shiftJis, -1, out.data(), 40), units);
        // For the cut-off double byte this also shows that the terminator is not swallowed as the
        // missing trail byte.
        EXPECT_EQ(out.substr(0, units), c.utf16);
        EXPECT_EQ(out[units], u'#') << "nothing written past the text";
        // The ANSI code page is the same here.
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.shiftJis, -1, out.data(), 40), units);
    }
}

TEST(MultiByteToWideChar, RefusesWhatItCannotDo) {
    char16_t out[8] = {u'#'};
    // A length without the terminator converts just those bytes.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xcc!", 2, out, 8), 1);
    EXPECT_EQ(out[0], u'\u306e');
    // Put back so that the last check can tell whether a refused call wrote to the first unit.
    out[0] = u'#';
    // Eight letters and the terminator need nine units, one more than the buffer has.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "abcdefgh", -1, out, 8), 0) << "no room for the zero";
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "A\xA0", -1, out, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "A", -1, out, 8), 0) << "another code page";
    EXPECT_EQ(MultiByteToWideChar(932, 0, "A", 0, out, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, nullptr, -1, out, 8), 0);
    // A null buffer asks for the length only when its size is 0; with a size of 8 the call is
    // refused.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "A", -1, nullptr, 8), 0);
    EXPECT_EQ(out[0], u'#');
}

TEST_F(Win32Test, WideMessageBoxHandsUtf8ToTheHost) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* utf8;
    };
    // Going through c_str() drops the terminator stored in the table's text. U+1F600 is two UTF-16
    // units but must come out as one four-byte sequence, while a surrogate without its partner
    // becomes U+FFFD, the bytes EF BF BD.
    const Case wide[] = {
        {"program text", wideCases[0].utf16.c_str(), kDirect3dFailedUtf8},
        {"outside the basic plane", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"unpaired surrogates", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
    };
    for (const Case& c : wide) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps its record at one box, so index 0 is this case's.
        host::ScriptedHost fresh;
        host::setCurrent(&fresh);
        EXPECT_EQ(MessageBoxW(nullptr, c.text.c_str(), u"\u30b2\u30fc\u30e0", MB_OK), IDOK);
        ASSERT_EQ(fresh.messageBoxes().size(), 1u);
        EXPECT_EQ(fresh.messageBoxes()[0].text, c.utf8);
        EXPECT_EQ(fresh.messageBoxes()[0].caption, "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");
    }
    // The last fresh host died with the loop, so the fixture's host must be current again before
    // the next call.
    host::setCurrent(&host);
    // Null text reaches the host as an empty string, and a null caption as "Error".
    MessageBoxW(nullptr, nullptr, nullptr, MB_OK);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "");
    EXPECT_EQ(host.messageBoxes()[0].caption, "Error");
}

}  // namespace
