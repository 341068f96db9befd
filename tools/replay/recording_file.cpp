#include "tools/replay/recording_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/replay/run_library.h"
#include "tools/replay/temporary_file.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

// A temporary file beside target, open for writing; -1 with the reason when the folder refuses.
int openTemporary(const std::filesystem::path& target, std::string& tempPath, std::string& error) {
    const int fd = openTemporaryBeside(target, tempPath);
    if (fd < 0)
        error =
            "cannot write in " + quote(target.parent_path().string()) + ": " + std::strerror(errno);
    return fd;
}

// Writes text whole to a new temporary file beside target; its path, or false with the reason.
bool writeTemporary(const std::filesystem::path& target, const std::string& text, std::string& temp,
                    std::string& error) {
    const int fd = openTemporary(target, temp, error);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    const int writeErrno = errno;
    const bool whole = done == text.size() && ::fsync(fd) == 0;
    const int syncErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed) {
        const int cause = !whole ? (done < text.size() ? writeErrno : syncErrno) : errno;
        ::unlink(temp.c_str());
        error = "cannot write the recording to " + quote(target.string()) + ": " +
                std::strerror(cause != 0 ? cause : EIO);
        return false;
    }
    return true;
}

// Gives the finished temporary file the name `name`, never replacing a file of that name: a hard
// link where the file system has them, else a rename that refuses to replace, else the name
// reserved by creating it exclusively and then renamed over. 0, EEXIST when the name is taken, or
// the error.
int linkWithoutReplacing(const std::string& temp, const std::string& name) {
    if (::link(temp.c_str(), name.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) return EEXIST;
    const int reserved = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (reserved < 0) return errno;
    ::close(reserved);
    if (::rename(temp.c_str(), name.c_str()) == 0) return 0;
    const int cause = errno;
    ::unlink(name.c_str());
    return cause;
}

}  // namespace

bool canRecordTo(const std::filesystem::path& target, std::string& error) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = quote(target.string()) + " is not a regular file";
        return false;
    }
    std::string temp;
    const int fd = openTemporary(target, temp, error);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
}

bool writeNamed(const std::filesystem::path& target, const std::string& text, std::string& error) {
    std::string temp;
    if (!writeTemporary(target, text, temp, error)) return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temp.c_str());
        error =
            "cannot write the recording to " + quote(target.string()) + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

bool writeToLibrary(const std::filesystem::path& folder, std::time_t start, int32_t score,
                    const std::string& text, std::filesystem::path& path, std::string& error) {
    std::string temp;
    path = folder / runFileName(start, score);
    if (!writeTemporary(path, text, temp, error)) return false;
    int result = EEXIST;
    for (int clash = 1; clash < 1000 && result == EEXIST; ++clash) {
        path = folder / runFileName(start, score, clash);
        result = linkWithoutReplacing(temp, path.string());
    }
    if (result != 0) {
        ::unlink(temp.c_str());
        error =
            "cannot write the recording to " + quote(path.string()) + ": " + std::strerror(result);
        return false;
    }
    return true;
}

}  // namespace zt::replay
