#pragma once
// The command line of zantoria-server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::optional<std::string>
        database;  // a SQLite file or a postgresql:// URI; none: the user's data folder
    std::optional<std::string> site;  // none: looked for beside the server
    std::optional<unsigned> workers;  // none: one per processor; 0: runs wait unverified
    uint64_t maxFrames = 216000;
    int64_t maxPending = 10000;
    double addressPerMinute = 600;
    double playerPerMinute = 30;
    int64_t clockOffsetMs = 0;
    int64_t leaseMs = 60000;  // how long a claimed run is its verifier's alone
    bool verifyOnly = false;  // verification workers alone, no HTTP
    bool help = false;
    bool version = false;
};

// False with a one-line message naming the option.
bool parseServerOptions(const std::vector<std::string_view>& args, ServerOptions& options,
                        std::string& error);

const char* serverHelp();

// $XDG_DATA_HOME/zantoria/board.sqlite, or ~/.local/share/zantoria/board.sqlite.
std::string defaultDatabasePath();

}  // namespace zt::server
