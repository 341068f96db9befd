/*
 * Turns the text of held keys into runs of frames and plays them back one frame at a time. Text
 * passes through nextLine, addLine and parseLine to become key bits and a count, which addRun
 * merges and flushRun appends to the script's bytes; InputCursor takes them out again in the same
 * order. The builder needs finish after its last line, because a run stays pending until the keys
 * change. keyBits and keyLetters go the other way, from held controls back to a line's letters.
 */
#include "tools/replay/input_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "tools/replay/user_text.h"
#include "tools/replay/varint.h"

namespace zt::replay {

namespace {

// A run's keys as bits: the keyboard's five controls from bit 0, the controller's from bit 5, each
// in the order up, down, left, right, fire; bit 10 a controller attached with nothing held.
constexpr unsigned kControllerShift = 5;
constexpr unsigned kAttachedBit = 1u << 10;
// Any of these bits means a controller is attached, so 'u' alone counts as much as 'c'.
constexpr unsigned kControllerKeys = (0x1Fu << kControllerShift) | kAttachedBit;

unsigned keyBit(char c) {
    switch (c) {
        case 'U':
            return 1u << 0;
        case 'D':
            return 1u << 1;
        case 'L':
            return 1u << 2;
        case 'R':
            return 1u << 3;
        case 'F':
            return 1u << 4;
        case 'u':
            return 1u << (kControllerShift + 0);
        case 'd':
            return 1u << (kControllerShift + 1);
        case 'l':
            return 1u << (kControllerShift + 2);
        case 'r':
            return 1u << (kControllerShift + 3);
        case 'f':
            return 1u << (kControllerShift + 4);
        case 'c':
            return kAttachedBit;
        default:
            return 0;
    }
}

ControlsDown controlsFrom(unsigned bits) {
    ControlsDown down;
    down.up = (bits & 1u) != 0;
    down.down = (bits & 2u) != 0;
    down.left = (bits & 4u) != 0;
    down.right = (bits & 8u) != 0;
    down.fire = (bits & 16u) != 0;
    return down;
}

// Looks at the controller's half alone; opposite keyboard keys are not reported. Bit 10 lands on
// bit 5 after the shift, which controlsFrom doesn't read.
bool holdsOppositeDirections(unsigned keys) {
    const ControlsDown c = controlsFrom(keys >> kControllerShift);
    return (c.up && c.down) || (c.left && c.right);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string describe(char c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
    static const char hex[] = "0123456789abcdef";
    // Bytes from 0x80 up are negative where char is signed, so the cast comes before they index
    // hex: 0xC3 gives "byte 0xc3".
    const auto byte = static_cast<unsigned char>(c);
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xF];
}

bool isBlank(std::string_view line) {
    for (char c : line) {
        if (!isSpace(c)) return false;
    }
    return true;
}

// One non-blank, non-comment line; message names what is wrong.
bool parseLine(std::string_view line, uint64_t& count, unsigned& keys, std::string& message) {
    // addLine drops blank lines first, so a character that is no space stops the loop below within
    // the line.
    size_t pos = 0;
    while (isSpace(line[pos])) ++pos;
    const size_t countStart = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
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
    const std::string_view letters = line.substr(keysStart, pos - keysStart);
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    if (pos != line.size()) {
        message = "unexpected text after the keys: " + describe(line[pos]);
        return false;
    }

    keys = 0;
    // '-' stands only by itself: in "U-" it reaches keyBit, which doesn't know it. A letter given
    // twice sets the same bit again and changes nothing.
    if (letters == "-") return true;
    for (char c : letters) {
        const unsigned bit = keyBit(c);
        if (bit == 0) {
            message = "unknown key " + describe(c) + " (keys are U D L R F u d l r f c, or -)";
            return false;
        }
        keys |= bit;
    }
    return true;
}

std::string sizeText(uint64_t bytes) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

InputScriptBuilder::InputScriptBuilder(InputScript& script, size_t room) : script_(script) {
    script_ = InputScript{};
    // A run never takes more bytes than the line that starts it (its count in no more bytes than
    // the count has digits, its keys in at most two: a space and a letter), so room for the text
    // is never outgrown: nothing is copied while it grows, and only what is written is touched.
    script_.runs.reserve(room);
}

bool InputScriptBuilder::addLine(std::string_view line, uint64_t lineNumber,
                                 InputScriptError& error) {
    // '#' counts only as the first character, since the line arrives untrimmed; " # x" goes on to
    // parseLine and is refused. After a bad line the script keeps what earlier lines put in it.
    if (isBlank(line) || line.front() == '#') return true;
    uint64_t frames = 0;
    unsigned keys = 0;
    std::string message;
    if (!parseLine(line, frames, keys, message)) {
        error.line = lineNumber;
        error.message = message;
        return false;
    }
    // These flags are set even by a line of 0 frames: "0 c" holds nothing but switches the whole
    // script to attachment frame by frame.
    if ((keys & kControllerKeys) != 0) script_.controllerPresent = true;
    if ((keys & kAttachedBit) != 0) script_.attachPerFrame = true;
    if (frames > 0 && script_.oppositeDirectionsLine == 0 && holdsOppositeDirections(keys))
        script_.oppositeDirectionsLine = lineNumber;
    // Must come before the sum below: a frameCount of 0 is what marks the first line that holds a
    // frame.
    if (frames > 0 && script_.frameCount == 0) firstFrameAttached_ = (keys & kControllerKeys) != 0;
    script_.frameCount = frames <= std::numeric_limits<uint64_t>::max() - script_.frameCount
                             ? script_.frameCount + frames
                             : std::numeric_limits<uint64_t>::max();
    addRun(keys, frames);
    return true;
}

// Joins a line to the run before it when it holds the same keys.
void InputScriptBuilder::addRun(unsigned keys, uint64_t frames) {
    // A line of 0 frames leaves the pending run alone, so "2 U", "0 D", "3 U" become one run of 5
    // frames.
    if (frames == 0) return;
    // When the joined count would pass 2^64 - 1, the line starts a second run with the same keys
    // and no frame is lost.
    if (pendingFrames_ > 0 && keys == pendingKeys_ &&
        frames <= std::numeric_limits<uint64_t>::max() - pendingFrames_) {
        pendingFrames_ += frames;
        return;
    }
    flushRun();
    pendingKeys_ = keys;
    pendingFrames_ = frames;
}

void InputScriptBuilder::flushRun() {
    // A pendingFrames_ of 0 means nothing is pending, which also makes a repeated call harmless.
    if (pendingFrames_ == 0) return;
    putNumber(script_.runs, pendingKeys_);
    putNumber(script_.runs, pendingFrames_);
    pendingFrames_ = 0;
}

void InputScriptBuilder::finish() {
    flushRun();
    // A 'c' may stand on the last line, so whether attachment goes by frame is known only now.
    script_.controllerAtStart =
        script_.attachPerFrame ? firstFrameAttached_ : script_.controllerPresent;
}

bool nextLine(std::string_view text, size_t& at, std::string_view& line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    // A '\n' at the very end starts no further line: "a\n" gives one line, "a\n\nb" gives three
    // with an empty one between.
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(at, end - at);
    at = next;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

bool parseInputScript(std::string_view text, InputScript& script, InputScriptError& error) {
    InputScriptBuilder builder(script, text.size());
    uint64_t lineNumber = 0;
    size_t at = 0;
    std::string_view line;
    while (nextLine(text, at, line))
        if (!builder.addLine(line, ++lineNumber, error)) return false;
    builder.finish();
    return true;
}

std::string inputLineMessage(std::string_view path, uint64_t line, std::string_view message) {
    return escaped(path) + ":" + std::to_string(line) + ": " + std::string(message);
}

bool readInputFile(const std::string& path, uint64_t limit, std::string& text, std::string& error) {
    text.clear();
    const std::string tooLarge =
        "input file " + quote(path) + " is larger than " + sizeText(limit) + ", the limit";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open input file " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    // A file's size is known before reading; a pipe or a device is read up to one byte past the
    // limit, into room set aside once (only what is read becomes resident).
    std::error_code ignored;
    const bool regular = std::filesystem::is_regular_file(path, ignored);
    const uint64_t size = regular ? std::filesystem::file_size(path, ignored) : limit + 1;
    // file_size answers with -1 when it fails; such a file goes on to the loop, where the limit is
    // enforced by what is read.
    if (regular && size != static_cast<uint64_t>(-1) && size > limit) {
        std::fclose(file);
        error = tooLarge;
        return false;
    }
    text.reserve(static_cast<size_t>(size < limit + 1 ? size : limit + 1));
    char chunk[1 << 16];
    // fread need not set errno, so a value left from earlier calls would otherwise be reported as
    // the reason.
    errno = 0;
    while (text.size() <= limit) {
        // One byte beyond the limit is asked for, so a file of exactly limit bytes ends with an
        // empty read and passes, while a longer one reaches limit + 1 and is refused below.
        const uint64_t room = limit - text.size() + 1;
        const size_t got = std::fread(chunk, 1, room < sizeof chunk ? room : sizeof chunk, file);
        text.append(chunk, got);
        if (got == 0) break;
    }
    const bool readError = std::ferror(file) != 0;
    // Taken before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (readError) {
        text.clear();
        error = "cannot read input file " + quote(path) +
                (readErrno != 0 ? std::string(": ") + std::strerror(readErrno) : "");
        return false;
    }
    if (text.size() > limit) {
        text.clear();
        text.shrink_to_fit();
        error = tooLarge;
        return false;
    }
    return true;
}

unsigned keyBits(const HeldInput& held) {
    const auto bits = [](const ControlsDown& c) {
        return (c.up ? 1u : 0u) | (c.down ? 2u : 0u) | (c.left ? 4u : 0u) | (c.right ? 8u : 0u) |
               (c.fire ? 16u : 0u);
    };
    return bits(held.keyboard) | (bits(held.controller) << kControllerShift) |
           (held.controllerAttached ? kAttachedBit : 0u);
}

std::string keyLetters(unsigned bits) {
    static constexpr char kLetters[] = "UDLRFudlrfc";
    std::string out;
    // Letter i stands for bit i, the same pairing as in keyBit. Bits 0x630 first give "Fufc", then
    // the 'c' is moved to make "Fcuf".
    for (unsigned i = 0; i < 11; ++i)
        if ((bits & (1u << i)) != 0) out += kLetters[i];
    // The attachment goes before the controller's letters: "Fcuf".
    const size_t c = out.find('c');
    if (c != std::string::npos) {
        out.erase(c, 1);
        size_t at = 0;
        while (at < out.size() && out[at] >= 'A' && out[at] <= 'Z') ++at;
        out.insert(at, 1, 'c');
    }
    return out.empty() ? "-" : out;
}

HeldInput InputCursor::next() {
    const std::vector<uint8_t>& runs = script_->runs;
    // Zero frames left is also the starting state, so the first call loads the first run.
    while (leftInRun_ == 0) {
        if (nextRun_ >= runs.size()) {
            HeldInput nothing;
            // With attachment by frame the controller is gone once the runs end; otherwise it
            // stays attached if the script used one.
            nothing.controllerAttached = !script_->attachPerFrame && script_->controllerPresent;
            return nothing;
        }
        const auto keys = static_cast<unsigned>(takeNumber(runs, nextRun_));
        leftInRun_ = takeNumber(runs, nextRun_);
        held_ = HeldInput{
            controlsFrom(keys), controlsFrom(keys >> kControllerShift),
            script_->attachPerFrame ? (keys & kControllerKeys) != 0 : script_->controllerPresent};
    }
    --leftInRun_;
    return held_;
}

}  // namespace zt::replay
