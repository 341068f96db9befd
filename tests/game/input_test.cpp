/*
 * Pins how one control's state moves between 0 (up), 1 (pressed) and 2 (held) when a keyboard pass
 * and then a controller pass write it in the same frame. The keyboard pass works from last frame's
 * state, and the controller pass works from what the keyboard pass just left, so the order of the
 * two calls decides the result. The raw stick and button values are tested apart from these rules,
 * as plain conditions.
 */
#include "game/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ControlsDown only(bool up, bool down, bool left, bool right, bool fire) {
    return ControlsDown{up, down, left, right, fire};
}

}  // namespace

TEST(InputRuleTest, KeyHeldReadsPressedThenHeld) {
    const bool downs[] = {true, true, true, false, true, false, false};
    // A release drops straight to 0, so the press at index 4 starts again at 1 rather than
    // resuming at 2.
    const InputState expected[] = {1, 2, 2, 0, 1, 0, 0};
    InputState state = 0;
    for (size_t i = 0; i < std::size(downs); ++i) {
        state = keyboardRule(downs[i], state);
        EXPECT_EQ(state, expected[i]) << "frame " << i;
    }
}

TEST(InputRuleTest, ControllerComparesWithTheKeyboardPassJustWritten) {
    struct Case {
        bool key;
        bool condition;
        InputState previous;
        InputState expected;
    };
    // Controller alone reads 1 every frame; key and controller together read 2 at once.
    for (const Case& c : {Case{false, true, 0, 1}, Case{false, true, 1, 1}, Case{false, true, 2, 1},
                          Case{true, true, 0, 2}, Case{true, true, 2, 2}, Case{true, false, 0, 1},
                          Case{true, false, 1, 2}, Case{false, false, 2, 0}}) {
        // With the controller alone, a previous 2 is first cleared to 0 by the keyboard rule, so
        // the controller finds 0 and writes 1. With both down from 0, the keyboard writes 1 and
        // the controller raises it to 2 within one frame.
        const InputState afterKeyboard = keyboardRule(c.key, c.previous);
        EXPECT_EQ(controllerRule(c.condition, afterKeyboard), c.expected)
            << c.key << c.condition << c.previous;
    }
}

TEST(InputRuleTest, OnlyTheExactEndsAndButtonByteCount) {
    struct Case {
        int32_t lX, lY;
        uint8_t button;
        ControlsDown expected;
    };
    // Near misses such as 65534, 1, -1 and 65536 give no direction, and of the button bytes 0x80
    // fires while 0x81 and 0xFF do not.
    const Case cases[] = {
        {32767, 32767, 0, only(false, false, false, false, false)},
        {32767, 0, 0, only(true, false, false, false, false)},
        {32767, 65535, 0, only(false, true, false, false, false)},
        {0, 32767, 0, only(false, false, true, false, false)},
        {65535, 32767, 0, only(false, false, false, true, false)},
        {65534, 1, 0x80, only(false, false, false, false, true)},
        {65535, 0, 0x81, only(true, false, false, true, false)},
        {-1, 65536, 0xFF, only(false, false, false, false, false)},
    };
    for (const Case& c : cases) {
        const ControlsDown got = controllerConditions(c.lX, c.lY, c.button);
        EXPECT_EQ(got.up, c.expected.up) << c.lX << " " << c.lY;
        EXPECT_EQ(got.down, c.expected.down) << c.lX << " " << c.lY;
        EXPECT_EQ(got.left, c.expected.left) << c.lX << " " << c.lY;
        EXPECT_EQ(got.right, c.expected.right) << c.lX << " " << c.lY;
        EXPECT_EQ(got.fire, c.expected.fire) << int{c.button};
    }
}

TEST(InputRuleTest, PassesTreatEachControlFromItsOwnPreviousValue) {
    Controls controls;
    keyboardPass(controls, only(true, true, false, false, true));
    controllerPass(controls, only(false, false, true, false, true));
    EXPECT_EQ(controls.inputUp, 1);
    EXPECT_EQ(controls.inputDown, 1);  // opposite controls are not resolved here
    EXPECT_EQ(controls.inputLeft, 1);
    EXPECT_EQ(controls.inputRight, 0);
    EXPECT_EQ(controls.inputFire, 2);
    // Left stays on the controller for a second frame yet reads 1 again, because this pass resets
    // it to 0 first.
    keyboardPass(controls, only(true, false, false, false, false));
    controllerPass(controls, only(false, false, true, true, false));
    EXPECT_EQ(controls.inputUp, 2);
    EXPECT_EQ(controls.inputDown, 0);
    EXPECT_EQ(controls.inputLeft, 1);
    EXPECT_EQ(controls.inputRight, 1);
    EXPECT_EQ(controls.inputFire, 0);
}
