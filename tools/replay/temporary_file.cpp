#include "tools/replay/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace zt::replay {

int openTemporaryBeside(const std::filesystem::path& target, std::string& tempPath) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely on a literal added to a temporary.
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    tempPath = (target.parent_path() / name).string();
    const int fd = mkstemp(tempPath.data());
    if (fd < 0) return fd;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private; the file gets what the user's mask gives a new one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

}  // namespace zt::replay
