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
    std::optional<std::string> database;  // none: the user's data folder
    std::optional<std::string> site;      // none: looked for beside the server
    std::optional<unsigned> workers;      // none: one per processor; 0: runs wait unverified
    uint64_t maxFrames = 216000;
    int64_t maxPending = 10000;
    double addressPerMinute = 600;
    double playerPerMinute = 30;
    int64_t clockOffsetMs = 0;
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
