#pragma once
// The held-controls file of zantoria-replay: lines "<count> <keys>", each holding the keys for
// count frames. Keys are '-' (nothing) or letters: U D L R F the keyboard, u d l r f the
// controller conditions (up, down, left, right, fire).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/input.h"

// What is held during one frame.
struct HeldInput {
    ControlsDown keyboard;
    ControlsDown controller;
};

struct InputSegment {
    uint64_t frames = 0;
    HeldInput held;
    int line = 0;  // 1-based line of the file that gave it
};

struct InputScript {
    std::vector<InputSegment> segments;
    bool controllerPresent = false;  // any controller letter anywhere puts one there for the run
};

struct InputScriptError {
    int line = 0;  // 1-based
    std::string message;
};

// Parses the whole file text. Returns false and fills error on the first bad line.
bool parseInputScript(std::string_view text, InputScript& script, InputScriptError& error);

// Walks a script frame by frame; past its end nothing is held.
class InputCursor {
  public:
    explicit InputCursor(const InputScript& script) : script_(&script) {}

    // The input of the next frame.
    HeldInput next();

  private:
    const InputScript* script_;
    size_t segment_ = 0;
    uint64_t usedInSegment_ = 0;
};
