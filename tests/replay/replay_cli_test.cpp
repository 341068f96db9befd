// Runs the built zantoria-replay: its errors, its default seed, and its trace against the library
// run and against the recorded golden traces.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "game/seed_source.h"
#include "game/world.h"
#include "sha256.h"
#include "tools/replay/input_script.h"
#include "tools/replay/replay_run.h"
#include "tool_run.h"
#include "trace_capture.h"
#include "tests/support/scratch_folder.h"

namespace zt::replay {

namespace {

// Streams the tool's trace through a command pipe into a SHA-256.
std::string traceSha256(const std::string& args) {
    std::FILE* pipe = popen(("'" + kReplay + "' " + args).c_str(), "r");
    if (pipe == nullptr) return "<no pipe>";
    Sha256 hash;
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) hash.update(chunk, got);
    const int status = pclose(pipe);
    if (status != 0) return "<exit " + std::to_string(status) + ">";
    return hash.hexDigest();
}

}  // namespace

struct CliError {
    const char* name;
    std::string args;
    std::string message;
};

class ReplayCliErrorTest : public ::testing::TestWithParam<CliError> {};

TEST_P(ReplayCliErrorTest, ExitsTwoWithOneLineAndNoTrace) {
    const CliError& c = GetParam();
    std::string args = c.args;
    for (auto [name, text] : {std::pair{"bad_input.txt", "# held keys\n10 F\n\n3 FQ\n"},
                              std::pair{"good_input.txt", "10 F\n"},
                              std::pair{"opposite_input.txt", "5 F\n40 udf\n"}}) {
        const size_t at = args.find(name);
        if (at == std::string::npos) continue;
        const std::string path = scratchPath(name);
        writeFile(path, text);
        args.replace(at, std::strlen(name), path);
    }
    // One byte past the limit, without taking the disk room: the size alone refuses it.
    const size_t huge = args.find("huge_input.txt");
    if (huge != std::string::npos) {
        const std::string path = scratchPath("huge_input.txt");
        writeFile(path, "");
        std::filesystem::resize_file(path, kInputFileLimit + 1);
        args.replace(huge, std::strlen("huge_input.txt"), path);
    }
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // exactly one line
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ReplayCliErrorTest,
    ::testing::Values(
        CliError{"NoArguments", "", "--frames is required"},
        CliError{"BadFrames", "--seed 1 --frames 12x", "--frames must be a whole number"},
        CliError{"BadSeed", "--seed 4294967296 --frames 5", "--seed must be"},
        CliError{"Unknown", "--frames 5 --fps 3", "unknown argument '--fps'"},
        CliError{"MissingFile", "--frames 5 --input /nonexistent/held.txt",
                 "cannot open input file '/nonexistent/held.txt'"},
        CliError{"ControlsInAFileName", "--frames 5 --input '/nonexistent/a\nb\x1b[0m'",
                 "cannot open input file '/nonexistent/a\\nb\\x1b[0m'"},
        CliError{"BadInputLine", "--seed 1 --frames 5 --input bad_input.txt",
                 "bad_input.txt:4: unknown key 'Q'"},
        CliError{"BadAfterGood", "--frames 5 --input good_input.txt --frames 6",
                 "--frames given twice"},
        CliError{"OppositeStickInPictures",
                 "--frames 5 --input opposite_input.txt --screenshot 3:x.png",
                 "opposite_input.txt:2: 'u' with 'd'"},
        CliError{"EndlessInput", "--frames 5 --input /dev/zero",
                 "input file '/dev/zero' is larger than 64 MiB, the limit"},
        CliError{"InputPastTheLimit", "--frames 5 --input huge_input.txt",
                 "huge_input.txt' is larger than 64 MiB, the limit"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tool's address space once its libraries are mapped, in KiB: read while it waits to open
// an input pipe no one writes to.
long startedToolKib() {
    const std::string fifo = scratchPath("waiting.fifo");
    if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execl(kReplay.c_str(), kReplay.c_str(), "--frames", "1", "--input", fifo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    long kib = -1;
    long steady = 0;
    for (int i = 0; i < 500 && steady < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        long now = -1;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) now = std::stol(line.substr(7));
        steady = now == kib && now > 0 ? steady + 1 : 0;
        kib = now;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove(fifo);
    return kib;
}

TEST(ReplayCliTest, RunningOutOfMemoryIsOneLineAndStatusOne) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs a vast address space";
    // A file at the limit is read, into room set aside for all of it, which 48 MiB more than the
    // started tool's address space cannot give.
    const long started = startedToolKib();
    ASSERT_GT(started, 0);
    const std::string input = scratchPath("at_the_limit.txt");
    writeFile(input, "");
    std::filesystem::resize_file(input, kInputFileLimit);
    const std::string err = scratchPath("err");
    const int raw = std::system(("ulimit -v " + std::to_string(started + 49152) + "; '" + kReplay +
                                 "' --frames 1 --input '" + input + "' >/dev/null 2>'" + err + "'")
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(readFile(err), "zantoria-replay: out of memory\n");
}

// A trace that cannot be written says why its first write failed, however long the run goes on
// after it.
TEST(ReplayCliTest, AFullDiskIsSaidAsSuch) {
    std::error_code error;
    if (!std::filesystem::is_character_file("/dev/full", error))
        GTEST_SKIP() << "/dev/full is not a character device here, so no write to it fails";
    const std::string err = scratchPath("err");
    for (const char* frames : {"3", "3000"}) {
        const int raw = std::system(
            ("'" + kReplay + "' --seed 1 --frames " + frames + " >/dev/full 2>'" + err + "'")
                .c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << frames;
        EXPECT_EQ(readFile(err),
                  "zantoria-replay: cannot write the trace: No space left on device\n")
            << frames;
    }
}

TEST(ReplayCliTest, ZeroFramesPrintNothing) {
    const ToolRun run = runTool("--seed 3 --frames 0");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(ReplayCliTest, SeedDefaultsToTheCalendarTime) {
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const ToolRun run = runTool("--frames 1");
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string firstLine = run.out.substr(0, run.out.find('\n'));
    // Frame 1 reads a rest beat, so the generator still holds the seed.
    const uint32_t state =
        static_cast<uint32_t>(std::stoul(firstLine.substr(firstLine.rfind(' '))));
    EXPECT_GE(state, before);
    EXPECT_LE(state, after);
}

// As the manual says: the seed a run used is the last field of its first F line, and given back
// it replays the run exactly.
TEST(ReplayCliTest, TheSeedReadFromATraceReplaysItExactly) {
    const std::string input = kGolden + "/mixed_input.txt";
    const ToolRun first = runTool("--frames 300 --input '" + input + "'");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string firstLine = first.out.substr(0, first.out.find('\n'));
    const std::string seed = firstLine.substr(firstLine.rfind(' ') + 1);
    const ToolRun again = runTool("--seed " + seed + " --frames 300 --input '" + input + "'");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.out == first.out) << "the traces differ";
}

// --help, -h and --version print on standard output, run nothing and end with 0, wherever they
// stand among the options.
TEST(ReplayCliTest, HelpAndVersionPrintOnStandardOutput) {
    const std::string usage =
        "usage: zantoria-replay [--seed S] --frames N [--input FILE] [--screenshot "
        "FRAME:PATH.png]...\n";
    for (const char* args : {"--help", "-h", "--frames 5 --help", "--seed 3 -h"}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0) << args;
        EXPECT_EQ(run.err, "") << args;
        EXPECT_EQ(run.out.rfind(usage, 0), 0u) << args << ": " << run.out;
        EXPECT_NE(run.out.find("--screenshot FRAME:PATH.png  write"), std::string::npos) << args;
        EXPECT_EQ(run.out.find("\nF 1 "), std::string::npos) << args;  // no trace: nothing ran
    }
    const ToolRun version = runTool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string("zantoria-replay ") + ZT_PROJECT_VERSION + "\n");
}

// The trace of the simulation's own frame steps for an input file, with a fixed seed.
std::string libraryTrace(const std::string& input, uint32_t seedValue, uint64_t frames) {
    InputScript script;
    InputScriptError error;
    EXPECT_TRUE(parseInputScript(readFile(input), script, error)) << error.message;
    static World world;
    world = World{};
    static uint32_t seed = 0;
    seed = seedValue;
    setSeedSource([] { return seed; });
    const std::string trace =
        captureTrace([&](TraceWriter& writer) { runReplay(world, frames, script, writer); });
    setSeedSource(nullptr);
    return trace;
}

namespace {

// Where two traces part: the frame (its "F" line) and the first line that differs, both texts.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string frame = "(before the first frame)";
    std::string got;
    std::string want;
    for (int line = 1;; ++line) {
        const bool moreGot = static_cast<bool>(std::getline(a, got));
        const bool moreWant = static_cast<bool>(std::getline(e, want));
        if (!moreGot && !moreWant) return "no difference";
        if (moreGot != moreWant || got != want) {
            return "frame " + frame + ", line " + std::to_string(line) + ": expected \"" +
                   (moreWant ? want : "(end of trace)") + "\", got \"" +
                   (moreGot ? got : "(end of trace)") + "\"";
        }
        if (want.rfind("F ", 0) == 0) frame = "\"" + want + "\"";
    }
}

}  // namespace

TEST(ReplayCliTest, FirstDifferenceNamesTheFrameAndTheLine) {
    const std::string expected = "F 1 0\nA 0 1\nF 2 0\nA 0 2\nB 1 0\n";
    EXPECT_EQ(firstDifference("F 1 0\nA 0 1\nF 2 0\nA 0 3\nB 1 0\n", expected),
              "frame \"F 2 0\", line 4: expected \"A 0 2\", got \"A 0 3\"");
    EXPECT_EQ(firstDifference("F 1 0\nA 0 1\n", expected),
              "frame \"F 1 0\", line 3: expected \"F 2 0\", got \"(end of trace)\"");
    EXPECT_EQ(firstDifference(expected, expected), "no difference");
}

TEST(ReplayCliTest, ToolTraceEqualsTheLibraryRun) {
    const std::string input = kGolden + "/sweep_input.txt";
    const std::string expected = libraryTrace(input, 99, 300);
    const ToolRun run = runTool("--seed 99 --frames 300 --input '" + input + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

TEST(ReplayCliTest, OppositeControllerDirectionsTraceAsIndependentConditions) {
    // No controller reports both ends of an axis, yet the trace treats each letter as its own
    // condition: both controls are held.
    const std::string input = scratchPath("opposite_input.txt");
    writeFile(input, "30 F\n200 udlrf\n100 ud\n");
    const std::string expected = libraryTrace(input, 7, 330);
    EXPECT_NE(expected.find("\nI 1 1 1 1 1\n"), std::string::npos);
    const ToolRun run = runTool("--seed 7 --frames 330 --input '" + input + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

TEST(ReplayGoldenTest, ShortRunMatchesTheRecordedTrace) {
    // 500 frames: fire and movement on keyboard and controller, enemies firing, kills.
    const ToolRun run = runTool("--seed 3 --frames 500 --input '" + kGolden + "/mixed_input.txt'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string golden = readFile(kGolden + "/mixed_500_trace.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(run.out == golden) << "the trace differs from golden/mixed_500_trace.txt at "
                                   << firstDifference(run.out, golden)
                                   << " (tests/replay/golden/README.md says when to regenerate)";
}

TEST(ReplayGoldenTest, LongRunMatchesTheRecordedDigest) {
    // 30,000 frames of a player that survives into the hold and the second pass of the script.
    EXPECT_EQ(traceSha256("--seed 11 --frames 30000 --input '" + kGolden + "/long_input.txt'"),
              readFile(kGolden + "/long_30000.sha256").substr(0, 64))
        << "only the digest is recorded: run the tool with these arguments on both sides and "
           "compare the traces to find the frame (tests/replay/golden/README.md)";
}

TEST(Sha256Test, KnownDigests) {
    Sha256 empty;
    EXPECT_EQ(empty.hexDigest(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 abc;
    abc.update("abc", 3);
    EXPECT_EQ(abc.hexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 long56;
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    long56.update(text.data(), text.size());
    EXPECT_EQ(long56.hexDigest(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace zt::replay
