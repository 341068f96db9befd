// A server built without its PostgreSQL backend (ZT_POSTGRES off, where no libpq is at hand
// for the target): a postgresql:// database is refused in one line, before anything is opened.

#include <memory>
#include <string>

#include "server/storage.h"

namespace zt::server {

std::unique_ptr<Storage> openPostgresStorage(const std::string&) {
    throw StorageUnavailable("this build has no PostgreSQL backend; give --database a SQLite file");
}

}  // namespace zt::server
