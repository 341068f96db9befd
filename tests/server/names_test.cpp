// Display names: what a player may be called, and the one form it is kept in.

#include <gtest/gtest.h>

#include "server/names.h"

namespace zt::server {
namespace {

TEST(Names, AreTrimmedNormalizedAndCheckedCharacterByCharacter) {
    struct Case {
        std::string given;
        const char* kept;  // nullptr: refused
    };
    const Case cases[] = {
        {"Ace", "Ace"},
        {"  spaced out  ", "spaced out"},
        {"dot.dash-under_9", "dot.dash-under_9"},
        {"Ayşe", "Ayşe"},
        {"山田太郎", "山田太郎"},
        {"Владимир", "Владимир"},
        {"हिन्दी", "हिन्दी"},         // letters with their marks
        {"e\xcc\x81", "\xc3\xa9"},  // e + combining acute, kept composed (NFC)
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", nullptr},  // 21 characters
        // 21 code points as sent, 20 characters once composed.
        {"aaaaaaaaaaaaaaaaaaae\xcc\x81", "aaaaaaaaaaaaaaaaaaa\xc3\xa9"},
        {"", nullptr},
        {"   ", nullptr},
        {"<img src=x onerror=alert(1)>", nullptr},
        {"a&b", nullptr},
        {"tab\there", nullptr},
        {"line\nbreak", nullptr},
        {std::string("nul\0x", 5), nullptr},
        {"zero\xe2\x80\x8bwidth", nullptr},    // U+200B, a format character
        {"rtl\xe2\x80\xaeoverride", nullptr},  // U+202E
        {"\xcc\x81"
         "accent first",
         nullptr},
        {"emoji \xf0\x9f\x98\x80", nullptr},
        {"bad \xff utf8", nullptr},
        {"\xc0\xaf", nullptr},  // an overlong '/'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string name;
        std::string reason;
        const bool ok = normalizeName(c.given, name, reason);
        if (c.kept == nullptr) {
            EXPECT_FALSE(ok) << name;
            EXPECT_FALSE(reason.empty());
        } else {
            EXPECT_TRUE(ok) << reason;
            EXPECT_EQ(name, c.kept);
        }
    }
}

}  // namespace
}  // namespace zt::server
