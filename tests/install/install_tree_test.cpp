// The tree `cmake --install` lays out, installed into a scratch DESTDIR: its files and modes, the
// desktop files as their validators see them, the launcher starting the game in its data folder,
// and the installed replay tool drawing the textured ship from another folder.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kAppId = "example.zantoria.Zantoria";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Any text as one word of the shell.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string quoted(const fs::path& path) {
    return shellWord(path.string());
}

struct CommandRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs a shell command line, its output caught in a file under `scratch`.
CommandRun run(const std::string& command, const fs::path& scratch) {
    const fs::path out = scratch / "command-output.txt";
    const int raw = std::system((command + " >" + quoted(out) + " 2>&1").c_str());
    CommandRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out)};
    fs::remove(out);
    return result;
}

// One scratch folder for the suite with the tree installed under dest/, and a folder elsewhere to
// start the programs from.
class InstalledTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = testsupport::scratchPath("installed");
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "elsewhere");
        installRun_ = run("DESTDIR=" + quoted(scratch_ / "dest") + " " + ZT_CMAKE + " --install " +
                              quoted(ZT_BUILD_DIR) + " --prefix /usr/local",
                          scratch_);
    }
    static void TearDownTestSuite() { fs::remove_all(scratch_); }

    void SetUp() override { ASSERT_EQ(installRun_.status, 0) << installRun_.output; }

    static fs::path prefix() { return scratch_ / "dest/usr/local"; }
    static fs::path elsewhere() { return scratch_ / "elsewhere"; }
    static fs::path atlas() { return prefix() / "share/zantoria/tex1.dds"; }

    static fs::path scratch_;
    static CommandRun installRun_;
};

fs::path InstalledTree::scratch_;
CommandRun InstalledTree::installRun_;

// Moves the installed atlas aside for the life of the object.
class AtlasAside {
  public:
    explicit AtlasAside(fs::path atlas) : atlas_(std::move(atlas)) {
        fs::rename(atlas_, atlas_.string() + ".aside");
    }
    ~AtlasAside() { fs::rename(atlas_.string() + ".aside", atlas_); }
    AtlasAside(const AtlasAside&) = delete;
    AtlasAside& operator=(const AtlasAside&) = delete;

  private:
    fs::path atlas_;
};

TEST_F(InstalledTree, HoldsTheGameItsToolDataAndDesktopFilesAndNothingElse) {
    std::map<std::string, unsigned> expected{
        {"games/zantoria", 0755},
        {"bin/zantoria-replay", 0755},
        {"libexec/zantoria/zantoria", 0755},
        {"libexec/zantoria/zantoria-recorder", 0755},
        {"share/zantoria/tex1.dds", 0644},
        {"share/applications/" + kAppId + ".desktop", 0644},
        {"share/metainfo/" + kAppId + ".metainfo.xml", 0644},
        {"share/man/man6/zantoria.6.gz", 0644},
        {"share/man/man1/zantoria-replay.1.gz", 0644},
        {"share/doc/zantoria/copyright", 0644},
        {"share/doc/zantoria/changelog.gz", 0644},
        {"share/doc/zantoria/examples/sample_input.txt", 0644},
    };
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        expected["share/icons/hicolor/" + side + "x" + side + "/apps/zantoria.png"] = 0644;
    }
#ifdef ZT_WITH_BOARD
    expected["bin/zantoria-server"] = 0755;
    expected["libexec/zantoria/zantoria-board"] = 0755;
    expected["share/man/man1/zantoria-server.1.gz"] = 0644;
#endif
    std::map<std::string, unsigned> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch_ / "dest")) {
        if (entry.is_directory()) continue;
        const std::string relative = fs::relative(entry.path(), prefix()).string();
        found[relative] = static_cast<unsigned>(entry.symlink_status().permissions()) & 07777;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(readFile(atlas()), readFile(fs::path(ZT_BUILD_DIR) / "bin/tex1.dds"));
    // The launcher is a script; the game and the tool are the built programs.
    EXPECT_EQ(readFile(prefix() / "games/zantoria").substr(0, 10), "#!/bin/sh\n");
    EXPECT_EQ(readFile(prefix() / "libexec/zantoria/zantoria").substr(1, 3), "ELF");
}

