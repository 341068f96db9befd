/*
 * Finds a setting's row in the table, reads its text from the environment and checks it against a
 * range or a word list. The parsers only return a marker for bad text, 0 or -1; the caller reports
 * it and picks the fallback, as clockSpins does.
 */
#include "platform/host/settings.h"

#include <cstdio>
#include <cstdlib>

#include "base/user_text.h"

namespace host::settings {

const SettingInfo& info(Setting s) {
    for (const SettingInfo& i : kSettings)
        if (i.setting == s) return i;
    return kSettings[0];  // every setting has its row
}

std::string_view value(Setting s) {
    const char* v = std::getenv(std::string(info(s).name).c_str());
    // The view points into the environment's own storage, so it must not outlive a change to the
    // variable.
    return v ? std::string_view(v) : std::string_view();
}

std::string badValueLine(Setting s, std::string_view value, std::string_view values,
                         std::string_view used) {
    std::string line(info(s).name);
    line += '=';
    line += text::quote(value);
    line += " is not ";
    line += values;
    line += ": using ";
    line += used;
    line += '.';
    return line;
}

void reportBad(Setting s, std::string_view values, std::string_view used) {
    const std::string line = badValueLine(s, value(s), values, used) + '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

int wholeNumber(std::string_view text, int low, int high) {
    if (text.empty()) return 0;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        // Tested after each digit, so a long number cannot overflow n: with high 64, "100" goes 1,
        // 10, 100 and stops.
        if (n > high) return 0;
    }
    return n >= low ? static_cast<int>(n) : 0;
}

int choice(std::string_view text, std::initializer_list<std::string_view> words) {
    int i = 0;
    for (std::string_view w : words) {
        if (w == text) return i;
        ++i;
    }
    return -1;
}

bool clockSpins() {
    const std::string_view v = value(Setting::Clock);
    if (v.empty()) return false;
    // The cases are positions in the word list, so both must keep one order.
    switch (choice(v, {"rest", "spin"})) {
        case 0:
            return false;
        case 1:
            return true;
        default:
            reportBad(Setting::Clock, "rest");
            return false;
    }
}

}  // namespace host::settings
