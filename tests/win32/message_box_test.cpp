#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win32_fixture.h"

namespace {

struct Case {
    const char* name;
    const char* shiftJis;
    const char* utf8;
};

// The program's two texts as it stores them, and damaged texts.
const Case cases[] = {
    {"creation failed",
     "Direct3D \x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
     "\x81\x42",
     "Direct3D \xE3\x81\xAE\xE4\xBD\x9C\xE6\x88\x90\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81"
     "\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82"},
    {"initialisation failed",
     "Direct3D \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5"
     "\x82\xbd\x81\x42",
     "Direct3D \xE3\x81\xAE\xE5\x88\x9D\xE6\x9C\x9F\xE5\x8C\x96\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95"
     "\x97\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82"},
    {"half-width katakana", "\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},
    {"byte of no character",
     "A\xA0"
     "B",
     "A\xEF\xBF\xBD"
     "B"},
    {"cut-off double byte", "A\x82", "A\xEF\xBF\xBD"},
    {"empty", "", ""},
};

TEST_F(Win32Test, MessageBoxHandsUtf8ToTheHost) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ScriptedHost fresh;
        host::setCurrent(&fresh);
        EXPECT_EQ(MessageBoxA(nullptr, c.shiftJis, "Base", MB_OK | MB_ICONERROR), IDOK);
        ASSERT_EQ(fresh.messageBoxes().size(), 1u);
        EXPECT_EQ(fresh.messageBoxes()[0].text, c.utf8);
        EXPECT_EQ(fresh.messageBoxes()[0].caption, "Base");
    }
}

TEST_F(Win32Test, MessageBoxCaptionIsConvertedAndDefaults) {
    MessageBoxA(nullptr, "x", "\x83\x51\x81\x5B\x83\x80", MB_OK);
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[0].caption, "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");
    EXPECT_EQ(host.messageBoxes()[1].text, "");
    EXPECT_EQ(host.messageBoxes()[1].caption, "Error");
}

TEST(Win32WithoutHost, MessageBoxFails) {
    host::setCurrent(nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OK), 0);
}

}  // namespace
