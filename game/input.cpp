#include "game/input.h"

void keyboardPass(Controls& controls, const ControlsDown& keys) {
    controls.inputUp = keyboardRule(keys.up, controls.inputUp);
    controls.inputDown = keyboardRule(keys.down, controls.inputDown);
    controls.inputLeft = keyboardRule(keys.left, controls.inputLeft);
    controls.inputRight = keyboardRule(keys.right, controls.inputRight);
    controls.inputFire = keyboardRule(keys.fire, controls.inputFire);
}

void controllerPass(Controls& controls, const ControlsDown& conditions) {
    controls.inputUp = controllerRule(conditions.up, controls.inputUp);
    controls.inputDown = controllerRule(conditions.down, controls.inputDown);
    controls.inputLeft = controllerRule(conditions.left, controls.inputLeft);
    controls.inputRight = controllerRule(conditions.right, controls.inputRight);
    controls.inputFire = controllerRule(conditions.fire, controls.inputFire);
}
