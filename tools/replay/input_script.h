#pragma once
// The held-controls file of zantoria-replay: lines "<count> <keys>", each holding the keys for
// count frames. Keys are '-' (nothing) or letters: U D L R F the keyboard, u d l r f the
// controller conditions (up, down, left, right, fire), c a controller attached with nothing
// held. Without any c, a controller letter anywhere puts one there for the whole run; once a c
// appears, the controller is attached exactly in the frames whose keys hold a controller letter
// (so a recording can say where it was unplugged).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/input.h"

namespace zt::replay {

// The largest input file read. Real files are a few lines; the bound keeps a huge file or an
// endless device from taking the machine's memory.
inline constexpr uint64_t kInputFileLimit = uint64_t{64} << 20;

// What is held during one frame.
struct HeldInput {
    ControlsDown keyboard;
    ControlsDown controller;
    bool controllerAttached = false;
};

// A parsed file. Consecutive lines holding the same keys are one run of frames, and each run is
// stored as two variable-length numbers (its keys, its frame count), so the script never takes
// more room than the text it was read from.
struct InputScript {
    std::vector<uint8_t> runs;
    bool controllerPresent = false;  // any controller letter anywhere
    bool attachPerFrame = false;     // a 'c' anywhere: attached only in frames with a letter
    bool controllerAtStart = false;  // attached when the program looks for one at start-up
    uint64_t frameCount = 0;         // frames the runs hold, at most 2^64 - 1
    // The first line holding 'u' with 'd' or 'l' with 'r' for at least a frame: no controller can
    // report that position. 0 when there is none.
    uint64_t oppositeDirectionsLine = 0;
};

struct InputScriptError {
    uint64_t line = 0;  // 1-based
    std::string message;
};

// Parses the whole file text. Returns false and fills error on the first bad line.
bool parseInputScript(std::string_view text, InputScript& script, InputScriptError& error);

// Builds a script line by line, for a file that holds one among lines of its own (a recorded run).
class InputScriptBuilder {
  public:
    // room: the bytes of the lines to come, or more; the script never outgrows it.
    InputScriptBuilder(InputScript& script, size_t room);

    // One line of the file (blank and '#' lines are skipped), numbered for the error.
    bool addLine(std::string_view line, uint64_t lineNumber, InputScriptError& error);
    // After the last line.
    void finish();

  private:
    void addRun(unsigned keys, uint64_t frames);
    void flushRun();

    InputScript& script_;
    bool firstFrameAttached_ = false;
    unsigned pendingKeys_ = 0;
    uint64_t pendingFrames_ = 0;
};

// The line of text starting at `at`, without its '\n' or "\r\n"; `at` moves past it. False at
// the end of the text.
bool nextLine(std::string_view text, size_t& at, std::string_view& line);

// "path:line: message" with the path escaped: how a problem of a line of the file is shown.
std::string inputLineMessage(std::string_view path, uint64_t line, std::string_view message);

// Reads the file at path whole, refusing it once it holds more than limit bytes (which also ends
// reading an endless device). False with a one-line message.
bool readInputFile(const std::string& path, uint64_t limit, std::string& text, std::string& error);

// One frame's keys as the bits a run stores, and those bits as the letters of a line ("-" for
// nothing); an attached controller is written 'c' besides its letters.
unsigned keyBits(const HeldInput& held);
std::string keyLetters(unsigned bits);

// Walks a script frame by frame; past its end nothing is held.
class InputCursor {
  public:
    explicit InputCursor(const InputScript& script) : script_(&script) {}

    // The input of the next frame.
    HeldInput next();

  private:
    const InputScript* script_;
    size_t nextRun_ = 0;      // byte offset of the next run in script.runs
    uint64_t leftInRun_ = 0;  // frames of the current run still to give
    HeldInput held_;          // the keys of the current run
};

}  // namespace zt::replay
