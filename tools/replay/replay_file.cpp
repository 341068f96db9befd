/*
 * Turns the text of a recorded run into a ReplayFile and back, and compares a replay's frames with
 * the digests the run carries. parseReplayFile walks the text once: parseHeader takes the first
 * line, an InputScriptBuilder the runs up to "frames", and a last loop the "fps" and "check"
 * lines, which are tested against the frame count stored before them. Rate counts stay packed as
 * pairs of gap and repeat until a Cursor walks them. replayFileText writes the lines in the order
 * the parser needs. During a replay, ReplayChecks::checkFrame has to be given the frames in
 * ascending order, as it waits for one check at a time.
 */
#include "tools/replay/replay_file.h"

#include <limits>

#include "tools/replay/game_version.h"
#include "tools/replay/trace.h"
#include "tools/replay/user_text.h"
#include "tools/replay/varint.h"

namespace zt::replay {

namespace {

// The space at the end is part of the match, so "zantoria replay2" is refused, and the writer can
// append the version number directly.
constexpr std::string_view kMagic = "zantoria replay ";

// Any other character, a carriage return included, counts as part of a word.
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The next word of a line (words are split at spaces and tabs), taken from its front; false when
// none is left.
bool takeWord(std::string_view& rest, std::string_view& word) {
    // With "  31 Fc", at stops at 2 and end at 4: the word is "31" and " Fc" is left. On a blank
    // line both reach the end, which gives the empty word that means false.
    size_t at = 0;
    while (at < rest.size() && isSpace(rest[at])) ++at;
    size_t end = at;
    while (end < rest.size() && !isSpace(rest[end])) ++end;
    // A view into the caller's text, not a copy: it lasts only as long as that text does.
    word = rest.substr(at, end - at);
    rest.remove_prefix(end);
    return !word.empty();
}

// The first words of a line, on the stack: the file's own lines have at most seven.
struct LineWords {
    // One more than the longest line needs. Further words are counted but not stored, so a test
    // for an exact size still refuses a line that is too long.
    static constexpr size_t kKept = 8;
    std::string_view word[kKept];
    size_t size = 0;  // all the line's words, kept or not

    // The line is a copy of the caller's view, so taking words from it leaves the caller's whole.
    explicit LineWords(std::string_view line) {
        std::string_view next;
        while (takeWord(line, next)) {
            if (size < kKept) word[size] = next;
            ++size;
        }
    }
    bool empty() const { return size == 0; }
    // Without a bounds check: i must be below kKept. A word the line did not have reads as an
    // empty view, so callers test size first.
    std::string_view operator[](size_t i) const { return word[i]; }
};

// Exactly 16 digits, lower case only, the form hexText writes. A bad character part way leaves
// value changed, so it means something only when the result is true.
bool hexDigest(std::string_view text, uint64_t& value) {
    if (text.size() != 16) return false;
    value = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
        // Four bits a digit: "1f" gives 1, then 16 + 15 = 31. Sixteen digits fill the 64 bits
        // exactly, so none is shifted out.
        value = (value << 4) | digit;
    }
    return true;
}

// Filled from the last digit backwards, keeping the leading zeros that hexDigest's length test
// needs: 255 becomes "00000000000000ff".
std::string hexText(uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 0xF];
    return out;
}

bool isSkipped(std::string_view line) {
    std::string_view rest = line;
    std::string_view word;
    // takeWord comes first because front() needs a line that is not empty. The '#' must be the
    // line's very first character; after a space it does not make a comment.
    return !takeWord(rest, word) || line.front() == '#';
}

// No space, tab or quote is among these, so a version stays one word of the first line.
bool isVersionCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '-' || c == '+' || c == '~' || c == '_';
}

bool isGameVersion(std::string_view text) {
    if (text.empty() || text.size() > kMaxGameVersionLength) return false;
    for (char c : text)
        if (!isVersionCharacter(c)) return false;
    return true;
}

