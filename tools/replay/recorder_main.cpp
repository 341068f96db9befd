// zantoria-recorder: what the zantoria launcher starts. The game as zantoria plays it (its WinMain
// on the real host, in the folder of the atlas), with its input recorded or played back, and the
// run library.
//
//   zantoria-recorder --record [FILE] [--seed S]
//                                      play, and keep the run: in FILE, or in a new file of the run
//                                      library named by the run's date and score; written when the
//                                      window closes, on SIGTERM/SIGINT/SIGHUP, or when the display
//                                      goes away (which still ends it, with status 1); --seed: the
//                                      run starts from S (a daily challenge's) instead of the
//                                      calendar time
//   zantoria-recorder --play           play, unrecorded
//   zantoria-recorder --watch FILE.zrp|best|last
//                                      show a recorded run at the game's pace, the keys doing
//                                      nothing; its last frame stays until the window is closed
//   zantoria-recorder --runs           list the run library
//
// A run is written whole to a temporary file beside its target first, so an interrupted write
// leaves no part of a file. FILE is then renamed over (the user named it); a library file is
// linked to its name without replacing anything, so two recorders never lose a run. A folder that
// cannot be written is said once before the window opens, and the game is played all the same.
// Status 2 for bad arguments or a bad replay file, 1 when the recording could not be written.

#include <fcntl.h>
#include <spawn.h>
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
#include <vector>

#include "app/program_state.h"
#include "game/seed_source.h"
#include "platform/host/host.h"
#include "platform/host/sdl_host.h"
#include "tools/replay/display_notice.h"
#include "tools/replay/kept_seed.h"
#include "tools/replay/playback_host.h"
#include "tools/replay/recording_host.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/run_library.h"
#include "tools/replay/recording_file.h"
#include "tools/replay/temporary_file.h"
#include "tools/replay/user_folders.h"
#include "tools/replay/user_text.h"
#include "tools/replay/wrapping_host.h"

namespace zt::replay {
namespace {

constexpr int kBadInput = 2;
constexpr int kFailed = 1;
constexpr char kUsage[] =
    "usage: zantoria-recorder --record [FILE] [--seed S] | --play | --watch FILE.zrp|best|last | "
    "--runs";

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
    std::fprintf(stderr, "zantoria: %s\n", message.c_str());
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

// The game on the real host, unrecorded; a signal still ends it.
int play() {
    host::SdlHost sdl;
    DisplayNotice shown(sdl);
    ClosableHost closable(shown);
    closable.setCloseFlag(&closeRequested);
    sdl.endPauseOn(&closeRequested);
    return runProgram(closable);
}

// Says the end of a run on the desktop where a session bus can carry the notification, through
// notify-send; where it is missing, nothing is said there. Never waited on.
void notifyDesktop(const std::string& summary, const std::string& body) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || bus[0] == '\0') return;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    std::string app = "--app-name=Zantoria";
    std::string icon = "--icon=zantoria";
    std::string title = summary;
    std::string text = body;
    char* argv[] = {const_cast<char*>("notify-send"),
                    app.data(),
                    icon.data(),
                    title.data(),
                    text.data(),
                    nullptr};
    pid_t child = 0;
    posix_spawnp(&child, "notify-send", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
}

// After a recorded run: its score against the library's best, and where it was kept, on standard
// output and as a desktop notification.
void sayRunEnd(const std::filesystem::path& kept, int32_t score) {
    std::optional<int32_t> best;
    bool thisIsBest = false;
    if (const auto folder = replaysFolder()) {
        const std::vector<LibraryRun> runs = readRunLibrary(*folder);
        if (const LibraryRun* top = bestRun(runs)) {
            best = top->outcome.score;
            thisIsBest = top->path == kept;
        }
    }
    if (!best || score > *best) thisIsBest = true;
    const std::string scoreText = "score " + std::to_string(score);
    const std::string standing =
        thisIsBest ? std::string("the best so far") : "best " + std::to_string(*best);
    std::printf("zantoria: %s (%s)\n", scoreText.c_str(), standing.c_str());
    std::printf("zantoria: run recorded in %s\n", escaped(kept.string()).c_str());
    std::fflush(stdout);
    notifyDesktop("Zantoria: " + scoreText + " (" + standing + ")",
                  "Run kept in " + escaped(kept.string()));
}

// A finished run: into the library under its name of date and score, or into the file named;
// target is then where it went.
bool keepRun(const std::optional<std::filesystem::path>& library, std::time_t start, int32_t score,
             const std::string& text, std::filesystem::path& target, std::string& error) {
    return library ? writeToLibrary(*library, start, score, text, target, error)
                   : writeNamed(target, text, error);
}

int record(std::optional<std::string> file, std::optional<uint32_t> seed) {
    std::filesystem::path target;
    std::optional<std::filesystem::path> library;
    std::string error;
    bool recording = true;
    const std::time_t start = std::time(nullptr);
    if (file) {
        std::error_code unresolved;
        if (!file->empty()) target = std::filesystem::absolute(*file, unresolved);
        if (file->empty() || unresolved) {
            recording = false;
            error = file->empty() ? "an empty file name to record to"
                                  : "cannot resolve " + quote(*file) + ": " + unresolved.message();
        }
        // A link could send the run anywhere its maker chose.
        struct stat info {};
        if (recording && ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return say(kBadInput,
                       quote(target.string()) + " is a symbolic link; give the file itself");
    } else if ((library = replaysFolder())) {
        std::error_code made;
        std::filesystem::create_directories(*library, made);
        target = *library / runFileName(start, 0);
    } else {
        recording = false;
        error = "no folder to record in: neither XDG_DATA_HOME nor HOME is an absolute path";
    }
    if (recording && !canRecordTo(target, error)) recording = false;
    if (!recording) {
        // Said once, now, so the player knows before playing; the game is played all the same.
        say(0, error + "; this run is not recorded");
        installKeptSeedSource(seed);
        return play();
    }

    int result = 0;
    std::string text;
    uint64_t frames = 0;
    {
        host::SdlHost sdl;
        DisplayNotice shown(sdl);
        RecordingHost recorder(shown);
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
            if (library && recorder.frames() == 0) return;
            if (keepRun(library, start, shownScore(world), played, target, why))
                std::printf("zantoria: run recorded in %s\n", escaped(target.string()).c_str());
            else
                say(kFailed, why);
            std::fflush(stdout);
        });
        result = runProgram(recorder);
        frames = recorder.frames();
        text = replayFileText(keptSeed().value_or(calendarSeconds()), recorder.runs(),
                              recorder.frames(), recorder.checks(), recorder.rateCounts());
    }
    // A game that never showed a frame (no display) is no run to keep in the library.
    if (library && frames == 0) return result;
    // The world the program has left: what its last frame showed.
    const int32_t score = shownScore(world);
    if (!keepRun(library, start, score, text, target, error)) return say(kFailed, error);
    sayRunEnd(target, score);
    return result;
}