TEST_F(InstalledTree, DesktopEntryAndMetadataPassTheirValidators) {
    const fs::path desktop = prefix() / "share/applications" / (kAppId + ".desktop");
    const fs::path metainfo = prefix() / "share/metainfo" / (kAppId + ".metainfo.xml");
    const CommandRun desktopCheck = run("desktop-file-validate " + quoted(desktop), scratch_);
    EXPECT_EQ(desktopCheck.status, 0) << desktopCheck.output;
    EXPECT_EQ(desktopCheck.output, "");
    const CommandRun metainfoCheck =
        run("appstreamcli validate --no-net " + quoted(metainfo), scratch_);
    EXPECT_EQ(metainfoCheck.status, 0) << metainfoCheck.output;

    // The entry starts the launcher on PATH, and names the installed icon and the metadata's ID.
    const std::string entry = readFile(desktop);
    EXPECT_THAT(entry, HasSubstr("\nExec=zantoria\n"));
    EXPECT_THAT(entry, HasSubstr("\nIcon=zantoria\n"));
    EXPECT_THAT(entry, HasSubstr("\nCategories=Game;"));
    const std::string metadata = readFile(metainfo);
    EXPECT_THAT(metadata, HasSubstr("<id>" + kAppId + "</id>"));
    EXPECT_THAT(metadata, HasSubstr("<launchable type=\"desktop-id\">" + kAppId + ".desktop<"));
    EXPECT_THAT(metadata, HasSubstr("<release version=\"" ZT_PROJECT_VERSION "\""));
}

TEST_F(InstalledTree, ManualPagesFormatWithoutWarnings) {
    std::vector<std::string> pages{"share/man/man6/zantoria.6.gz",
                                   "share/man/man1/zantoria-replay.1.gz"};
#ifdef ZT_WITH_BOARD
    pages.push_back("share/man/man1/zantoria-server.1.gz");
#endif
    for (const std::string& page : pages) {
        // As Debian's checker formats them: any warning of the formatter is a fault of the page.
        const CommandRun warnings =
            run("{ LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " +
                    quoted(prefix() / page) + " 2>&1 >/dev/null; }",
                scratch_);
        EXPECT_EQ(warnings.status, 0) << page << ": " << warnings.output;
        EXPECT_EQ(warnings.output, "") << page;
        const CommandRun text = run("MANWIDTH=80 man -l " + quoted(prefix() / page), scratch_);
        EXPECT_THAT(text.output, HasSubstr("Zantoria " ZT_PROJECT_VERSION)) << page;
        EXPECT_THAT(text.output, HasSubstr("EXIT STATUS")) << page;
    }
}

