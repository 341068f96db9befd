#pragma once
// The five control states and the rules that turn "down / not down" into them, shared by the
// program's input step and the tools that replay held controls.

#include <cstdint>

// 0 not down, 1 pressed (down and 0 before), 2 held (down and nonzero before).
using InputState = int32_t;

struct Controls {
    InputState inputUp = 0;
    InputState inputDown = 0;
    InputState inputLeft = 0;
    InputState inputRight = 0;
    InputState inputFire = 0;
};

// Which of the five controls are down, from one source (the keyboard or the controller).
struct ControlsDown {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool fire = false;
};

// Keyboard rule: the new state of a control from whether its key is down and its previous state.
inline InputState keyboardRule(bool down, InputState previous) {
    if (!down) return 0;
    return previous == 0 ? 1 : 2;
}

// Controller step: where the condition holds the control is down, compared with the value the
// keyboard pass has just written; otherwise that value stays.
inline InputState controllerRule(bool conditionHolds, InputState afterKeyboard) {
    if (!conditionHolds) return afterKeyboard;
    return afterKeyboard == 0 ? 1 : 2;
}

// Controller axis range ends and the button byte that count as down.
inline constexpr int32_t kAxisLow = 0;
inline constexpr int32_t kAxisHigh = 65535;
inline constexpr uint8_t kButtonDown = 0x80;

// The five controller conditions: only the exact ends of the axes and the exact button byte count.
inline ControlsDown controllerConditions(int32_t lX, int32_t lY, uint8_t button0) {
    ControlsDown held;
    held.up = lY == kAxisLow;
    held.down = lY == kAxisHigh;
    held.left = lX == kAxisLow;
    held.right = lX == kAxisHigh;
    held.fire = button0 == kButtonDown;
    return held;
}

// The keyboard pass over the five controls, in the order up, down, left, right, fire.
void keyboardPass(Controls& controls, const ControlsDown& keys);

// The controller pass, run after the keyboard pass of the same frame.
void controllerPass(Controls& controls, const ControlsDown& conditions);