// The library's runs, or the one a watch names by "best" or "last": false with a message when
// there is none.
bool libraryRun(std::string_view which, std::filesystem::path& path, std::string& error) {
    const auto folder = replaysFolder();
    if (!folder) {
        error = "no run library: neither XDG_DATA_HOME nor HOME is an absolute path";
        return false;
    }
    const std::vector<LibraryRun> runs = readRunLibrary(*folder);
    const LibraryRun* run = which == "best" ? bestRun(runs) : lastRun(runs);
    if (run == nullptr) {
        error = "no recorded run to watch in " + quote(folder->string());
        return false;
    }
    path = run->path;
    return true;
}

uint32_t watchedSeed = 0;

int watch(const std::string& which) {
    std::filesystem::path path = which;
    std::string error;
    if ((which == "best" || which == "last") && !libraryRun(which, path, error))
        return say(kFailed, error);
    ReplayFile file;
    if (!readReplayFile(path.string(), file, error)) return say(kBadInput, error);
    if (!isThisGameVersion(file))
        say(0, "warning: " + otherGameVersionWarning(path.string(), file));
    if (file.frames == 0) return 0;
    const RunOutcome outcome = simulateRun(file);
    std::printf(
        "zantoria: watching %s: score %d, %s; its last frame stays until the window is "
        "closed\n",
        escaped(path.filename().string()).c_str(), outcome.score, runEnding(outcome).c_str());
    std::fflush(stdout);
    watchedSeed = file.seed;
    setSeedSource([] { return watchedSeed; });
    host::SdlHost sdl;
    DisplayNotice shown(sdl);
    PlaybackHost playback(shown, file.script);
    playback.setCloseFlag(&closeRequested);
    playback.setHeldFrame(file.frames);
    sdl.endPauseOn(&closeRequested);
    return runProgram(playback);
}

int listRuns() {
    const auto folder = replaysFolder();
    if (!folder)
        return say(kFailed, "no run library: neither XDG_DATA_HOME nor HOME is an absolute path");
    const std::string listing = runListing(*folder, readRunLibrary(*folder));
    std::fputs(listing.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const std::string_view mode = args.empty() ? std::string_view() : args[0];
    if (mode == "--record") {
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
    if (mode == "--watch" && args.size() == 2) {
        closeOnSignals();
        return watch(std::string(args[1]));
    }
    if (mode == "--play" && args.size() == 1) {
        closeOnSignals();
        return play();
    }
    if (mode == "--runs" && args.size() == 1) return listRuns();
    return say(kBadInput, kUsage);
}

}  // namespace
}  // namespace zt::replay

int main(int argc, char** argv) {
    try {
        return zt::replay::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zantoria: %s\n", zt::replay::escaped(e.what()).c_str());
        return 1;
    }
}