// Starts a launcher from `folder` with `arguments`, headless, its output (both streams) in `log`
// and its run library under the log's folder; returns its process.
pid_t startLauncher(const fs::path& launcher, const fs::path& folder,
                    const std::vector<std::string>& arguments, const fs::path& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        if (out == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) _exit(126);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", (log.parent_path() / "data").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(launcher.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(launcher.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The runs a launcher whose log is `log` has kept in its library.
std::vector<std::string> libraryRuns(const fs::path& log) {
    std::vector<std::string> names;
    std::error_code missing;
    for (fs::directory_iterator it(log.parent_path() / "data/zantoria/replays", missing), end;
         !missing && it != end; it.increment(missing))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path linkTarget(const std::string& link) {
    std::error_code error;
    return fs::read_symlink(link, error);
}

// Polls `condition` until it holds or `seconds` have passed; whether it held.
template <typename Condition>
bool waitUntil(Condition condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How far a process's main thread has got: its processor time in clock ticks and the times it
// has slept of its own accord (0 and 0 when it is gone).
struct Progress {
    long ticks = 0;
    long sleeps = 0;
};
Progress progressOf(pid_t pid) {
    Progress progress;
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = readFile(proc + "/stat");
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) return progress;
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: the state, then fields 4 to 13, then utime and stime.
    for (int i = 3; i <= 13; ++i) fields >> field;
    if (fields >> utime >> stime) progress.ticks = utime + stime;
    const std::string status = readFile(proc + "/status");
    const size_t at = status.find("\nvoluntary_ctxt_switches:");
    if (at != std::string::npos) progress.sleeps = std::atol(status.c_str() + at + 26);
    return progress;
}

// Waits until the game is in its frame loop: the loop either sleeps to each millisecond (the
// resting clock) or keeps the processor busy (the spinning clock). Whether it got there.
bool waitForFrameLoop(pid_t pid) {
    const Progress start = progressOf(pid);
    return waitUntil(
        [&] {
            const Progress now = progressOf(pid);
            return now.sleeps >= start.sleeps + 100 || now.ticks >= start.ticks + 10;
        },
        20);
}

int waitForExit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

// The arguments of a running process after its name, each ended by a NUL.
std::string argumentsOf(pid_t pid) {
    const std::string commandLine = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    return commandLine.substr(std::min(commandLine.size(), commandLine.find('\0') + 1));
}

// A launcher started from `folder` with `arguments` becomes the recorder of the tree at `root`
// (libexec/zantoria/zantoria-recorder) given `expected`, in `data`; it is still running frames a
// moment later, then ends with 0 on a close request.
void expectLauncherPlays(const fs::path& launcher, const fs::path& root, const fs::path& data,
                         const fs::path& folder, const std::vector<std::string>& arguments,
                         const std::string& expected, const fs::path& log) {
    const pid_t pid = startLauncher(launcher, folder, arguments, log);
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    const fs::path recorder = fs::canonical(root / "libexec/zantoria/zantoria-recorder");
    waitUntil([&] { return linkTarget(proc + "/exe") == recorder; }, 10);
    EXPECT_EQ(linkTarget(proc + "/exe"), recorder) << readFile(log);
    EXPECT_EQ(linkTarget(proc + "/cwd"), fs::canonical(data));
    EXPECT_EQ(argumentsOf(pid), expected);
    // Into its frame loop and still running; then it ends with 0 on a close request.
    EXPECT_TRUE(waitForFrameLoop(pid)) << readFile(log);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << readFile(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid), 0) << readFile(log);
}

// From any folder, plain zantoria plays in the data folder and keeps the run in the library, a
// file named by its date and score, and says so; --no-record plays and keeps nothing.
void expectLauncherRunsTheGame(const fs::path& launcher, const fs::path& root, const fs::path& data,
                               const fs::path& folder, const fs::path& log) {
    fs::remove_all(log.parent_path() / "data");
    expectLauncherPlays(launcher, root, data, folder, {}, std::string("--record") + '\0', log);
    const std::vector<std::string> kept = libraryRuns(log);
    ASSERT_EQ(kept.size(), 1u) << readFile(log);
    EXPECT_EQ(kept[0].size(), std::string("2027-01-03T18-52-40 score 0.zrp").size()) << kept[0];
    EXPECT_EQ(kept[0].substr(10, 1) + kept[0].substr(19), "T score 0.zrp") << kept[0];
    const fs::path library = fs::canonical(log.parent_path() / "data/zantoria/replays");
    EXPECT_THAT(readFile(log), HasSubstr("zantoria: score 0 (the best so far)"));
    EXPECT_THAT(readFile(log), HasSubstr("run recorded in " + (library / kept[0]).string()));
    expectLauncherPlays(launcher, root, data, folder, {"--no-record"}, std::string("--play") + '\0',
                        log);
    EXPECT_EQ(libraryRuns(log), kept);
}

// Without the atlas the game runs all the same.
TEST_F(InstalledTree, LauncherStartsTheGameInItsDataFolder) {
    for (bool withAtlas : {true, false}) {
        SCOPED_TRACE(withAtlas ? "with the atlas" : "without the atlas");
        std::unique_ptr<AtlasAside> aside;
        if (!withAtlas) aside = std::make_unique<AtlasAside>(atlas());
        expectLauncherRunsTheGame(prefix() / "games/zantoria", prefix(),
                                  prefix() / "share/zantoria", elsewhere(),
                                  scratch_ / "launcher.log");
    }
}

// --help and --version on standard output with status 0; anything it does not take, one line on
// standard error and status 2, with nothing started.
TEST_F(InstalledTree, LauncherAnswersHelpAndVersionAndRefusesTheRest) {
    const std::string launcher = quoted(prefix() / "games/zantoria");
    for (const char* option : {"--help", "-h"}) {
        const CommandRun help = run("{ " + launcher + " " + option + " 2>/dev/null; }", scratch_);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind("usage: zantoria ", 0), 0u) << help.output;
        EXPECT_THAT(help.output, HasSubstr("--no-record"));
    }
    const CommandRun version = run("{ " + launcher + " --version 2>/dev/null; }", scratch_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "zantoria " ZT_PROJECT_VERSION "\n");
    for (const char* arguments : {"--watch", "--record a b", "--play", "--runs x", "--help x", "''",
                                  "-x", "\"$(printf 'x\\033[31m\\ny')\""}) {
        SCOPED_TRACE(arguments);
        const CommandRun refused =
            run("{ " + launcher + " " + std::string(arguments) + " >/dev/null; }", scratch_);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1)
            << refused.output;
        EXPECT_EQ(refused.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(refused.output.rfind("zantoria: ", 0), 0u) << refused.output;
    }
}

