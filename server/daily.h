#pragma once
// The daily challenge: one seed per UTC day that nobody can know before the day starts (an HMAC
// of the day under the server's secret), and the signed start token a ranked attempt carries.

#include <cstdint>
#include <optional>
#include <string>

namespace zt::server {

// Milliseconds since the epoch.
inline constexpr int64_t kDayMs = 86400000;
// A run takes at least this long per frame to play (30 ms less a 5 % allowance).
inline constexpr int64_t kMinMicrosPerFrame = 28500;
// How long after its day a token still counts: a run started before midnight may be played to the
// longest length a board takes and then sent.
inline constexpr int64_t kTokenGraceMs = 2 * 3600 * 1000 + 15 * 60 * 1000;

// "YYYY-MM-DD" of the UTC day holding the time.
std::string utcDay(int64_t ms);
// The start of the next UTC day.
int64_t nextDayStart(int64_t ms);
// The time as RFC 3339 in UTC with milliseconds.
std::string utcTimestamp(int64_t ms);
// True for a well-formed calendar day "YYYY-MM-DD".
bool isDay(const std::string& text);

uint32_t dailySeed(const std::string& secret, const std::string& day);

struct DailyToken {
    std::string playerId;  // the public id of the key that started
    std::string day;
    uint32_t seed = 0;
    int64_t issuedAt = 0;
};

std::string signToken(const std::string& secret, const DailyToken& token);
// The token's contents when its signature is the secret's.
std::optional<DailyToken> readToken(const std::string& secret, const std::string& text);

// Why a daily run with this token cannot be taken now; empty when it can.
std::string dailyRunProblem(const DailyToken& token, const std::string& playerId, uint32_t runSeed,
                            uint64_t frames, int64_t now);

}  // namespace zt::server
