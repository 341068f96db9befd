// What a --database names, whichever backends the build has: a PostgreSQL URI or a SQLite file,
// and how a message shows it.

#include <string>
#include <string_view>

#include "server/storage.h"

namespace zt::server {

bool isPostgresDatabase(std::string_view database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string databaseForMessages(const std::string& database) {
    if (!isPostgresDatabase(database)) return database;
    // scheme://user:password@host/name?password=...: the password never reaches a log.
    std::string shown = database;
    const size_t start = shown.find("://") + 3;
    const size_t at = shown.find('@', start);
    const size_t colon = shown.find(':', start);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
        shown = shown.substr(0, colon) + ":***" + shown.substr(at);
    const size_t query = shown.find('?');
    for (size_t key = query; key != std::string::npos; key = shown.find('&', key + 1)) {
        if (shown.compare(key + 1, 9, "password=") != 0) continue;
        const size_t end = shown.find('&', key + 1);
        shown = shown.substr(0, key + 10) + "***" +
                (end == std::string::npos ? std::string() : shown.substr(end));
    }
    return shown;
}

}  // namespace zt::server