// --record FILE starts the recorder in the data folder with FILE made absolute from where the
// launcher was started, whatever FILE holds; SIGTERM ends the run with the whole file written.
TEST_F(InstalledTree, LauncherRecordsToTheFileNamedAsItIs) {
    const std::string name = "run $(touch pwned) `x` \"*\" 'q'.zrp";
    const fs::path log = scratch_ / "launcher.log";
    const pid_t pid =
        startLauncher(prefix() / "games/zantoria", elsewhere(), {"--record", name}, log);
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    const fs::path recorder = fs::canonical(prefix() / "libexec/zantoria/zantoria-recorder");
    waitUntil([&] { return linkTarget(proc + "/exe") == recorder; }, 10);
    EXPECT_EQ(linkTarget(proc + "/exe"), recorder);
    EXPECT_EQ(linkTarget(proc + "/cwd"), fs::canonical(prefix() / "share/zantoria"));
    const std::string target = (fs::canonical(elsewhere()) / name).string();
    const std::string commandLine = readFile(proc + "/cmdline");
    EXPECT_EQ(commandLine.substr(commandLine.find('\0') + 1),
              std::string("--record") + '\0' + target + '\0');
    // Into its frame loop before the close request.
    EXPECT_TRUE(waitForFrameLoop(pid)) << readFile(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid), 0) << readFile(log);
    EXPECT_EQ(readFile(target).rfind("zantoria replay 2 seed ", 0), 0u) << readFile(log);
    EXPECT_THAT(readFile(target), HasSubstr("\nframes "));
    EXPECT_FALSE(fs::exists(elsewhere() / "pwned"));
    EXPECT_FALSE(fs::exists(prefix() / "share/zantoria/pwned"));

    // A symbolic link could send the run anywhere: refused before the game starts.
    const fs::path link = elsewhere() / "link.zrp";
    const fs::path pointed = elsewhere() / "pointed.txt";
    std::ofstream(pointed) << "kept\n";
    fs::remove(link);
    fs::create_symlink(pointed, link);
    const pid_t refused =
        startLauncher(prefix() / "games/zantoria", elsewhere(), {"--record", "link.zrp"}, log);
    ASSERT_GT(refused, 0);
    EXPECT_EQ(waitForExit(refused), 2);
    EXPECT_THAT(readFile(log), HasSubstr("symbolic link"));
    EXPECT_EQ(readFile(pointed), "kept\n");
    EXPECT_TRUE(fs::is_symlink(link));
}

// The frame count a recorded run's file gives.
uint64_t framesOf(const fs::path& run) {
    const std::string text = readFile(run);
    const size_t at = text.find("\nframes ");
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 8, nullptr, 10);
}

