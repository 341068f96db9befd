#include "server/daily.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "server/crypto.h"

namespace zt::server {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        fields.push_back(text.substr(start, space - start));
        if (space == std::string::npos) return fields;
        start = space + 1;
    }
}

bool wholeNumber(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string utcDay(int64_t ms) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{floorDiv(ms, kDayMs)}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

int64_t nextDayStart(int64_t ms) {
    return (floorDiv(ms, kDayMs) + 1) * kDayMs;
}

std::string utcTimestamp(int64_t ms) {
    const int64_t inDay = ms - floorDiv(ms, kDayMs) * kDayMs;
    char text[40];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d.%03dZ", utcDay(ms).c_str(),
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return text;
}

bool isDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
    if (!wholeNumber(text.substr(0, 4), y) || !wholeNumber(text.substr(5, 2), m) ||
        !wholeNumber(text.substr(8, 2), d))
        return false;
    using namespace std::chrono;
    return year_month_day{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                          day{static_cast<unsigned>(d)}}
        .ok();
}

uint32_t dailySeed(const std::string& secret, const std::string& day) {
    const std::string mac = hmacSha256(secret, "daily " + day);
    // The first four bytes, most significant first.
    uint32_t seed = 0;
    for (int i = 0; i < 4; ++i) seed = (seed << 8) | static_cast<unsigned char>(mac[i]);
    return seed;
}

// "PLAYER DAY SEED ISSUED.SIGNATURE", the signature an HMAC under the secret of what precedes it.
std::string signToken(const std::string& secret, const DailyToken& token) {
    const std::string body = token.playerId + " " + token.day + " " + std::to_string(token.seed) +
                             " " + std::to_string(token.issuedAt);
    std::string text = body;
    for (char& c : text) {
        if (c == ' ') c = '.';
    }
    return text + "." + hexOf(hmacSha256(secret, "token " + body));
}

std::optional<DailyToken> readToken(const std::string& secret, const std::string& text) {
    if (text.size() > 200) return std::nullopt;
    const size_t last = text.rfind('.');
    if (last == std::string::npos) return std::nullopt;
    std::string body = text.substr(0, last);
    for (char& c : body) {
        if (c == '.') c = ' ';
    }
    if (!sameBytes(text.substr(last + 1), hexOf(hmacSha256(secret, "token " + body))))
        return std::nullopt;
    const std::vector<std::string> fields = fieldsOf(body);
    int64_t seed = 0;
    DailyToken token;
    if (fields.size() != 4 || !isDay(fields[1]) || !wholeNumber(fields[2], seed) ||
        seed > 0xFFFFFFFFll || !wholeNumber(fields[3], token.issuedAt))
        return std::nullopt;
    token.playerId = fields[0];
    token.day = fields[1];
    token.seed = static_cast<uint32_t>(seed);
    return token;
}

std::string dailyRunProblem(const DailyToken& token, const std::string& playerId, uint32_t runSeed,
                            uint64_t frames, int64_t now) {
    if (token.playerId != playerId) return "The daily token was given to another player.";
    if (runSeed != token.seed) return "The run was not played from the day's seed.";
    if (now >= nextDayStart(token.issuedAt) + kTokenGraceMs)
        return "The daily token is of " + token.day + ", a day that has ended.";
    const int64_t played = now - token.issuedAt;
    if (played * 1000 < static_cast<int64_t>(frames) * kMinMicrosPerFrame)
        return "The run was sent sooner than its frames take to play: not played in real time.";
    return {};
}

}  // namespace zt::server
