#include "tools/replay/replay_file.h"

#include <limits>

#include "tools/replay/game_version.h"
#include "tools/replay/trace.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

constexpr std::string_view kMagic = "zantoria replay ";

// The words of a line split at spaces and tabs.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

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
        value = (value << 4) | digit;
    }
    return true;
}

std::string hexText(uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 0xF];
    return out;
}

bool isSkipped(std::string_view line) {
    return wordsOf(line).empty() || line.front() == '#';
}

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

bool parseHeader(std::string_view line, ReplayFile& file, std::string& message) {
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string shape = "'zantoria replay VERSION seed SEED'";
    if (line.substr(0, kMagic.size()) != kMagic || words.size() < 3) {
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
        if (words.size() >= 7 && words[5] == "game") game = " (game " + quote(words[6]) + ")";
        std::string known;
        for (unsigned v = kFirstReplayFormatVersion; v <= kReplayFormatVersion; ++v) {
            if (v > kFirstReplayFormatVersion) known += v == kReplayFormatVersion ? " or " : ", ";
            known += std::to_string(v);
        }
        message = "replay format version " + quote(words[2]) + game +
                  " is not one this tool reads (" + known + ")";
        return false;
    }
    file.formatVersion = static_cast<unsigned>(version);
    const size_t wordCount = version == 1 ? 5 : 7;
    uint64_t value = 0;
    if (words.size() != wordCount || words[3] != "seed" ||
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
    file.seed = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

void ReplayChecks::checkFrame(uint64_t frame, const World& world, const Controls& controls) {
    if (checks == nullptr || desyncFrame != 0 || next >= checks->size()) return;
    const ReplayCheck& check = (*checks)[next];
    if (check.frame != frame) return;
    ++next;
    if (frameDigest(frame, world, controls) != check.digest) desyncFrame = frame;
}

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

bool isReplayFilePath(std::string_view path) {
    return path.size() > 4 && path.substr(path.size() - 4) == ".zrp";
}

bool parseReplayFile(std::string_view text, ReplayFile& file, InputScriptError& error) {
    file = ReplayFile{};
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    const auto fail = [&](size_t index, std::string message) {
        error.line = index + 1;
        error.message = std::move(message);
        return false;
    };
    if (lines.empty()) return fail(0, "empty file: not a replay file");
    std::string message;
    if (!parseHeader(lines[0], file, message)) return fail(0, message);

    // The runs end at the "frames" line; the input parser numbers its lines from the body's start.
    size_t framesLine = 1;
    while (framesLine < lines.size() &&
           (wordsOf(lines[framesLine]).empty() || wordsOf(lines[framesLine])[0] != "frames"))
        ++framesLine;
    const size_t bodyStart =
        lines.size() > 1 ? static_cast<size_t>(lines[1].data() - text.data()) : text.size();
    const size_t bodyEnd = framesLine < lines.size()
                               ? static_cast<size_t>(lines[framesLine].data() - text.data())
                               : text.size();
    if (!parseInputScript(text.substr(bodyStart, bodyEnd - bodyStart), file.script, error)) {
        error.line += 1;
        return false;
    }
    if (framesLine >= lines.size()) return fail(lines.size() - 1, "missing the 'frames N' line");

    const std::vector<std::string_view> framesWords = wordsOf(lines[framesLine]);
    if (framesWords.size() != 2 ||
        parseDecimal(framesWords[1], std::numeric_limits<uint64_t>::max(), file.frames) !=
            DecimalResult::Ok)
        return fail(framesLine, "must be 'frames N' with N a whole number");
    if (file.script.frameCount != file.frames) {
        return fail(framesLine, "the runs above hold " + std::to_string(file.script.frameCount) +
                                    " frames, not " + std::to_string(file.frames));
    }
    for (size_t i = framesLine + 1; i < lines.size(); ++i) {
        if (isSkipped(lines[i])) continue;
        const std::vector<std::string_view> words = wordsOf(lines[i]);
        if (!words.empty() && words[0] == "fps") {
            if (!file.rateCounts.empty() || !file.checks.empty())
                return fail(i, "the 'fps' line must come once, before the checks");
            uint64_t at = 0;
            for (size_t w = 1; w < words.size(); ++w) {
                const std::string_view word = words[w];
                const size_t star = word.find('*');
                uint64_t gap = 0;
                uint64_t repeat = 1;
                if (parseDecimal(word.substr(0, star), kMaxRateGap, gap) != DecimalResult::Ok ||
                    gap == 0 ||
                    (star != std::string_view::npos &&
                     (parseDecimal(word.substr(star + 1), file.frames, repeat) !=
                          DecimalResult::Ok ||
                      repeat == 0))) {
                    return fail(i, "must be 'fps' and frame counts from 1 to " +
                                       std::to_string(kMaxRateGap) + ", each maybe '*R', not " +
                                       quote(word));
                }
                for (uint64_t r = 0; r < repeat; ++r) {
                    at += gap;
                    if (at > file.frames)
                        return fail(i, "the frame rate is counted past the last frame");
                    file.rateCounts.push_back(at);
                }
            }
            continue;
        }
        ReplayCheck check;
        if (words.size() != 3 || words[0] != "check" ||
            parseDecimal(words[1], std::numeric_limits<uint64_t>::max(), check.frame) !=
                DecimalResult::Ok ||
            !hexDigest(words[2], check.digest)) {
            return fail(i, "must be 'check FRAME DIGEST' with DIGEST 16 hexadecimal digits");
        }
        if (check.frame == 0 || check.frame > file.frames ||
            (!file.checks.empty() && check.frame <= file.checks.back().frame)) {
            return fail(i, "check frame " + std::to_string(check.frame) +
                               " is not after the one before and within the run");
        }
        file.checks.push_back(check);
    }
    return true;
}

std::string replayFileText(uint32_t seed, const std::vector<RecordedRun>& runs, uint64_t frames,
                           const std::vector<ReplayCheck>& checks,
                           const std::vector<uint64_t>& rateCounts) {
    std::string text = std::string(kMagic) + std::to_string(kReplayFormatVersion) + " seed " +
                       std::to_string(seed) + " game " + std::string(gameVersion()) + "\n";
    for (const RecordedRun& run : runs) {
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
