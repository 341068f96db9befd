// Reading a replay file from disk, apart from the format so the Windows build's trace library
// needs no POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/replay/replay_file.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

bool readReplayFile(const std::string& path, ReplayFile& file, std::string& error) {
    // Opening without waiting, then asking what was opened: a pipe with no writer is refused, not
    // waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open replay file " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "replay file " + quote(path) + " is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kInputFileLimit) {
        ::close(fd);
        error = "replay file " + quote(path) + " is larger than 64 MiB, the limit";
        return false;
    }
    // Room for the whole file at once: growing by doubling would hold two copies at its peak.
    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int readErrno = errno;
            ::close(fd);
            error = "cannot read replay file " + quote(path) + ": " + std::strerror(readErrno);
            return false;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
        // A file that grows while it is read is held to the same limit.
        if (text.size() > kInputFileLimit) {
            ::close(fd);
            error = "replay file " + quote(path) + " is larger than 64 MiB, the limit";
            return false;
        }
    }
    ::close(fd);
    InputScriptError parseError;
    if (!parseReplayFile(text, file, parseError)) {
        error = inputLineMessage(path, parseError.line, parseError.message);
        return false;
    }
    return true;
}

}  // namespace zt::replay