// The README's commands, run as it gives them from the project's root with the build tree's
// launcher and tool: each finds the game, the recorder and the atlas where the build put them.
TEST(BuildTree, TheLauncherRunsTheReadmeCommands) {
    const fs::path build = ZT_BUILD_DIR;
    const fs::path launcher = build / "bin/zantoria";
    const fs::path scratch = testsupport::scratchPath("build-tree");
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path log = scratch / "launcher.log";

    // make run, zantoria and zantoria --no-record.
    expectLauncherRunsTheGame(launcher, build, build / "bin", ZT_SOURCE_DIR, log);

    // zantoria --record FILE
    const fs::path recorded = scratch / "run.zrp";
    expectLauncherPlays(launcher, build, build / "bin", ZT_SOURCE_DIR,
                        {"--record", recorded.string()},
                        "--record" + std::string(1, '\0') + recorded.string() + '\0', log);
    const uint64_t frames = framesOf(recorded);
    ASSERT_GT(frames, 0u) << readFile(log);

    // zantoria --runs: the library's one run, the best.
    const CommandRun listing = run(
        "XDG_DATA_HOME=" + quoted(scratch / "data") + " " + quoted(launcher) + " --runs", scratch);
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_THAT(listing.output, HasSubstr("\n* 20"));
    EXPECT_THAT(listing.output, HasSubstr(" score 0.zrp\n"));

    // zantoria --watch FILE.zrp, best and last: the run at its pace, its last frame kept shown
    // until the window is closed.
    for (const std::string& which : {recorded.string(), std::string("best"), std::string("last")}) {
        SCOPED_TRACE(which);
        const pid_t pid = startLauncher(launcher, ZT_SOURCE_DIR, {"--watch", which}, log);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(frames * 30 + 1500));
        EXPECT_EQ(argumentsOf(pid), "--watch" + std::string(1, '\0') + which + '\0');
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the window closed by itself";
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid), 0) << readFile(log);
        EXPECT_THAT(readFile(log), HasSubstr("zantoria: watching "));
    }

    // zantoria-replay FILE.zrp with pictures prints no trace unless asked; without, the trace.
    const std::string replay = quoted(build / "bin/zantoria-replay") + " " + quoted(recorded);
    const std::string out = quoted(scratch / "out.txt");
    for (const auto& [arguments, traced] :
         std::vector<std::pair<std::string, bool>>{{"", true},
                                                   {" --screenshot 2:shot.png", false},
                                                   {" --screenshot 2:shot.png --trace", true},
                                                   {" --video run.mp4", false}}) {
        SCOPED_TRACE(arguments);
        const CommandRun tool = run(
            "cd " + quoted(scratch) + " && { " + replay + arguments + " >" + out + "; }", scratch);
        EXPECT_EQ(tool.status, 0) << tool.output;
        EXPECT_EQ(readFile(scratch / "out.txt").find("F 1 ") == 0, traced);
    }
    EXPECT_TRUE(fs::is_regular_file(scratch / "shot.png"));
    EXPECT_GT(fs::file_size(scratch / "run.mp4"), 0u);
    fs::remove_all(scratch);
}

