/*
 * Finds or makes the player's key and display name, each kept as the first line of a small file in
 * one config folder. playerKey makes the folder, then reads an existing key or draws one and
 * creates its file exclusively. playerName picks a name from its sources and replaces the kept one
 * through a temporary file. Both return false with a one-line error, and the file helpers below
 * leave the wording of it to them through errno.
 */
#include "tools/board/player.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <thread>

#include "tools/replay/user_text.h"

namespace zt::board {

namespace {

using replay::quote;

// Uppercase digits are refused as well as a wrong length, so a key has just one accepted spelling.
bool isKey(std::string_view text) {
    if (text.size() != kPlayerKeyDigits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The folder, made for the user alone where it is missing.
bool makeFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // is_directory writes to `made` again, so a clear code here means the path exists but is
    // something other than a folder.
    if (made || !std::filesystem::is_directory(folder, made)) {
        error = "cannot make the folder " + quote(folder.string()) + ": " +
                (made ? made.message() : std::string("not a folder"));
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    return true;
}

// A small file read whole; false with errno set when it cannot be.
bool readSmall(const std::filesystem::path& path, std::string& text) {
    // With O_NOFOLLOW a symbolic link in the file's place fails to open. playerKey reports that as
    // an error, while playerName takes it as no name kept.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    text.clear();
    char chunk[256];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // The size is tested before the append, so text can pass 4096 by one chunk at most: 17
        // full chunks give 4352 bytes, and the next read ends the loop.
        if (got <= 0 || text.size() > 4096) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

std::string firstLine(const std::string& text) {
    // Without a line break find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so each round goes on from `done`.
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return ::fsync(fd) == 0;
}

std::string loginName() {
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    for (const char* variable : {"LOGNAME", "USER"})
        if (const char* value = std::getenv(variable); value != nullptr) return value;
    return "";
}

}  // namespace

bool playerKey(const std::filesystem::path& folder, std::string& key, std::string& error) {
    if (!makeFolder(folder, error)) return false;
    const std::filesystem::path path = folder / "player";
    const auto readKey = [&]() {
        std::string text;
        if (!readSmall(path, text)) {
            error =
                "cannot read the player key " + quote(path.string()) + ": " + std::strerror(errno);
            return false;
        }
        // The key is assigned before it is checked, so after a false return it may hold the
        // rejected text.
        key = firstLine(text);
        if (!isKey(key)) {
            error = "the player key " + quote(path.string()) +
                    " is not 64 hexadecimal digits; move it away to make a new one";
            return false;
        }
        return true;
    };
    // Any file already there is only read, even when its content is no key.
    if (::access(path.c_str(), F_OK) == 0) return readKey();

    unsigned char bits[kPlayerKeyDigits / 2];
    size_t got = 0;
    // getrandom can be interrupted or return fewer bytes than asked, so the loop runs until all 32
    // are filled.
    while (got < sizeof bits) {
        const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot draw a player key: ") + std::strerror(errno);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string made;
    // High half first: a byte of 0xA7 becomes "a7", and 32 bytes give the 64 digits isKey wants.
    for (unsigned char byte : bits) {
        made += digits[byte >> 4];
        made += digits[byte & 0xF];
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Another start made it in the meantime: its key is the one, once it is written.
        for (int tries = 0; tries < 20; ++tries) {
            // The other process may have created the file but not filled it, which readKey reports
            // as no key. Twenty tries 50 ms apart allow about a second, and error keeps the last
            // try's message.
            if (readKey()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    if (fd < 0) {
        error = "cannot write the player key " + quote(path.string()) + ": " + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(fd, made + "\n");
    // Saved now because close and unlink may change errno before the message is built.
    const int writeErrno = errno;
    ::close(fd);
    // A partly written file left here would be found by the next start and rejected as no key.
    if (!written) {
        ::unlink(path.c_str());
        error = "cannot write the player key " + quote(path.string()) + ": " +
                std::strerror(writeErrno);
        return false;
    }
    key = made;
    return true;
}

bool playerName(const std::filesystem::path& folder, const std::optional<std::string>& given,
                std::string& name, std::string& error) {
    const std::filesystem::path path = folder / "name";
    std::string kept;
    const bool hasKept = readSmall(path, kept) && !firstLine(kept).empty();
    // A kept name comes before ZT_PLAYER_NAME and the login name; only `given` overrides it.
    if (!given && hasKept) {
        name = firstLine(kept);
        return true;
    }
    if (given) {
        name = *given;
    } else if (const char* chosen = std::getenv("ZT_PLAYER_NAME"); chosen != nullptr && *chosen) {
        name = chosen;
    } else {
        name = loginName();
    }
    // A name on one line only: what follows a line break is no part of it.
    name = firstLine(name);
    // No name at all is still a success, and an unchanged name leaves the folder untouched.
    if (name.empty() || (hasKept && firstLine(kept) == name)) return true;
    if (!makeFolder(folder, error)) return false;
    // The temporary file lies in the same folder so that rename can replace the old name in one
    // step. mkostemp fills in the X's in place, so temp then holds the real path.
    std::string temp = (folder / ".name.XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot keep the player name in " + quote(folder.string()) + ": " +
                std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    const bool written = writeAll(fd, name + "\n");
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temp.c_str());
        error =
            "cannot keep the player name in " + quote(path.string()) + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

}  // namespace zt::board
