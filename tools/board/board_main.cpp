// zantoria-board: the game's side of a scoreboard server (what `zantoria --daily` and
// `zantoria --submit` start).
//
//   zantoria-board --daily [--server URL] [--name NAME]
//       asks the server for the day's seed and start token, plays the day's run from that seed in
//       the recorder beside this program (the window as `zantoria --record` shows it), keeps it in
//       $XDG_DATA_HOME/zantoria/replays/ as any recording, then submits it and prints its rank
//   zantoria-board --submit FILE.zrp [--server URL] [--name NAME]
//       sends a recorded run to the open board and prints its rank
//
// The HTTP client lives here, apart from the recorder: the process that runs the program never
// talks to the network. Status 0 with the run verified (or still waiting to be), 1 when the
// server cannot be reached, refuses or the run could not be played or kept (the run stays on
// disk), 2 for bad arguments or a file that is no recorded run.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/board/board_client.h"
#include "tools/board/player.h"
#include "tools/replay/input_script.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/user_folders.h"
#include "tools/replay/user_text.h"

namespace zt::board {
namespace {

using replay::escaped;
using replay::quote;

constexpr int kFailed = 1;
constexpr int kBadInput = 2;
constexpr char kUsage[] =
    "usage: zantoria --daily [--server URL] [--name NAME] | --submit FILE.zrp [--server URL] "
    "[--name NAME]";
// How long a submitted run is waited for: a run at the board's length bound verifies in well
// under a second; the rest is room for a queue.
constexpr double kSettleSeconds = 60;

int say(int status, const std::string& message) {
    std::fprintf(stderr, "zantoria: %s\n", message.c_str());
    return status;
}

struct Options {
    bool daily = false;
    std::optional<std::string> submitPath;
    std::string server = kDefaultServer;
    std::optional<std::string> name;
};

bool parseOptions(const std::vector<std::string_view>& args, Options& options, std::string& error) {
    error = kUsage;
    bool serverGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--daily" && !options.daily && !options.submitPath) {
            options.daily = true;
        } else if (arg == "--submit" && hasValue && !options.daily && !options.submitPath) {
            options.submitPath = std::string(args[++i]);
        } else if (arg == "--server" && hasValue && !serverGiven) {
            serverGiven = true;
            if (!parseServerUrl(args[++i], options.server, error)) return false;
        } else if (arg == "--name" && hasValue && !options.name) {
            options.name = std::string(args[++i]);
        } else {
            error = kUsage;
            return false;
        }
    }
    error = kUsage;
    return options.daily || options.submitPath;
}

struct Player {
    std::string key;
    std::string name;
};

bool player(const Options& options, Player& who, std::string& error) {
    const auto folder = replay::configFolder();
    if (!folder) {
        error =
            "no folder for the player key: neither XDG_CONFIG_HOME nor HOME is an absolute path";
        return false;
    }
    return playerKey(*folder, who.key, error) && playerName(*folder, options.name, who.name, error);
}

// "3 h 05 min" of seconds.
std::string timeLeft(int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
    return text;
}

// Where a submitted run settled, said in one line on standard output.
int report(const BoardClient& board, const RunState& run, const std::string& file) {
    const std::string page = board.root() + "/board";
    const std::string runFile =
        board.root() + (run.file.empty() ? "/runs/" + run.id + ".zrp" : run.file);
    if (run.status == "refused") {
        std::string why = "the board refused the run: " + escaped(run.reason);
        if (run.checkFrame != 0) why += " (check frame " + std::to_string(run.checkFrame) + ")";
        return say(kFailed, why + "; it stays in " + quote(file));
    }
    if (run.status != "verified") {
        std::printf(
            "zantoria: the run is sent and not verified yet; it will show on %s (the run: "
            "%s)\n",
            page.c_str(), runFile.c_str());
        return 0;
    }
    std::string where;
    if (run.board == "daily" && run.rank)
        where = "rank " + std::to_string(*run.rank) + " on the daily board of " + run.day;
    else if (run.board == "daily")
        where = "unranked on the daily board of " + run.day + " (not the day's first attempt)";
    else if (run.rank)
        where = "rank " + std::to_string(*run.rank) + " on the open board";
    else
        where = "on the open board";
    std::printf("zantoria: score %lld, %s: %s (the run: %s)\n", static_cast<long long>(run.score),
                where.c_str(), page.c_str(), runFile.c_str());
    return 0;
}