// --submit FILE goes to the board's client with FILE made absolute, whatever it holds; a server
// that cannot be reached is said in one line and the file stays.
TEST_F(InstalledTree, LauncherHandsASubmittedRunToTheBoardsClient) {
    if (!fs::exists(prefix() / "libexec/zantoria/zantoria-board"))
        GTEST_SKIP() << "this build has no board client (the cross builds leave it out)";
    const std::string name = "run $(touch pwned) 'q'.zrp";
    const std::string text = "zantoria replay 2 seed 5 game 0.5\n10 F\nframes 10\n";
    {
        std::ofstream out(elsewhere() / name);
        out << text;
    }
    // A loopback port bound and never listened on refuses every connection while the test
    // holds it, whatever else runs on the machine.
    const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(refusing, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string server = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const fs::path log = scratch_ / "launcher.log";
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    const pid_t pid = startLauncher(prefix() / "games/zantoria", elsewhere(),
                                    {"--submit", name, "--server", server}, log);
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForExit(pid), 1) << readFile(log);
    ::close(refusing);
    const std::string target = (fs::canonical(elsewhere()) / name).string();
    EXPECT_THAT(readFile(log), HasSubstr("zantoria: cannot reach the board at " + server));
    EXPECT_THAT(readFile(log), HasSubstr("the run stays in '" + target + "'\n"));
    EXPECT_EQ(readFile((elsewhere() / name).string()), text);
    EXPECT_FALSE(fs::exists(elsewhere() / "pwned"));
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool readPng(const fs::path& path, Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// The installed tool, started in another folder, runs the program beside the installed atlas:
// the ship at the centre of the field shows its blue wing stripes, where without the atlas it is
// a plain white square. The screenshot lands in the folder the tool was started in.
TEST_F(InstalledTree, ReplayDrawsTheTexturedShipFromAnotherFolder) {
    for (bool withAtlas : {true, false}) {
        SCOPED_TRACE(withAtlas ? "with the atlas" : "without the atlas");
        std::unique_ptr<AtlasAside> aside;
        if (!withAtlas) aside = std::make_unique<AtlasAside>(atlas());
        const fs::path shot = elsewhere() / "shot.png";
        fs::remove(shot);
        const CommandRun replay =
            run("cd " + quoted(elsewhere()) + " && " + quoted(prefix() / "bin/zantoria-replay") +
                    " --seed 1 --frames 2 --screenshot 2:shot.png",
                scratch_);
        ASSERT_EQ(replay.status, 0) << replay.output;
        Picture picture;
        ASSERT_TRUE(readPng(shot, picture));
        ASSERT_EQ(picture.width, 480);
        ASSERT_EQ(picture.height, 640);
        // The ship's stripe colour 3c8cff, give or take the rasterizer's rounding, around the
        // centre where the ship starts.
        int stripes = 0;
        for (int y = 280; y < 360; ++y) {
            for (int x = 200; x < 280; ++x) {
                const uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * 480 + x) * 3];
                if (std::abs(p[0] - 0x3c) <= 24 && std::abs(p[1] - 0x8c) <= 24 &&
                    std::abs(p[2] - 0xff) <= 24)
                    ++stripes;
            }
        }
        const uint8_t* centre = &picture.rgb[(static_cast<size_t>(320) * 480 + 240) * 3];
        const bool white = centre[0] == 255 && centre[1] == 255 && centre[2] == 255;
        if (withAtlas) {
            EXPECT_GE(stripes, 30);
        } else {
            EXPECT_EQ(stripes, 0);
            EXPECT_TRUE(white) << "the untextured ship is a white square";
        }
    }
}

// The commands of the replay tool's EXAMPLES, as its installed page gives them (the roff source
// unescaped), run in a folder of their own with the installed tool first on the PATH and the
// page's /usr standing for the installed prefix: each succeeds, the first leaving its trace and
// picture.
TEST_F(InstalledTree, ReplayManualPageExamplesRunOnTheInstalledTree) {
    const CommandRun page =
        run("gzip -dc " + quoted(prefix() / "share/man/man1/zantoria-replay.1.gz"), scratch_);
    ASSERT_EQ(page.status, 0) << page.output;
    const size_t section = page.output.find("\n.SH EXAMPLES\n");
    ASSERT_NE(section, std::string::npos);
    std::vector<std::string> examples;
    std::istringstream lines(page.output.substr(section + 1));
    std::string line;
    std::string example;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH ", 0) == 0 && line != ".SH EXAMPLES") break;
        if (line == ".EX") {
            inside = true;
            example.clear();
        } else if (line == ".EE") {
            inside = false;
            examples.push_back(example);
        } else if (inside) {
            for (auto [from, to] :
                 {std::pair{"\\-", "-"}, std::pair{"\\(aq", "'"}, std::pair{"\\e", "\\"},
                  std::pair{"/usr/share/doc/", "PREFIX/share/doc/"}}) {
                for (size_t at = line.find(from); at != std::string::npos;
                     at = line.find(from, at + std::strlen(to)))
                    line.replace(at, std::strlen(from), to);
            }
            for (size_t at = line.find("PREFIX/"); at != std::string::npos;
                 at = line.find("PREFIX/"))
                line.replace(at, 6, quoted(prefix()));
            example += line + "\n";
        }
    }
    ASSERT_EQ(examples.size(), 2u) << page.output.substr(section);

    for (const std::string& command : examples) {
        SCOPED_TRACE(command);
        const fs::path folder = scratch_ / "example";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const CommandRun example =
            run("cd " + quoted(folder) + " && PATH=" + quoted(prefix() / "bin") +
                    ":\"$PATH\" bash -e -o pipefail -c " + shellWord(command),
                scratch_);
        EXPECT_EQ(example.status, 0) << example.output;
        if (&command == &examples.front()) {
            EXPECT_THAT(readFile(folder / "trace.txt"), HasSubstr("\nF 578 "));
            Picture picture;
            EXPECT_TRUE(readPng(folder / "shot.png", picture));
        }
    }
}