// Checks the format version before the rest of the line, so a newer format is reported as such and
// not as a badly shaped line. On failure file may already hold the format version.
bool parseHeader(std::string_view line, ReplayFile& file, std::string& message) {
    const LineWords words(line);
    const std::string shape = "'zantoria replay VERSION seed SEED'";
    if (line.substr(0, kMagic.size()) != kMagic || words.size < 3) {
        message = "not a replay file: its first line is not " + shape;
        return false;
    }
    uint64_t version = 0;
    if (parseDecimal(words[2], std::numeric_limits<uint32_t>::max(), version) !=
        DecimalResult::Ok) {
        message = "not a replay file: its first line is not " + shape;
        return false;
    }
    if (version < kFirstReplayFormatVersion || version > kReplayFormatVersion) {
        // A later format may still name its game the same way: say which game wrote it.
        std::string game;
        // "zantoria replay 3 seed 5 game 0.6 more" has eight words, and its message still names
        // game 0.6.
        if (words.size >= 7 && words[5] == "game") game = " (game " + quote(words[6]) + ")";
        std::string known;
        for (unsigned v = kFirstReplayFormatVersion; v <= kReplayFormatVersion; ++v) {
            // Puts " or " before the last version and commas before the others: "1 or 2", and with
            // a third format "1, 2 or 3".
            if (v > kFirstReplayFormatVersion) known += v == kReplayFormatVersion ? " or " : ", ";
            known += std::to_string(v);
        }
        message = "replay format version " + quote(words[2]) + game +
                  " is not one this tool reads (" + known + ")";
        return false;
    }
    file.formatVersion = static_cast<unsigned>(version);
    // Format 1 ends after the seed; format 2 adds "game VERSION". The count must match exactly, so
    // words left over are refused too.
    const size_t wordCount = version == 1 ? 5 : 7;
    uint64_t value = 0;
    if (words.size != wordCount || words[3] != "seed" ||
        parseDecimal(words[4], std::numeric_limits<uint32_t>::max(), value) != DecimalResult::Ok) {
        message = version == 1 ? "the first line must be " + shape +
                                     " with SEED a whole number from 0 to 4294967295"
                               : "the first line must be 'zantoria replay 2 seed SEED game "
                                 "VERSION' with SEED a whole number from 0 to 4294967295";
        return false;
    }
    if (version == 1) {
        file.gameVersion = kFormat1GameVersion;
    } else {
        if (words[5] != "game" || !isGameVersion(words[6])) {
            message = "the first line must end in 'game VERSION', VERSION up to " +
                      std::to_string(kMaxGameVersionLength) + " letters, digits and '.-+~_', not " +
                      quote(words[5] != "game" ? words[5] : words[6]);
            return false;
        }
        file.gameVersion = words[6];
    }
    // Nothing is lost in the cast: parseDecimal was given the largest 32-bit number as its limit.
    file.seed = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// The repeat is stored, not expanded: "33*12" adds two numbers to bytes_ and 12 to size_.
void RateCounts::add(uint64_t gap, uint64_t repeat) {
    putNumber(bytes_, gap);
    putNumber(bytes_, repeat);
    size_ += repeat;
}

// For "1 34 33*12" the calls give 1, 35, 68, 101 and so on. A new pair is unpacked only when the
// current one is used up. Gaps of at least 1 keep real frames above 0, so 0 can mean the end, and
// further calls go on giving it. The cursor only points at its counts, which must outlive it.
uint64_t RateCounts::Cursor::next() {
    while (left_ == 0) {
        if (at_ >= counts_->bytes_.size()) return 0;
        gap_ = takeNumber(counts_->bytes_, at_);
        left_ = takeNumber(counts_->bytes_, at_);
    }
    --left_;
    frame_ += gap_;
    return frame_;
}

// The digest is worked out only at a frame that has a check. Comparing stops at the first
// difference, so desyncFrame keeps the earliest one. A check frame that is never passed in holds
// next where it is, and no later check is compared.
void ReplayChecks::checkFrame(uint64_t frame, const World& world, const Controls& controls) {
    if (checks == nullptr || desyncFrame != 0 || next >= checks->size()) return;
    const ReplayCheck& check = (*checks)[next];
    if (check.frame != frame) return;
    ++next;
    if (frameDigest(frame, world, controls) != check.digest) desyncFrame = frame;
}

// The texts must be equal character for character: "0.5" and "0.5.0" are different versions.
bool isThisGameVersion(const ReplayFile& file) {
    return file.gameVersion == gameVersion();
}

std::string replayFileOrigin(const ReplayFile& file) {
    return "format " + std::to_string(file.formatVersion) + ", game " + quote(file.gameVersion);
}

std::string otherGameVersionWarning(std::string_view path, const ReplayFile& file) {
    return quote(path) + " is a run of " + replayFileOrigin(file) + ", not of this game " +
           std::string(gameVersion()) + ": it replays as played only if the simulation is the same";
}

// The ending is matched in lower case only, and ".zrp" alone, with no name before it, is not a
// replay file.
bool isReplayFilePath(std::string_view path) {
    return path.size() > 4 && path.substr(path.size() - 4) == ".zrp";
}

// The file is emptied first, so nothing of an earlier parse remains. After a failure it may hold
// the parts read before the bad line and must not be used as a run.
bool parseReplayFile(std::string_view text, ReplayFile& file, InputScriptError& error) {
    file = ReplayFile{};
    uint64_t lineNumber = 0;
    // Captures lineNumber by reference, so the error names the line reached when fail is called.
    const auto fail = [&](std::string message) {
        error.line = lineNumber;
        error.message = std::move(message);
        return false;
    };
    // The one position shared by all the nextLine calls: each loop goes on where the one before
    // stopped.
    size_t at = 0;
    std::string_view line;
    ++lineNumber;
    if (!nextLine(text, at, line)) return fail("empty file: not a replay file");
    std::string message;
    if (!parseHeader(line, file, message)) return fail(message);

    // The runs, up to the "frames" line, take no more room than their text. A search finds where
    // that ends for the room set aside (a frames line that starts with a space only costs room
    // that is never touched), so the runs, counts and checks together fit in the text's size.
    const size_t framesAt = text.find("\nframes", at - 1);
    // framesAt is the newline before the word, and + 1 counts it in: with at 43 and framesAt 60
    // the room is 18 bytes. As the search starts at at - 1, the difference cannot fall below 0,
    // even when there are no runs.
    InputScriptBuilder runs(
        file.script, framesAt == std::string_view::npos ? text.size() - at : framesAt + 1 - at);
    bool framesLine = false;
    while (nextLine(text, at, line)) {
        ++lineNumber;
        std::string_view rest = line;
        std::string_view first;
        if (takeWord(rest, first) && first == "frames") {
            // Leaves the frames line in line, where the code after the loop splits it into words.
            framesLine = true;
            break;
        }
        // addLine gets the line number and the error itself, so its failure does not go through
        // fail.
        if (!runs.addLine(line, lineNumber, error)) return false;
    }
    runs.finish();
    if (!framesLine) return fail("missing the 'frames N' line");
    const LineWords framesWords(line);
    if (framesWords.size != 2 || parseDecimal(framesWords[1], std::numeric_limits<uint64_t>::max(),
                                              file.frames) != DecimalResult::Ok)
        return fail("must be 'frames N' with N a whole number");
    // The number repeats what the runs add up to, so a run lost or changed shows here: runs of 120
    // and 31 frames need "frames 151".
    if (file.script.frameCount != file.frames) {
        return fail("the runs above hold " + std::to_string(file.script.frameCount) +
                    " frames, not " + std::to_string(file.frames));
    }
    // The limit comes to 1051200000 frames.
    if (file.frames > kMaxRecordedFrames) {
        return fail(std::to_string(file.frames) + " frames are more than a year of play (" +
                    std::to_string(kMaxRecordedFrames) +
                    ", one every 30 ms): no recording holds them");
    }

    while (nextLine(text, at, line)) {
        ++lineNumber;
        if (isSkipped(line)) continue;
        std::string_view rest = line;
        std::string_view first;
        takeWord(rest, first);
        if (first == "fps") {
            if (!file.rateCounts.empty() || !file.checks.empty())
                return fail("the 'fps' line must come once, before the checks");
            // A word takes no fewer bytes of the text than of the counts.
            file.rateCounts.reserve(line.size());
            uint64_t frame = 0;
            std::string_view word;
            while (takeWord(rest, word)) {
                // Without a star, substr(0, npos) is the whole word and repeat stays 1; "33*12"
                // gives gap 33 and repeat 12.
                const size_t star = word.find('*');
                uint64_t gap = 0;
                uint64_t repeat = 1;
                if (parseDecimal(word.substr(0, star), kMaxRateGap, gap) != DecimalResult::Ok ||
                    gap == 0 ||
                    (star != std::string_view::npos &&
                     (parseDecimal(word.substr(star + 1), file.frames, repeat) !=
                          DecimalResult::Ok ||
                      repeat == 0))) {
                    return fail("must be 'fps' and frame counts from 1 to " +
                                std::to_string(kMaxRateGap) + ", each maybe '*R', not " +
                                quote(word));
                }
                // Divides so that gap * repeat cannot overflow before it is tested. With 100
                // frames and the last count at 35, "33*2" is refused: 65 / 33 is 1, less than 2.
                // frame never passes file.frames, so the subtraction cannot wrap.
                if (repeat > (file.frames - frame) / gap)
                    return fail("the frame rate is counted past the last frame");
                frame += gap * repeat;
                file.rateCounts.add(gap, repeat);
                if (file.rateCounts.size() > kMaxRateCounts) {
                    return fail("the frame rate is counted more times than in a year of play (" +
                                std::to_string(kMaxRateCounts) +
                                ", once a second): no recording holds them");
                }
            }
            continue;
        }
        ReplayCheck check;
        const LineWords words(line);
        // The size is tested first, so words[1] and words[2] are real words when they are read.
        if (words.size != 3 || words[0] != "check" ||
            parseDecimal(words[1], std::numeric_limits<uint64_t>::max(), check.frame) !=
                DecimalResult::Ok ||
            !hexDigest(words[2], check.digest)) {
            return fail("must be 'check FRAME DIGEST' with DIGEST 16 hexadecimal digits");
        }
        // Strictly ascending frames are what checkFrame relies on: with a duplicate or an earlier
        // frame it would wait for one that has already gone by.
        if (check.frame == 0 || check.frame > file.frames ||
            (!file.checks.empty() && check.frame <= file.checks.back().frame)) {
            return fail("check frame " + std::to_string(check.frame) +
                        " is not after the one before and within the run");
        }
        // Every check line takes at least 25 bytes with its line end (the last one 24), so room
        // for what is left of the text is never outgrown.
        if (file.checks.empty())
            file.checks.reserve((text.size() - static_cast<size_t>(line.data() - text.data()) + 1) /
                                25);
        file.checks.push_back(check);
    }
    return true;
}

// The caller must see to what the parser will demand: frames equal to the sum of the runs, and
// checks and rate counts in strictly ascending order.
std::string replayFileText(uint32_t seed, const std::vector<RecordedRun>& runs, uint64_t frames,
                           const std::vector<ReplayCheck>& checks,
                           const std::vector<uint64_t>& rateCounts) {
    std::string text = std::string(kMagic) + std::to_string(kReplayFormatVersion) + " seed " +
                       std::to_string(seed) + " game " + std::string(gameVersion()) + "\n";
    for (const RecordedRun& run : runs) {
        // An empty run adds no frames, so leaving it out keeps the total.
        if (run.frames == 0) continue;
        text += std::to_string(run.frames);
        text += ' ';
        text += keyLetters(run.keys);
        text += '\n';
    }
    text += "frames " + std::to_string(frames) + "\n";
    if (!rateCounts.empty()) {
        text += "fps";
        uint64_t previous = 0;
        // Each turn writes one group of equal gaps. Counts at 1, 35, 68 and 101 have gaps 1, 34,
        // 33 and 33, so the line is "fps 1 34 33*2".
        for (size_t i = 0; i < rateCounts.size();) {
            const uint64_t gap = rateCounts[i] - previous;
            size_t same = 1;
            while (i + same < rateCounts.size() &&
                   rateCounts[i + same] - rateCounts[i + same - 1] == gap)
                ++same;
            // Appended piece by piece: GCC 12 at -O3 warns falsely on a literal added to a
            // temporary string.
            text += ' ';
            text += std::to_string(gap);
            if (same > 1) {
                text += '*';
                text += std::to_string(same);
            }
            // The group's last count, from which the next gap is measured, as RateCounts::Cursor
            // adds it up again.
            previous = rateCounts[i + same - 1];
            i += same;
        }
        text += "\n";
    }
    for (const ReplayCheck& check : checks)
        text += "check " + std::to_string(check.frame) + " " + hexText(check.digest) + "\n";
    return text;
}

}  // namespace zt::replay
