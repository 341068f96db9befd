#include "tools/replay/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace zt::replay {

namespace {

constexpr char kUniqueEnding[] = ".XXXXXX";

// The longest file name the folder takes; NAME_MAX where it does not say.
size_t nameMaxOf(const std::filesystem::path& folder) {
    const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : NAME_MAX;
}

// The file removed by a signal: a fixed buffer, since the handler may not allocate, and a
// lock-free flag, since the signal may reach any of the process's threads.
char keptPath[PATH_MAX];
std::atomic<bool> keeping{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void removeAndEnd(int signal) {
    // The handler was reset to the default on entry: raising again ends the process as the signal
    // does, at once or as soon as the handler returns.
    if (keeping.load(std::memory_order_acquire)) ::unlink(keptPath);
    std::raise(signal);
}

void installRemovalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

std::string temporaryNameFor(const std::string& fileName, size_t nameMax) {
    const size_t extra = 1 + sizeof kUniqueEnding - 1;
    size_t kept = fileName.size();
    if (kept + extra > nameMax) {
        kept = nameMax > extra ? nameMax - extra : 0;
        // Back to the start of a character: a name cut inside one shows as garbage.
        while (kept > 0 && (static_cast<unsigned char>(fileName[kept]) & 0xC0) == 0x80) --kept;
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely on a literal added to a temporary.
    std::string name = ".";
    name.append(fileName, 0, kept);
    name += kUniqueEnding;
    return name;
}

int openTemporaryBeside(const std::filesystem::path& target, std::string& tempPath) {
    const std::filesystem::path folder = target.parent_path();
    const size_t nameMax = nameMaxOf(folder);
    const std::string fileName = target.filename().string();
    if (fileName.size() > nameMax) {
        errno = ENAMETOOLONG;
        return -1;
    }
    tempPath = (folder / temporaryNameFor(fileName, nameMax)).string();
    const int fd = mkstemp(tempPath.data());
    if (fd < 0) return fd;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private; the file gets what the user's mask gives a new one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

void removeOnSignals(const std::string& path) {
    keeping.store(false, std::memory_order_release);
    if (path.size() >= sizeof keptPath) return;
    std::memcpy(keptPath, path.c_str(), path.size() + 1);
    installRemovalHandlers();
    keeping.store(true, std::memory_order_release);
}

void forgetOnSignals() {
    keeping.store(false, std::memory_order_release);
}

}  // namespace zt::replay
