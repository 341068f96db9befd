// The settings table: how a value is read, how a bad one is said, and that the README and the
// manual page describe every setting it has.
#include "platform/host/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using host::settings::Setting;

TEST(Settings, AWholeNumberIsDigitsOnlyWithinItsRange) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"1", 1},   {"3", 3},
        {"03", 3},  {"4", 0},
        {"0", 0},   {"", 0},
        {"-1", 0},  {"+2", 0},
        {"2.5", 0}, {" 2", 0},
        {"2 ", 0},  {"2x", 0},
        {"two", 0}, {"99999999999999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::settings::wholeNumber(c.text, 1, 3), c.value);
    }
    EXPECT_EQ(host::settings::choice("spin", {"rest", "spin"}), 1);
    EXPECT_EQ(host::settings::choice("Spin", {"rest", "spin"}), -1);
}

// One wording for every setting, the value quoted as the tools quote a file name, so a terminal's
// controls in it are shown and never acted on, and the message stays one line.
TEST(Settings, ABadValueIsSaidInOneLineWithItsTextQuoted) {
    struct Case {
        Setting setting;
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {Setting::RenderThreads, "4\n\x1b[31mX",
         "ZT_RENDER_THREADS='4\\n\\x1b[31mX' is not a whole number from 1 to 64: using 8."},
        {Setting::Clock, "fa\\st\r", "ZT_CLOCK='fa\\\\st\\r' is not rest or spin: using 8."},
        {Setting::SpanKernel,
         "\xc2\x9b"
         "2J",
         "ZT_SPAN_KERNEL='\\xc2\\x9b2J' is not general, portable, wide or wide16 (one this "
         "processor runs): using 8."},
        {Setting::Scale, "\xe5\xb7\xa8",
         "ZT_SCALE='\xe5\xb7\xa8' is not a whole number from 1 to "
         "the largest window that fits the screen: using 8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto& info = host::settings::info(c.setting);
        EXPECT_EQ(host::settings::badValueLine(c.setting, c.value, info.values, "8"), c.line);
    }
}

std::string sourceFile(const char* path) {
    std::ifstream in(std::string(ZT_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part of text from the line that starts with `from` to the next that starts with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find("\n" + from);
    if (start == std::string::npos) return "";
    const size_t end = text.find("\n" + to, start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The README's table of the environment and the manual page's ENVIRONMENT name every setting,
// and every word a setting takes.
TEST(Settings, TheReadmeAndTheManualDescribeEverySetting) {
    const std::string readme = section(sourceFile("README.md"), "| variable |", "\n");
    const std::string manual =
        section(sourceFile("packaging/zantoria.6.in"), ".SH ENVIRONMENT", ".SH ");
    ASSERT_FALSE(readme.empty()) << "no table of variables in README.md";
    ASSERT_FALSE(manual.empty()) << "no ENVIRONMENT in zantoria.6.in";
    for (const auto& s : host::settings::kSettings) {
        const std::string name(s.name);
        SCOPED_TRACE(name);
        const std::string row = section(readme, "| `" + name, "| `");
        EXPECT_FALSE(row.empty()) << "README.md";
        const size_t at = manual.find(name);
        ASSERT_NE(at, std::string::npos) << "zantoria.6.in";
        const std::string entry = manual.substr(at, manual.find(".TP", at) - at);
        if (s.setting == Setting::Clock || s.setting == Setting::SpanKernel) {
            for (const char* word : {"rest", "spin", "general", "portable", "wide"}) {
                if (s.values.find(word) == std::string_view::npos) continue;
                EXPECT_NE(row.find(word), std::string::npos) << "README.md: " << word;
                EXPECT_NE(entry.find(word), std::string::npos) << "zantoria.6.in: " << word;
            }
        }
    }
}

}  // namespace