// Sends the file's run and waits for its verdict.
int submit(BoardClient& board, const Player& who, const std::string& path,
           const std::optional<std::string>& token) {
    replay::ReplayFile parsed;
    std::string error;
    if (!replay::readReplayFile(path, parsed, error)) return say(kBadInput, error);
    std::string text;
    if (!replay::readInputFile(path, replay::kInputFileLimit, text, error))
        return say(kBadInput, error);
    std::string id;
    Failure failure;
    RunState run;
    if (!board.submitRun(text, who.key, who.name, token, id, failure) ||
        !board.settledRun(id, kSettleSeconds, run, failure))
        return say(kFailed, failure.message + "; the run stays in " + quote(path));
    return report(board, run, path);
}

// A new file for the day's run in the replays folder, reserved now (made empty, never one that
// is there already); the recorder then writes the run over it.
bool reserveDailyFile(const std::string& day, std::filesystem::path& path, std::string& error) {
    const auto folder = replay::replaysFolder();
    if (!folder) {
        error = "no folder to record in: neither XDG_DATA_HOME nor HOME is an absolute path";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(*folder, made);
    for (int n = 1; n < 1000; ++n) {
        path = *folder / ("daily-" + day + (n > 1 ? "-" + std::to_string(n) : "") + ".zrp");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) {
            error = "cannot record in " + quote(folder->string()) + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "a thousand daily runs of " + day + " are in " + quote(folder->string()) + " already";
    return false;
}

pid_t recorderPid = 0;

void forwardSignal(int signal) {
    if (recorderPid > 0) ::kill(recorderPid, signal);
}

// The recorder beside this program plays the run from the seed into the file; its status.
int playRecorded(const std::filesystem::path& file, uint32_t seed) {
    std::error_code ignored;
    const std::filesystem::path recorder =
        std::filesystem::canonical("/proc/self/exe", ignored).parent_path() / "zantoria-recorder";
    const std::string seedText = std::to_string(seed);
    const std::string fileText = file.string();
    // SIGINT from the terminal reaches the recorder itself; SIGTERM is handed on. Either ends the
    // run as the window's close box does, and the run is then kept and submitted.
    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    recorderPid = ::fork();
    if (recorderPid < 0)
        return say(kFailed, std::string("cannot start the game: ") + std::strerror(errno));
    if (recorderPid == 0) {
        ::execl(recorder.c_str(), recorder.c_str(), "--record", fileText.c_str(), "--seed",
                seedText.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "zantoria: cannot start %s: %s\n", quote(recorder.string()).c_str(),
                     std::strerror(errno));
        ::_exit(127);
    }
    struct sigaction oldTerm {};
    struct sigaction oldInt {};
    ::sigaction(SIGTERM, &forward, &oldTerm);
    ::sigaction(SIGINT, &ignore, &oldInt);
    int status = 0;
    while (::waitpid(recorderPid, &status, 0) < 0 && errno == EINTR) {
    }
    recorderPid = 0;
    // Once the run is kept, a signal ends the wait for the board as it would any command.
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

int daily(const Options& options, const Player& who) {
    BoardClient board(options.server);
    DailyStart start;
    Failure failure;
    if (!board.startDaily(who.key, start, failure)) return say(kFailed, failure.message);
    std::filesystem::path file;
    std::string error;
    if (!reserveDailyFile(start.day, file, error))
        return say(kFailed, error + "; the daily run is not played");
    std::string line =
        "zantoria: the daily challenge of " + start.day + ", seed " + std::to_string(start.seed);
    if (start.secondsLeft >= 0) line += ", " + timeLeft(start.secondsLeft) + " left";
    if (!start.ranked) line += "; today's ranked attempt is taken, so this run is unranked";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const int played = playRecorded(file, start.seed);
    struct stat info {};
    const bool kept = ::stat(file.c_str(), &info) == 0 && info.st_size > 0;
    if (!kept) {
        ::unlink(file.c_str());
        return say(kFailed, "the run was not recorded, so nothing is submitted");
    }
    if (played != 0)
        return say(kFailed, "the game ended with status " + std::to_string(played) +
                                "; the run is kept in " + quote(file.string()) +
                                " and not submitted");
    return submit(board, who, file.string(), start.token);
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    if (!parseOptions(args, options, error)) return say(kBadInput, error);
    Player who;
    if (!player(options, who, error)) return say(kFailed, error);
    if (options.daily) return daily(options, who);
    BoardClient board(options.server);
    return submit(board, who, *options.submitPath, std::nullopt);
}

}  // namespace
}  // namespace zt::board

int main(int argc, char** argv) {
    try {
        return zt::board::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zantoria: %s\n", zt::replay::escaped(e.what()).c_str());
        return 1;
    }
}
