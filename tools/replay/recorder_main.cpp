// zantoria-recorder: the game as zantoria plays it (its WinMain on the real host, in the folder of
// the atlas), with its input recorded or played back.
//
//   zantoria-recorder --record [FILE] [--seed S]
//                                       play, and write the run to FILE (or a dated file under
//                                       $XDG_DATA_HOME/zantoria/replays/) when the window closes
//                                       or on SIGTERM/SIGINT/SIGHUP, or when the display
//                                       goes away (which still ends it, with status 1);
//                                       --seed: the run starts from S (a daily challenge's)
//                                       instead of the calendar time
//   zantoria-recorder --watch FILE.zrp  show a recorded run at the game's pace; the keys do nothing
//
// The file is written whole to a temporary file beside it and then renamed over it, so an
// interrupted write leaves the old file or the new one, never a part. A folder that cannot be
// written is said once before the window opens, and the game is played all the same. Status 2
// for bad arguments or a bad replay file, 1 when the recording could not be written.

#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "game/seed_source.h"
#include "platform/host/host.h"
#include "platform/host/sdl_host.h"
#include "tools/replay/kept_seed.h"
#include "tools/replay/playback_host.h"
#include "tools/replay/recording_host.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/temporary_file.h"
#include "tools/replay/user_folders.h"
#include "tools/replay/user_text.h"
#include "tools/replay/wrapping_host.h"

