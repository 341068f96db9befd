// The daily challenge's rules on a clock of the test's choosing: the day and its end, the seed,
// the tokens, and a run started before midnight and sent after it.

#include <gtest/gtest.h>

#include "server/daily.h"

namespace zt::server {
namespace {

const std::string kSecret = "zantoria test secret";
// 2027-01-03T23:59:50Z, ten seconds before a day's end.
constexpr int64_t kBeforeMidnight = 1799020790000;

TEST(Daily, DaysRollOverAtMidnightUtc) {
    struct Case {
        int64_t at;
        const char* day;
        int64_t nextDay;
    };
    const Case cases[] = {
        {kBeforeMidnight, "2027-01-03", kBeforeMidnight + 10000},
        {kBeforeMidnight + 9999, "2027-01-03", kBeforeMidnight + 10000},
        {kBeforeMidnight + 10000, "2027-01-04", kBeforeMidnight + 10000 + kDayMs},
        {0, "1970-01-01", kDayMs},
        {-1, "1969-12-31", 0},
        // A leap day, and the end of a leap year.
        {1709164800000, "2024-02-29", 1709251200000},
        {1735689599999, "2024-12-31", 1735689600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(utcDay(c.at), c.day);
        EXPECT_EQ(nextDayStart(c.at), c.nextDay);
    }
    EXPECT_EQ(utcTimestamp(kBeforeMidnight + 123), "2027-01-03T23:59:50.123Z");
}

TEST(Daily, TheSeedIsTheDaysHmacUnderTheSecretCutTo32Bits) {
    // openssl dgst -sha256 -hmac 'zantoria test secret' of "daily 2027-01-03": 742186ad...
    EXPECT_EQ(dailySeed(kSecret, "2027-01-03"), 0x742186adu);
    EXPECT_NE(dailySeed(kSecret, "2027-01-04"), dailySeed(kSecret, "2027-01-03"));
    EXPECT_NE(dailySeed("another secret", "2027-01-03"), dailySeed(kSecret, "2027-01-03"));
}

TEST(Daily, TokensReadBackOnlyUnderTheirSecretAndUnchanged) {
    const DailyToken token{"0123456789abcdef", "2027-01-03", 0x742186adu, kBeforeMidnight};
    const std::string text = signToken(kSecret, token);
    const std::optional<DailyToken> read = readToken(kSecret, text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->playerId, token.playerId);
    EXPECT_EQ(read->day, token.day);
    EXPECT_EQ(read->seed, token.seed);
    EXPECT_EQ(read->issuedAt, token.issuedAt);

    EXPECT_FALSE(readToken("another secret", text));
    // Any field changed, with the signature kept.
    std::string laterIssue = text;
    laterIssue[laterIssue.find(std::to_string(kBeforeMidnight))] = '2';
    for (const std::string& forged :
         {laterIssue, std::string("x") + text.substr(1), text.substr(0, text.size() - 1) + "0",
          text.substr(0, text.rfind('.')), std::string(), std::string(".")}) {
        EXPECT_FALSE(readToken(kSecret, forged)) << forged;
    }
}

TEST(Daily, ARunStartedBeforeMidnightCountsForItsDayAfterIt) {
    // Started ten seconds before the day's end, 1000 frames played (30 s), sent after midnight.
    const DailyToken token{"0123456789abcdef", utcDay(kBeforeMidnight),
                           dailySeed(kSecret, utcDay(kBeforeMidnight)), kBeforeMidnight};
    const int64_t sent = kBeforeMidnight + 31000;
    EXPECT_EQ(utcDay(sent), "2027-01-04");
    EXPECT_EQ(dailyRunProblem(token, token.playerId, token.seed, 1000, sent), "");
    EXPECT_EQ(token.day, "2027-01-03");
    // The day that starts at midnight has a seed of its own.
    EXPECT_NE(dailySeed(kSecret, utcDay(sent)), token.seed);
}

TEST(Daily, RunsThatCannotCountForTheirTokensDayAreRefusedWithTheReason) {
    const DailyToken token{"0123456789abcdef", "2027-01-03", 77, kBeforeMidnight};
    struct Case {
        const char* what;
        std::string player;
        uint32_t seed;
        uint64_t frames;
        int64_t sentAfter;   // ms after the token
        const char* reason;  // a word of it; empty: taken
    };
    // 1000 frames take 28.5 s at the least, with the 5 % allowance.
    const Case cases[] = {
        {"played in real time", token.playerId, 77, 1000, 28500, ""},
        {"sent 1 ms too soon", token.playerId, 77, 1000, 28499, "real time"},
        {"sent at once", token.playerId, 77, 1000, 0, "real time"},
        {"from another seed", token.playerId, 78, 1000, 60000, "seed"},
        {"by another player", "fedcba9876543210", 77, 1000, 60000, "another player"},
        {"within the grace after the day", token.playerId, 77, 1000, 10000 + kTokenGraceMs - 1, ""},
        {"the next day, past the grace", token.playerId, 77, 1000, 10000 + kTokenGraceMs, "ended"},
        {"a day later", token.playerId, 77, 1000, kDayMs, "ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem =
            dailyRunProblem(token, c.player, c.seed, c.frames, kBeforeMidnight + c.sentAfter);
        if (std::string(c.reason).empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace zt::server
