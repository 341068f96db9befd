// The key map file: which physical keys give the program which of its keys, and how a bad file
// is refused whole, each bad line named.
#include "platform/host/key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27, kSpace = 0x20;

TEST(KeyMap, AFileBindsKeysToControlsOrIsRefusedWhole) {
    struct Binding {
        uint32_t physical;
        uint32_t target;
    };
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> problems;
        std::vector<Binding> bindings;
    };
    const Case cases[] = {
        {"empty", "", {}, {{kUp, kUp}, {kSpace, kSpace}, {'W', 'W'}, {0x1B, 0x1B}}},
        {"WASD and J, comments, blank lines, spaces and CRLF",
         "# my keys\n\nup = W\r\n  left=A\ndown = s\t\nright = D\nfire = J Space\n",
         {},
         {{'W', kUp},
          {'A', kLeft},
          {'S', kDown},
          {'D', kRight},
          {'J', kSpace},
          {kSpace, kSpace},
          {kUp, 0},  // a named control's own key gives nothing
          {kLeft, 0},
          {0x1B, 0x1B}}},
        {"a control not named keeps its key; a control's key may go to another",
         "fire = Up\nup = Keypad8",
         {},
         {{kUp, kSpace}, {kSpace, 0}, {0x68, kUp}, {kLeft, kLeft}}},
        {"two lines for one control add up", "up = W\nup = I\n", {}, {{'W', kUp}, {'I', kUp}}},
        {"bad lines: each said with its number, the defaults kept",
         "up = W\nsideways = Q\nfire = Spacebar\nleft\n",
         {"line 2: unknown control 'sideways' (up, down, left, right or fire)",
          "line 3: unknown key 'Spacebar'", "line 4: not \"control = key ...\": 'left'"},
         {{'W', 'W'}, {kUp, kUp}}},
        {"a key given twice", "up = W\nleft = w\n", {"line 2: 'w' is given twice"}, {{'W', 'W'}}},
        {"the window's own keys",
         "fire = P\nup = F11 Pause\n",
         {"line 1: 'P' is the window's own key (pause or fullscreen)",
          "line 2: 'F11' is the window's own key (pause or fullscreen)",
          "line 2: 'Pause' is the window's own key (pause or fullscreen)"},
         {{kSpace, kSpace}}},
        {"no key, and a terminal's controls in a name",
         "up =\ndown = \x1b[2J\n",
         {"line 1: no key for up", "line 2: unknown key '\\x1b[2J'"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const host::KeyMap map = host::KeyMap::parse(c.text, problems);
        EXPECT_EQ(problems, c.problems);
        for (const Binding& b : c.bindings) {
            SCOPED_TRACE(testing::Message() << "physical key " << b.physical);
            EXPECT_EQ(map.target(b.physical), b.target);
        }
    }
}

// Two keys held for one control: the program hears it go down once both are down, and up only
// when the last is let go; repeats are heard as the keyboard sends them.
TEST(KeyMap, AControlHeldByTwoKeysIsReleasedByTheLast) {
    std::vector<std::string> problems;
    host::KeyMap map = host::KeyMap::parse("up = W Up\n", problems);
    ASSERT_TRUE(problems.empty());
    EXPECT_EQ(map.press('W', true), kUp);
    EXPECT_EQ(map.press(kUp, true), kUp);
    EXPECT_EQ(map.press(kUp, true), kUp);  // a repeat
    EXPECT_EQ(map.press('W', false), 0u);
    EXPECT_EQ(map.press(kUp, false), kUp);
    EXPECT_EQ(map.press('Q', true), 'Q');
    EXPECT_EQ(map.press(0xBA, true), 0u);  // a key no host names
}

}  // namespace
