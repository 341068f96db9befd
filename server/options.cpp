#include "server/options.h"

#include <cstdlib>
#include <limits>

namespace zt::server {

namespace {

bool wholeNumber(std::string_view text, uint64_t most, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= most;
}

bool parseListen(std::string_view text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view address = text.substr(0, colon);
    if (address.front() == '[') {
        if (address.back() != ']' || address.size() < 3) return false;
        address = address.substr(1, address.size() - 2);
    }
    uint64_t value = 0;
    if (!wholeNumber(text.substr(colon + 1), 65535, value)) return false;
    host = std::string(address);
    port = static_cast<int>(value);
    return true;
}

}  // namespace

bool parseServerOptions(const std::vector<std::string_view>& args, ServerOptions& options,
                        std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto value = [&](std::string_view& out) {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        const auto number = [&](uint64_t most, uint64_t& out) {
            std::string_view text;
            if (!value(text)) return false;
            if (!wholeNumber(text, most, out)) {
                error = std::string(arg) + " takes a whole number from 0 to " +
                        std::to_string(most) + ", not '" + std::string(text) + "'";
                return false;
            }
            return true;
        };
        std::string_view text;
        uint64_t n = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--verify-only") {
            options.verifyOnly = true;
        } else if (arg == "--listen") {
            if (!value(text)) return false;
            if (!parseListen(text, options.host, options.port)) {
                error = "--listen takes ADDRESS:PORT (PORT 0 to 65535, 0 for any free one), not '" +
                        std::string(text) + "'";
                return false;
            }
        } else if (arg == "--database") {
            if (!value(text)) return false;
            if (text.empty()) {
                error = "--database needs a file name or a postgresql:// URI";
                return false;
            }
            options.database = std::string(text);
        } else if (arg == "--site") {
            if (!value(text)) return false;
            options.site = std::string(text);
        } else if (arg == "--workers") {
            if (!number(1024, n)) return false;
            options.workers = static_cast<unsigned>(n);
        } else if (arg == "--max-frames") {
            if (!number(std::numeric_limits<uint32_t>::max(), n)) return false;
            options.maxFrames = n;
        } else if (arg == "--max-pending") {
            if (!number(std::numeric_limits<uint32_t>::max(), n)) return false;
            options.maxPending = static_cast<int64_t>(n);
        } else if (arg == "--address-limit") {
            if (!number(1000000, n)) return false;
            options.addressPerMinute = static_cast<double>(n);
        } else if (arg == "--player-limit") {
            if (!number(1000000, n)) return false;
            options.playerPerMinute = static_cast<double>(n);
        } else if (arg == "--lease") {
            if (!number(3600, n)) return false;
            if (n == 0) {
                error = "--lease takes a whole number of seconds from 1 to 3600, not '0'";
                return false;
            }
            options.leaseMs = static_cast<int64_t>(n) * 1000;
        } else if (arg == "--clock-offset") {
            if (!value(text)) return false;
            const bool negative = !text.empty() && text.front() == '-';
            if (!wholeNumber(negative ? text.substr(1) : text, 100LL * 365 * 86400, n)) {
                error = "--clock-offset takes whole seconds, maybe negative, not '" +
                        std::string(text) + "'";
                return false;
            }
            options.clockOffsetMs = (negative ? -1 : 1) * static_cast<int64_t>(n) * 1000;
        } else {
            error = "unknown option '" + std::string(arg) + "' (see --help)";
            return false;
        }
    }
    return true;
}

const char* serverHelp() {
    return "Usage: zantoria-server [OPTION]...\n"
           "The Zantoria scoreboard: every run sent to it is replayed and verified, and the daily\n"
           "challenge, the open board and each player's bests are served with the game's site.\n"
           "\n"
           "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8080; port 0: any free "
           "one)\n"
           "  --database FILE|URI    the SQLite database (default\n"
           "                         $XDG_DATA_HOME/zantoria/board.sqlite), or a PostgreSQL one\n"
           "                         (postgresql://USER@HOST:PORT/NAME) that several servers "
           "share\n"
           "  --verify-only          only verify runs, serving no HTTP (PostgreSQL)\n"
           "  --site DIR             the web build's site to serve at / (default: the one "
           "installed\n"
           "                         or built beside the server, if any)\n"
           "  --workers N            verification threads (default: one per processor; 0: none, "
           "the\n"
           "                         runs wait for a server that has some)\n"
           "  --max-frames N         the longest run verified (default 216000)\n"
           "  --max-pending N        runs that may wait for verification (default 10000)\n"
           "  --address-limit N      API requests a minute per client address (default 600, 0: "
           "none)\n"
           "  --player-limit N       uploads and daily starts a minute per player (default 30)\n"
           "  --lease SECONDS        how long a run claimed for verification is this server's\n"
           "                         before another may take it (default 60)\n"
           "  --clock-offset SECONDS shift the server's clock (to try a day's roll-over)\n"
           "  --help                 show this help\n"
           "  --version              show the version\n"
           "\n"
           "Once listening it prints one line, 'zantoria-server: listening on "
           "http://ADDRESS:PORT/'.\n";
}

std::string defaultDatabasePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data != nullptr && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : ".") + "/.local/share";
    }
    return folder + "/zantoria/board.sqlite";
}

}  // namespace zt::server
