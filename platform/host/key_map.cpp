/*
 * Turns a key map file into a table from physical keys to the program's virtual keys, and filters
 * key presses through it. The path lookup yields a file name, loading reads that file within a
 * size limit, and parsing builds the table or falls back to the defaults on any problem.
 * Afterwards each key going down or up passes through the table, with counts of held keys so that
 * several keys can share one control.
 */
#include "platform/host/key_map.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/user_text.h"
#include "platform/host/host_facts.h"

namespace host {

using text::quote;

namespace {

// Keys the host keeps for itself: the pause keys, and F11 (fullscreen).
bool hostsOwnKey(uint32_t vk) {
    // Key names are folded to capitals before they get here, so 'P' covers "p" as well.
    return vk == facts::kVkPause || vk == 'P' || vk == facts::functionKey(11);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The carriage return is dropped so that a file with CRLF line ends reads the same.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A file larger than this is no key map.
constexpr std::streamsize kLargestFile = 64 * 1024;

}  // namespace

KeyMap::KeyMap() {
    // A target of 0 means the key gives nothing, which is the default for a key no host can name.
    for (uint32_t k = 0; k < 256; ++k) target_[k] = facts::nameableKey(k) ? k : 0;
}

KeyMap KeyMap::parse(std::string_view text, std::vector<std::string>& problems) {
    KeyMap map;
    std::array<uint32_t, 256> bound{};  // physical key -> the control's key it was given
    std::array<bool, std::size(facts::kProgramKeys)> named{};
    const size_t before = problems.size();
    size_t number = 0;
    // The bound is inclusive so that a last line without a newline is still read; after a closing
    // newline it adds one empty line, which is skipped.
    for (size_t at = 0; at <= text.size();) {
        ++number;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        const auto bad = [&](const std::string& why) {
            problems.push_back("line " + std::to_string(number) + ": " + why);
        };
        if (line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            bad("not \"control = key ...\": " + quote(line));
            continue;
        }
        const std::string_view control = trimmed(line.substr(0, equals));
        size_t which = 0;
        // Control names match exactly, so "Up" is unknown here although it is a valid key name.
        while (which < std::size(facts::kProgramKeys) &&
               facts::kProgramKeys[which].control != control)
            ++which;
        if (which == std::size(facts::kProgramKeys)) {
            bad("unknown control " + quote(control) + " (up, down, left, right or fire)");
            continue;
        }
        std::string_view keys = trimmed(line.substr(equals + 1));
        if (keys.empty()) {
            bad("no key for " + std::string(control));
            continue;
        }
        named[which] = true;
        while (!keys.empty()) {
            const size_t space = keys.find_first_of(" \t");
            const std::string_view name = keys.substr(0, space);
            // Trimming the rest swallows runs of blanks, so a key name is never empty.
            keys =
                space == std::string_view::npos ? std::string_view() : trimmed(keys.substr(space));
            const uint32_t vk = facts::keyNamed(name);
            if (vk == 0) {
                bad("unknown key " + quote(name));
            } else if (hostsOwnKey(vk)) {
                // Once bound, a key is refused again even for the same control.
                bad(quote(name) + " is the window's own key (pause or fullscreen)");
            } else if (bound[vk] != 0) {
                bad(quote(name) + " is given twice");
            } else {
                bound[vk] = facts::kProgramKeys[which].virtualKey;
            }
        }
    }
    // The list may already hold the caller's messages, so only growth counts as failure.
    if (problems.size() != before) return KeyMap();
    // A control the file names answers to its keys only; its own key gives nothing, unless the
    // file binds that key too.
    for (size_t c = 0; c < named.size(); ++c)
        if (named[c]) map.target_[facts::kProgramKeys[c].virtualKey] = 0;
    // Bindings must follow the clearing above: with "up = W" and "down = Up", Up first loses its
    // own meaning and then gives Down, while W gives Up.
    for (uint32_t k = 0; k < 256; ++k)
        if (bound[k] != 0) map.target_[k] = bound[k];
    return map;
}

uint32_t KeyMap::press(uint32_t physical, bool down) {
    const uint32_t to = target(physical);
    // This also keeps the arrays below in range, since a physical key of 256 or more has target 0.
    if (to == 0) return 0;
    if (down) {
        // A repeat is heard again, as a keyboard sends it.
        if (!held_[physical]) {
            held_[physical] = 1;
            ++heldFor_[to];
        }
        return to;
    }
    if (held_[physical]) {
        held_[physical] = 0;
        // With W and Up both held for up, the count is 2: the first release returns 0 and the
        // second returns Up.
        if (--heldFor_[to] != 0) return 0;
    }
    return to;
}

std::string keyMapPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls through to the home folder.
    if (config && config[0] == '/') return std::string(config) + "/zantoria/keys";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/zantoria/keys";
    return "";
}

KeyMap loadKeyMap(const std::string& path) {
    if (path.empty()) return KeyMap();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != ENOENT)
            std::fprintf(stderr,
                         "zantoria: cannot read the key map %s: %s; the default keys are used\n",
                         quote(path).c_str(), std::strerror(errno));
        return KeyMap();
    }
    // The extra byte tells a file of exactly 65536 bytes, which is accepted, from a larger one.
    std::string text(size_t(kLargestFile) + 1, '\0');
    in.read(text.data(), kLargestFile + 1);
    text.resize(size_t(in.gcount()));
    std::vector<std::string> problems;
    if (text.size() > size_t(kLargestFile)) problems.push_back("larger than 64 KiB");
    KeyMap map = problems.empty() ? KeyMap::parse(text, problems) : KeyMap();
    for (const std::string& p : problems)
        std::fprintf(stderr, "zantoria: key map %s: %s; the default keys are used\n",
                     quote(path).c_str(), p.c_str());
    return map;
}

}  // namespace host
