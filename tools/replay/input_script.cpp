#include "tools/replay/input_script.h"

#include <limits>

#include "tools/replay/user_text.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string describe(char c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
    static const char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xF];
}

// Sets the letter's control in held; false for a character that is no key.
bool applyKey(char c, HeldInput& held) {
    switch (c) {
        case 'U':
            held.keyboard.up = true;
            return true;
        case 'D':
            held.keyboard.down = true;
            return true;
        case 'L':
            held.keyboard.left = true;
            return true;
        case 'R':
            held.keyboard.right = true;
            return true;
        case 'F':
            held.keyboard.fire = true;
            return true;
        case 'u':
            held.controller.up = true;
            return true;
        case 'd':
            held.controller.down = true;
            return true;
        case 'l':
            held.controller.left = true;
            return true;
        case 'r':
            held.controller.right = true;
            return true;
        case 'f':
            held.controller.fire = true;
            return true;
        default:
            return false;
    }
}

bool isBlank(std::string_view line) {
    for (char c : line) {
        if (!isSpace(c)) return false;
    }
    return true;
}

bool isControllerKey(char c) {
    return c >= 'a' && c <= 'z';
}

// One non-blank, non-comment line; message names what is wrong.
bool parseLine(std::string_view line, InputSegment& segment, bool& usesController,
               std::string& message) {
    size_t pos = 0;
    while (isSpace(line[pos])) ++pos;
    const size_t countStart = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    uint64_t count = 0;
    if (parseDecimal(line.substr(countStart, pos - countStart),
                     std::numeric_limits<uint64_t>::max(), count) == DecimalResult::TooLarge) {
        message = "frame count is too large";
        return false;
    }
    if (pos == countStart) {
        message = "frame count must be a whole number, found " + describe(line[pos]);
        return false;
    }
    if (pos == line.size()) {
        message = "missing keys after the frame count";
        return false;
    }
    if (!isSpace(line[pos])) {
        message = "frame count must be a whole number, found " + describe(line[pos]);
        return false;
    }
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    if (pos == line.size()) {
        message = "missing keys after the frame count";
        return false;
    }
    const size_t keysStart = pos;
    while (pos < line.size() && !isSpace(line[pos])) ++pos;
    const std::string_view keys = line.substr(keysStart, pos - keysStart);
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    if (pos != line.size()) {
        message = "unexpected text after the keys: " + describe(line[pos]);
        return false;
    }

    segment = InputSegment{};
    segment.frames = count;
    usesController = false;
    if (keys == "-") return true;
    for (char c : keys) {
        if (!applyKey(c, segment.held)) {
            message = "unknown key " + describe(c) + " (keys are U D L R F u d l r f, or -)";
            return false;
        }
        if (isControllerKey(c)) usesController = true;
    }
    return true;
}

}  // namespace

bool parseInputScript(std::string_view text, InputScript& script, InputScriptError& error) {
    script = InputScript{};
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = next;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (isBlank(line) || line.front() == '#') continue;

        InputSegment segment;
        bool usesController = false;
        std::string message;
        if (!parseLine(line, segment, usesController, message)) {
            error.line = lineNumber;
            error.message = message;
            return false;
        }
        script.controllerPresent = script.controllerPresent || usesController;
        segment.line = lineNumber;
        if (segment.frames > 0) script.segments.push_back(segment);
    }
    return true;
}

HeldInput InputCursor::next() {
    while (segment_ < script_->segments.size()) {
        const InputSegment& current = script_->segments[segment_];
        if (usedInSegment_ < current.frames) {
            ++usedInSegment_;
            return current.held;
        }
        ++segment_;
        usedInSegment_ = 0;
    }
    return HeldInput{};
}
