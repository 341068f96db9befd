// zantoria-board --daily as a player runs it, on the virtual X display run_daily.sh starts: the
// day's seed from a real zantoria-server, the run played in the recorder's window with keys
// pressed by xdotool, the window closed, the run submitted and its rank printed as the board
// lists it. A server gone during play leaves the run on disk, said in one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/board/board_run.h"
#include "tests/server/server_process.h"

namespace zt::boardtest {
namespace {

namespace fs = std::filesystem;

std::string commandOutput(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[256];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    ::pclose(pipe);
    return out;
}

// The game's window, once it is shown; empty after 30 s without one.
std::string gameWindow() {
    for (int i = 0; i < 600; ++i) {
        const std::string found =
            commandOutput("xdotool search --name '^Zantoria$' 2>/dev/null | head -1");
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

// Keys held for a few seconds of play, as a player would.
void play(const std::string& window) {
    for (const char* key : {"space", "Left", "Up", "Right"}) {
        EXPECT_EQ(std::system(("xdotool keydown --window " + window + " " + key).c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(std::system(("xdotool keyup --window " + window + " " + key).c_str()), 0);
    }
}

// zantoria-board --daily started with the user's folders under home; its pid.
pid_t startDaily(const std::string& home, const std::string& url) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(ZT_BIN_DIR) != 0) ::_exit(126);
        if (!std::freopen((home + "/board.out").c_str(), "w", stdout) ||
            !std::freopen((home + "/board.err").c_str(), "w", stderr))
            ::_exit(126);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("ZT_SCALE", "1", 1);
        ::unsetenv("ZT_PLAYER_NAME");
        ::execl(ZT_BOARD_BINARY, ZT_BOARD_BINARY, "--daily", "--server", url.c_str(), "--name",
                "Daily Pilot", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The exit status, waited for at most a minute (then killed: -1).
int finish(pid_t pid) {
    for (int i = 0; i < 1200; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

void closeWindow(const std::string& window) {
    EXPECT_EQ(std::system(("'" + std::string(ZT_CLOSE_WINDOW) + "' " + window).c_str()), 0);
}

std::string madeFolder(const std::string& name) {
    const std::string folder = testsupport::scratchPath(name);
    fs::create_directories(folder);
    return folder;
}

// A server, and zantoria-board --daily against it with its window shown.
struct DailyPlay {
    explicit DailyPlay(const std::string& name)
        : home(madeFolder(name)),
          server(
              {"--listen", "127.0.0.1:0", "--database", home + "/board.sqlite", "--workers", "1"}) {
        fs::create_directories(home);
        url = "http://127.0.0.1:" + std::to_string(server.port());
        if (!server.running()) return;
        pid = startDaily(home, url);
        window = gameWindow();
    }

    std::string home;
    servertest::ServerProcess server;
    std::string url;
    pid_t pid = -1;
    std::string window;
};

TEST(BoardDaily, PlaysTheDaysSeedSubmitsItAndPrintsTheBoardsRank) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run by run_daily.sh on a virtual display";
    DailyPlay daily("daily");
    const std::string& home = daily.home;
    const std::string& url = daily.url;
    ASSERT_FALSE(daily.window.empty()) << readFile(home + "/board.err");
    play(daily.window);
    closeWindow(daily.window);
    ASSERT_EQ(finish(daily.pid), 0)
        << readFile(home + "/board.err") << readFile(home + "/board.out");

    // The day's start, the recorder's own line, and where the run settled.
    const std::string out = readFile(home + "/board.out");
    char dayText[11] = {};
    unsigned seed = 0;
    int hours = -1;
    int minutes = -1;
    ASSERT_EQ(std::sscanf(out.c_str(),
                          "zantoria: the daily challenge of %10[0-9-], seed %u, %d h %d min left",
                          dayText, &seed, &hours, &minutes),
              4)
        << out;
    EXPECT_TRUE(hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60) << out;
    const std::string day = dayText;
    const std::string kept = home + "/data/zantoria/replays/daily-" + day + ".zrp";
    EXPECT_NE(out.find("\nzantoria: run recorded in " + kept + "\n"), std::string::npos) << out;
    const size_t lastStart = out.rfind('\n', out.size() - 2) + 1;
    const std::string last = out.substr(lastStart);
    long long score = -1;
    long long rank = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "zantoria: score %lld, rank %lld on the daily board",
                          &score, &rank),
              2)
        << out;
    const size_t idStart = last.rfind("/runs/") + 6;
    const std::string id = last.substr(idStart, last.find(".zrp", idStart) - idStart);
    EXPECT_EQ(last, "zantoria: score " + std::to_string(score) + ", rank " + std::to_string(rank) +
                        " on the daily board of " + day + ": " + url + "/board (the run: " + url +
                        "/runs/" + id + ".zrp)\n");
    servertest::BoardClient board(daily.server.port());
    EXPECT_EQ(rank, listedRank(board, "/api/boards/daily?day=" + day, id));
    const servertest::Reply run = board.get("/api/runs/" + id);
    EXPECT_EQ(run.body.value("status", ""), "verified") << run.text;
    EXPECT_EQ(run.body.value("seed", int64_t{-1}), static_cast<int64_t>(seed));
    EXPECT_EQ(run.body.value("score", int64_t{-1}), score);
    EXPECT_EQ(run.body.value("name", ""), "Daily Pilot");
    // The run is kept as any recording is.
    EXPECT_EQ(readFile(kept).rfind("zantoria replay 2 seed " + std::to_string(seed) + " game ", 0),
              0u)
        << readFile(kept).substr(0, 80);
}

TEST(BoardDaily, AServerGoneDuringPlayLeavesTheRunOnDisk) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run by run_daily.sh on a virtual display";
    DailyPlay daily("gone");
    const std::string& home = daily.home;
    const std::string& url = daily.url;
    ASSERT_FALSE(daily.window.empty()) << readFile(home + "/board.err");
    daily.server.kill();
    play(daily.window);
    closeWindow(daily.window);
    EXPECT_EQ(finish(daily.pid), 1);
    const std::string err = readFile(home + "/board.err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string reach = "zantoria: cannot reach the board at " + url + " (";
    EXPECT_EQ(err.rfind(reach, 0), 0u) << err;
    const std::string stays = "; the run stays in '";
    const size_t path = err.find(stays);
    ASSERT_NE(path, std::string::npos) << err;
    EXPECT_EQ(err.substr(err.size() - 2), "'\n") << err;
    const std::string kept = err.substr(path + stays.size(), err.size() - 2 - path - stays.size());
    EXPECT_NE(readFile(kept).find("\nframes "), std::string::npos) << kept;
}

}  // namespace
}  // namespace zt::boardtest