namespace zt::replay {
namespace {

constexpr int kBadInput = 2;
constexpr int kFailed = 1;
constexpr char kUsage[] = "usage: zantoria-recorder --record [FILE] [--seed S] | --watch FILE.zrp";

volatile std::sig_atomic_t closeRequested = 0;

void onSignal(int) {
    closeRequested = 1;
}

// SIGTERM and SIGINT close the window as its close box does, so the run ends between frames and
// its recording is whole. Installed before the host starts, which then keeps its hands off them.
void closeOnSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal ends the run as SIGTERM does, its recording kept.
    sigaction(SIGHUP, &action, nullptr);
}

int say(int status, const std::string& message) {
    std::fprintf(stderr, "zantoria-recorder: %s\n", message.c_str());
    return status;
}

HINSTANCE__ processInstance;

int runProgram(host::Host& h) {
    host::setCurrent(&h);
    char commandLine[] = "";
    const int result = WinMain(&processInstance, nullptr, commandLine, SW_SHOWDEFAULT);
    host::setCurrent(nullptr);
    return result;
}

// A file named by the local date and time; a second run in the same second gets "-2" and on.
std::filesystem::path datedFile(const std::filesystem::path& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::filesystem::path path = folder / (std::string(stamp) + ".zrp");
    std::error_code ignored;
    for (int n = 2; std::filesystem::exists(path, ignored) && n < 1000; ++n)
        path = folder / (std::string(stamp) + "-" + std::to_string(n) + ".zrp");
    return path;
}

// A temporary file beside target, open for writing; -1 with the reason when the folder refuses.
int openTemporary(const std::filesystem::path& target, std::string& tempPath, std::string& error) {
    const int fd = openTemporaryBeside(target, tempPath);
    if (fd < 0)
        error =
            "cannot write in " + quote(target.parent_path().string()) + ": " + std::strerror(errno);
    return fd;
}

// Whether a recording can be written to target: its folder takes a new file, and target is not
// something other than a regular file. The probe leaves nothing behind.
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

bool writeWhole(const std::filesystem::path& target, const std::string& text, std::string& error) {
    std::string temp;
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
    if (!whole || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int cause = !whole ? (done < text.size() ? writeErrno : syncErrno) : errno;
        ::unlink(temp.c_str());
        error = "cannot write the recording to " + quote(target.string()) + ": " +
                std::strerror(cause != 0 ? cause : EIO);
        return false;
    }
    return true;
}

int record(std::optional<std::string> file, std::optional<uint32_t> seed) {
    std::filesystem::path target;
    std::string error;
    bool recording = true;
    if (file) {
        std::error_code unresolved;
        if (!file->empty()) target = std::filesystem::absolute(*file, unresolved);
        if (file->empty() || unresolved) {
            recording = false;
            error = file->empty() ? "an empty file name to record to"
                                  : "cannot resolve " + quote(*file) + ": " + unresolved.message();
        }
    } else if (const auto folder = replaysFolder()) {
        std::error_code made;
        std::filesystem::create_directories(*folder, made);
        target = datedFile(*folder);
    } else {
        recording = false;
        error = "no folder to record in: neither XDG_DATA_HOME nor HOME is an absolute path";
    }
    if (recording && !canRecordTo(target, error)) recording = false;
    if (!recording) {
        // Said once, now, so the player knows before playing; the game is played all the same.
        say(0, error + "; this run is not recorded");
        installKeptSeedSource(seed);
        host::SdlHost sdl;
        ClosableHost closable(sdl);
        closable.setCloseFlag(&closeRequested);
        return runProgram(closable);
    }

    int result = 0;
    std::string text;
    {
        host::SdlHost sdl;
        RecordingHost recorder(sdl);
        recorder.setCloseFlag(&closeRequested);
        sdl.endPauseOn(&closeRequested);
        installKeptSeedSource(seed);
        // A display that goes away ends the process inside the host, in the middle of whatever
        // the program was doing: what was played so far is written first, from this thread.
        sdl.whenDisplayLost([&] {
            recorder.endCutShortFrame();
            const std::string played =
                replayFileText(keptSeed().value_or(calendarSeconds()), recorder.runs(),
                               recorder.frames(), recorder.checks(), recorder.rateCounts());
            std::string why;
            if (writeWhole(target, played, why))
                std::printf("zantoria: run recorded in %s\n", escaped(target.string()).c_str());
            else
                say(kFailed, why);
            std::fflush(stdout);
        });
        result = runProgram(recorder);
        text = replayFileText(keptSeed().value_or(calendarSeconds()), recorder.runs(),
                              recorder.frames(), recorder.checks(), recorder.rateCounts());
    }
    if (!writeWhole(target, text, error)) return say(kFailed, error);
    std::printf("zantoria: run recorded in %s\n", escaped(target.string()).c_str());
    return result;
}

uint32_t watchedSeed = 0;

int watch(const std::string& path) {
    ReplayFile file;
    std::string error;
    if (!readReplayFile(path, file, error)) return say(kBadInput, error);
    if (!isThisGameVersion(file)) say(0, "warning: " + otherGameVersionWarning(path, file));
    watchedSeed = file.seed;
    setSeedSource([] { return watchedSeed; });
    host::SdlHost sdl;
    PlaybackHost playback(sdl, file.script);
    playback.setCloseFlag(&closeRequested);
    sdl.endPauseOn(&closeRequested);
    // The run ends where its recording did.
    playback.setLastFrame(file.frames);
    if (file.frames == 0) return 0;
    return runProgram(playback);
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--record") {
        std::optional<std::string> file;
        std::optional<uint32_t> seed;
        size_t at = 1;
        if (at < args.size() && args[at] != "--seed") file = std::string(args[at++]);
        if (at + 1 < args.size() && args[at] == "--seed") {
            uint64_t value = 0;
            if (parseDecimal(args[at + 1], std::numeric_limits<uint32_t>::max(), value) !=
                DecimalResult::Ok)
                return say(kBadInput, "--seed must be a whole number from 0 to 4294967295, not " +
                                          quote(args[at + 1]));
            seed = static_cast<uint32_t>(value);
            at += 2;
        }
        if (at == args.size()) {
            closeOnSignals();
            return record(file, seed);
        }
    }
    if (args.size() == 2 && args[0] == "--watch") {
        closeOnSignals();
        return watch(std::string(args[1]));
    }
    return say(kBadInput, kUsage);
}

}  // namespace
}  // namespace zt::replay

int main(int argc, char** argv) {
    try {
        return zt::replay::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zantoria-recorder: %s\n", zt::replay::escaped(e.what()).c_str());
        return 1;
    }
}