// `make install` with a prefix and a DESTDIR holding quotes, spaces and shell syntax: the files
// land in exactly that folder, and the game installed there starts and runs. Only the install
// step of the Makefile runs (-o build: the tree under test is built already).
TEST(MakeInstall, AnyPrefixInstallsAGameThatRuns) {
    const fs::path scratch = testsupport::scratchPath("make-install");
    fs::remove_all(scratch);
    fs::create_directories(scratch / "elsewhere");
    // (No backslash: CMake takes it for a folder separator.)
    const std::string prefix = "/opt/it's a \"$HOME\" `id` $(id) game";
    const fs::path destdir = scratch / "dest $PATH '";
    const CommandRun install =
        run("env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make --no-print-directory -s -C " +
                quoted(ZT_SOURCE_DIR) + " -o build install INSTALL_TREE=" + quoted(ZT_BUILD_DIR) +
                " PREFIX=" + shellWord(prefix) + " DESTDIR=" + quoted(destdir),
            scratch);
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path installed = destdir.string() + prefix;
    ASSERT_TRUE(fs::is_regular_file(installed / "libexec/zantoria/zantoria")) << install.output;
    EXPECT_TRUE(fs::is_regular_file(installed / "share/zantoria/tex1.dds"));
    EXPECT_EQ(readFile(installed / "games/zantoria").substr(0, 10), "#!/bin/sh\n");

    expectLauncherRunsTheGame(installed / "games/zantoria", installed, installed / "share/zantoria",
                              scratch / "elsewhere", scratch / "launcher.log");

    // The tool installed beside it finds the atlas there too.
    const CommandRun replay =
        run(quoted(installed / "bin/zantoria-replay") + " --seed 1 --frames 2", scratch);
    EXPECT_EQ(replay.status, 0) << replay.output;
    EXPECT_THAT(replay.output, HasSubstr("F 2 2 0"));
    fs::remove_all(scratch);
}

// An install whose DESTDIR cannot be made stops with CMake's message and writes nothing, neither
// there nor in the real prefix. (A regular file in the path stops even root, which a read-only
// folder would not.)
TEST(InstallErrors, AnUnwritableDestdirFailsAndInstallsNothing) {
    const fs::path scratch = testsupport::scratchPath("install-error");
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    std::ofstream(scratch / "not-a-folder") << "a file\n";
    std::vector<fs::path> destdirs{scratch / "not-a-folder/dest"};
    if (geteuid() != 0) {
        fs::create_directories(scratch / "read-only");
        fs::permissions(scratch / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
        destdirs.push_back(scratch / "read-only/dest");
    }
    for (const fs::path& destdir : destdirs) {
        const CommandRun install =
            run("DESTDIR=" + quoted(destdir) + " " + ZT_CMAKE + " --install " +
                    quoted(ZT_BUILD_DIR) + " --prefix " + quoted(scratch / "real"),
                scratch);
        EXPECT_NE(install.status, 0) << destdir;
        EXPECT_THAT(install.output, HasSubstr("CMake Error")) << install.output;
        EXPECT_FALSE(fs::exists(scratch / "real")) << "something went to the real prefix";
        EXPECT_FALSE(fs::exists(destdir));
    }
    fs::permissions(scratch, fs::perms::owner_all);
    if (fs::exists(scratch / "read-only"))
        fs::permissions(scratch / "read-only", fs::perms::owner_all);
    fs::remove_all(scratch);
}

}  // namespace
