#include "game/input.h"

namespace {

// One pass: each control's new state from its own condition and its current value, in the order
// up, down, left, right, fire.
template <class Rule>
void pass(Controls& controls, const ControlsDown& down, Rule rule) {
    controls.inputUp = rule(down.up, controls.inputUp);
    controls.inputDown = rule(down.down, controls.inputDown);
    controls.inputLeft = rule(down.left, controls.inputLeft);
    controls.inputRight = rule(down.right, controls.inputRight);
    controls.inputFire = rule(down.fire, controls.inputFire);
}

}  // namespace

void keyboardPass(Controls& controls, const ControlsDown& keys) {
    pass(controls, keys, keyboardRule);
}

void controllerPass(Controls& controls, const ControlsDown& conditions) {
    pass(controls, conditions, controllerRule);
}
