// The hosts' shared facts against what they stand for: the platform's own virtual-key values,
// the names a key map file uses, and the constants the web page repeats.
#include "platform/host/host_facts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace facts = host::facts;

// Pairs each host fact with the VK_ macro that windows.h defines. The two helpers that compute a
// key from a number are tried at both ends of their ranges, so a wrong base shows: numpadKey(9)
// must land on VK_NUMPAD9, nine above VK_NUMPAD0.
TEST(HostFacts, VirtualKeysAreThePlatformsOwn) {
    struct Case {
        uint32_t fact;
        uint32_t platform;
    };
    const Case cases[] = {
        {facts::kVkBack, VK_BACK},         {facts::kVkTab, VK_TAB},
        {facts::kVkReturn, VK_RETURN},     {facts::kVkShift, VK_SHIFT},
        {facts::kVkControl, VK_CONTROL},   {facts::kVkMenu, VK_MENU},
        {facts::kVkPause, VK_PAUSE},       {facts::kVkCapital, VK_CAPITAL},
        {facts::kVkEscape, VK_ESCAPE},     {facts::kVkSpace, VK_SPACE},
        {facts::kVkPrior, VK_PRIOR},       {facts::kVkNext, VK_NEXT},
        {facts::kVkEnd, VK_END},           {facts::kVkHome, VK_HOME},
        {facts::kVkLeft, VK_LEFT},         {facts::kVkUp, VK_UP},
        {facts::kVkRight, VK_RIGHT},       {facts::kVkDown, VK_DOWN},
        {facts::kVkInsert, VK_INSERT},     {facts::kVkDelete, VK_DELETE},
        {facts::numpadKey(0), VK_NUMPAD0}, {facts::numpadKey(9), VK_NUMPAD9},
        {facts::kVkMultiply, VK_MULTIPLY}, {facts::kVkAdd, VK_ADD},
        {facts::kVkSubtract, VK_SUBTRACT}, {facts::kVkDecimal, VK_DECIMAL},
        {facts::kVkDivide, VK_DIVIDE},     {facts::functionKey(1), VK_F1},
        {facts::functionKey(4), VK_F4},    {facts::functionKey(12), VK_F12},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fact, c.platform);
}

// Driven by the table itself, so a key added to kNamedKeys is checked for the round trip without a
// change here.
TEST(HostFacts, EveryNamedKeyIsFoundByItsName) {
    for (const facts::NamedKey& k : facts::kNamedKeys) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_EQ(facts::keyNamed(k.name), k.virtualKey);
        EXPECT_TRUE(facts::nameableKey(k.virtualKey));
    }
    // A letter or digit is its own virtual key, with letters folded to upper case. Unfolded, 'w'
    // would be 0x77, which is the platform's F8.
    EXPECT_EQ(facts::keyNamed("W"), 'W');
    EXPECT_EQ(facts::keyNamed("w"), 'W');
    EXPECT_EQ(facts::keyNamed("7"), '7');
    // Names match whole and, beyond single letters, by exact case. 0 is the answer for no such
    // key.
    for (const char* unknown : {"", "up", "F13", "Keypad", "WW", "?"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(facts::keyNamed(unknown), 0u);
    }
    // 0 must stay unnameable, since keyNamed returns it for an unknown name.
    EXPECT_FALSE(facts::nameableKey(0));
    EXPECT_FALSE(facts::nameableKey(0xBA));  // the platform's OEM keys are not handed on
}

// A file that cannot be opened gives an empty string, which the caller has to check before
// searching it.
std::string pageSource() {
    std::ifstream in(ZT_SOURCE_DIR "/web/page.js");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page fits its picture and names the program's keys itself (it runs before any of the
// module does): its numbers must be these.
TEST(HostFacts, ThePageSaysWhatTheHostFactsSay) {
    const std::string page = pageSource();
    ASSERT_FALSE(page.empty()) << "web/page.js not read";
    std::smatch m;
    // Asserted because stod throws on the empty group a failed search leaves. The match points
    // into page, which must outlive it.
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(WHOLE_SCALE_SHARE\s*=\s*([0-9.]+))")));
    EXPECT_EQ(std::stod(m[1]), facts::kWholeScaleShare);
    struct Key {
        const char* name;
        uint32_t virtualKey;
    };
    const Key keys[] = {{"VK_SPACE", facts::kVkSpace},
                        {"VK_LEFT", facts::kVkLeft},
                        {"VK_UP", facts::kVkUp},
                        {"VK_RIGHT", facts::kVkRight},
                        {"VK_DOWN", facts::kVkDown}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        // Only decimal digits are captured: a page saying 0x20 would yield 0 and fail against 32.
        ASSERT_TRUE(
            std::regex_search(page, m, std::regex(std::string(k.name) + R"(\s*=\s*([0-9]+))")));
        EXPECT_EQ(std::stoul(m[1]), k.virtualKey);
    }
}

}  // namespace
