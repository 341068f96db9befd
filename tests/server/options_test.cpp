// The server's command line: what each option takes and how a wrong one is told.

#include <gtest/gtest.h>

#include "server/options.h"

namespace zt::server {
namespace {

// Each row is parsed into fresh options, so no value carries over from one row to the next. A port
// of 0 is taken, while 65536, a missing port and an empty host are refused.
TEST(ServerOptions, TakeTheirValuesOrNameWhatIsWrong) {
    struct Case {
        std::vector<std::string_view> args;
        const char* error;  // a word of the message; nullptr: taken
    };
    const Case cases[] = {
        {{}, nullptr},
        {{"--listen", "0.0.0.0:0"}, nullptr},
        {{"--listen", "[::1]:8081"}, nullptr},
        {{"--listen", "127.0.0.1"}, "--listen"},
        {{"--listen", "127.0.0.1:65536"}, "--listen"},
        {{"--listen", ":80"}, "--listen"},
        {{"--listen"}, "needs a value"},
        {{"--database", ""}, "--database"},
        {{"--workers", "-1"}, "--workers"},
        {{"--clock-offset", "-86400"}, nullptr},
        {{"--clock-offset", "1.5"}, "--clock-offset"},
        {{"--player-limit", "many"}, "--player-limit"},
        {{"--verbose"}, "unknown option"},
    };
    for (const Case& c : cases) {
        ServerOptions options;
        std::string error;
        const bool ok = parseServerOptions(c.args, options, error);
        SCOPED_TRACE(c.args.empty() ? "(none)" : std::string(c.args[0]));
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            // Only a fragment of the message is matched, so its wording may change as long as it
            // still names the option or the kind of mistake.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    ServerOptions defaults;
    EXPECT_EQ(defaults.host, "127.0.0.1");
    EXPECT_EQ(defaults.port, 8080);
    ServerOptions six;
    std::string error;
    ASSERT_TRUE(
        parseServerOptions({"--listen", "[::1]:8081", "--clock-offset", "-60"}, six, error));
    // The brackets set off an IPv6 host and are not kept in it. The offset is given in whole
    // seconds and stored in milliseconds, so -60 becomes -60000.
    EXPECT_EQ(six.host, "::1");
    EXPECT_EQ(six.port, 8081);
    EXPECT_EQ(six.clockOffsetMs, -60000);
}

TEST(ServerOptions, TheDefaultDatabaseIsInTheUsersDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because a later setenv may invalidate the pointer getenv gave; saved is
    // afterwards only compared with null.
    const std::string kept = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(defaultDatabasePath(), "/data/home/zantoria/board.sqlite");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules have it.
    setenv("XDG_DATA_HOME", "relative", 1);
    // HOME must be set for the expectation below, which builds a std::string from it and could not
    // do so from null.
    setenv("HOME", std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root", 1);
    EXPECT_EQ(defaultDatabasePath(),
              std::string(std::getenv("HOME")) + "/.local/share/zantoria/board.sqlite");
    if (saved != nullptr)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace zt::server
