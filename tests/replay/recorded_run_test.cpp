// A run recorded by the recorder's host over the scripted host, written as a .zrp and replayed by
// the built zantoria-replay: the same trace, a desync found, and the files the tool refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/program_state.h"
#include "game/seed_source.h"
#include "tests/app/program_run.h"
#include "tool_run.h"
#include "tools/replay/game_version.h"
#include "tools/replay/kept_seed.h"
#include "tools/replay/recording_host.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/trace.h"

namespace zt::replay {

namespace {

struct Recording {
    std::string trace;  // what the program did, frame by frame, as the tool traces it
    uint32_t seed = 0;
    uint64_t frames = 0;
    std::vector<RecordedRun> runs;
    std::vector<ReplayCheck> checks;
    std::vector<uint64_t> rateCounts;

    std::string file() const { return replayFileText(seed, runs, frames, checks, rateCounts); }
};

uint32_t fixedSeed = 0;

// The program on the scripted host under the recorder's host, for `frames` frames of keys and a
// controller: held, released, pulled out and put back. The seed is the calendar time as the
// recorder takes it, or a fixed one for a run whose course a test relies on.
Recording recordRun(int frames, std::optional<uint32_t> seed = std::nullopt) {
    apptest::ProgramRun run;
    run.host.setCaptureFrames(false);
    run.host.setFrameWanted(false);
    run.host.attachController(1, "pad");
    RecordingHost recorder(run.host);
    host::setCurrent(&recorder);
    installKeptSeedSource();
    if (seed) {
        fixedSeed = *seed;
        setSeedSource([] { return fixedSeed; });
    }

    const std::string tracePath = scratchPath("recorded_trace");
    std::FILE* traceFile = std::fopen(tracePath.c_str(), "w+b");
    EXPECT_NE(traceFile, nullptr);
    {
        TraceWriter trace(traceFile);
        run.onFrame = [&](int frame) {
            trace.writeFrame(static_cast<uint64_t>(frame), world,
                             Controls{inputUp, inputDown, inputLeft, inputRight, inputFire});
            // A frame's work, so the pacing barely spins.
            run.advanceMs(30);
            // Keys and the pad change on a pattern of its own, for the next frame.
            const int t = frame;
            if (t % 40 == 1) run.keyDown(VK_SPACE);
            if (t % 40 == 25) run.keyUp(VK_SPACE);
            if (t % 90 == 10) run.keyDown(VK_LEFT);
            if (t % 90 == 50) run.keyUp(VK_LEFT);
            if (t % 130 == 60) run.keyDown(VK_UP);
            if (t % 130 == 75) run.keyUp(VK_UP);
            host::ControllerState pad;
            if (t % 70 < 30) pad.x = 65535;
            if (t % 110 > 80) pad.y = 65535;
            if (t % 50 < 10) pad.buttons[0] = 0x80;
            if (t % 200 == 150) pad.x = 65534;  // not an end: no condition
            if (t == 400) run.host.detachController(1);
            if (t == 520) run.host.attachController(1, "pad");
            run.host.setControllerState(1, pad);
        };
        EXPECT_EQ(run.run(frames), 0);
        trace.flush();
    }
    std::rewind(traceFile);
    Recording recording;
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, traceFile)) > 0)
        recording.trace.append(chunk, got);
    std::fclose(traceFile);
    std::remove(tracePath.c_str());

    EXPECT_EQ(keptSeed().has_value(), !seed);
    recording.seed = seed ? *seed : keptSeed().value_or(0);
    recording.frames = recorder.frames();
    recording.runs = recorder.runs();
    recording.checks = recorder.checks();
    recording.rateCounts = recorder.rateCounts();
    setSeedSource(nullptr);
    return recording;
}

// The runs with one frame's keyboard keys changed by `flip` (keyBits' bits).
std::vector<RecordedRun> withFrameChanged(const std::vector<RecordedRun>& runs, uint64_t frame,
                                          unsigned flip) {
    std::vector<RecordedRun> out;
    uint64_t at = 1;
    for (const RecordedRun& run : runs) {
        for (uint64_t i = 0; i < run.frames; ++i, ++at) {
            const unsigned keys = at == frame ? run.keys ^ flip : run.keys;
            if (!out.empty() && out.back().keys == keys)
                ++out.back().frames;
            else
                out.push_back(RecordedRun{keys, 1});
        }
    }
    return out;
}

}  // namespace

TEST(RecordedRunTest, ReplaysToTheTraceOfTheRecordedRunByteForByte) {
    const Recording recording = recordRun(2600);
    ASSERT_EQ(recording.frames, 2600u);
    const std::string file = recording.file();
    // The pad was pulled out and put back: runs with it, without it, and with it again.
    const unsigned attached = keyBits(HeldInput{{}, {}, true});
    int changes = 0;
    for (size_t i = 1; i < recording.runs.size(); ++i)
        if ((recording.runs[i].keys & attached) != (recording.runs[i - 1].keys & attached))
            ++changes;
    EXPECT_EQ(changes, 2);
    const std::string path = scratchPath("run.zrp");
    writeFile(path, file);

    const ToolRun replay = runTool("'" + path + "'");
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.err, "");
    EXPECT_TRUE(replay.out == recording.trace) << "the replay's trace differs from the run's";

    // --frames still cuts the run short, and --seed still overrides the file's (a run of its own,
    // not checked against the recording).
    const ToolRun shorter = runTool("'" + path + "' --frames 10");
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(shorter.out, recording.trace.substr(0, shorter.out.size()));
    const ToolRun reseeded =
        runTool("'" + path + "' --frames 5 --seed " + std::to_string(recording.seed + 1));
    ASSERT_EQ(reseeded.status, 0) << reseeded.err;
    EXPECT_NE(reseeded.out, recording.trace.substr(0, reseeded.out.size()));

    // The same run under the first line of format 1, which game 0.5 wrote, and under another
    // game's version: both replay the same trace, the latter with a warning naming the versions.
    const std::string body = file.substr(file.find('\n'));
    const std::string format1 = scratchPath("format1.zrp");
    writeFile(format1, "zantoria replay 1 seed " + std::to_string(recording.seed) + body);
    const ToolRun old = runTool("'" + format1 + "'");
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(old.err, "");
    EXPECT_TRUE(old.out == recording.trace) << "the format 1 file replays another trace";
    const std::string other = scratchPath("other.zrp");
    writeFile(other,
              "zantoria replay 2 seed " + std::to_string(recording.seed) + " game 0.4" + body);
    const ToolRun warned = runTool("'" + other + "'");
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.err, "zantoria-replay: warning: '" + other +
                              "' is a run of format 2, game '0.4', not of this game " +
                              std::string(gameVersion()) +
                              ": it replays as played only if the simulation is the same\n");
    EXPECT_TRUE(warned.out == recording.trace) << "another version's file replays another trace";
}

TEST(RecordedRunTest, OneKeyChangedIsADesyncAtOrBeforeTheNextCheck) {
    const Recording recording = recordRun(2600, 13);
    // The right key held or let go for one frame in the middle of the run, while the ship flies.
    constexpr uint64_t kChanged = 1300;
    ASSERT_NE(recording.trace.find("\nF 1300 "), std::string::npos);
    ASSERT_NE(recording.trace.find("\nA 0 0 ", recording.trace.find("\nF 1300 ")),
              std::string::npos);
    Recording changed = recording;
    changed.runs = withFrameChanged(recording.runs, kChanged, 1u << 3);
    const std::string path = scratchPath("changed.zrp");
    writeFile(path, changed.file());

    const ToolRun replay = runTool("'" + path + "'");
    EXPECT_EQ(replay.status, 1);
    // The first check at or after the change, and no earlier one, since the world up to it is
    // the recorded one.
    const uint64_t nextCheck = (kChanged + kCheckInterval - 1) / kCheckInterval * kCheckInterval;
    EXPECT_EQ(replay.err,
              "zantoria-replay: desync at or before frame " + std::to_string(nextCheck) + "\n");
    EXPECT_GE(nextCheck, kChanged);

    // Played by another game version, the desync names both.
    const std::string text = changed.file();
    writeFile(path, "zantoria replay 2 seed 13 game 0.4" + text.substr(text.find('\n')));
    const ToolRun other = runTool("'" + path + "'");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(
        other.err.find("\nzantoria-replay: desync at or before frame " + std::to_string(nextCheck) +
                       " (the run is of format 2, game '0.4'; this is game " +
                       std::string(gameVersion()) + ")\n"),
        std::string::npos)
        << other.err;
}

struct BadFile {
    const char* name;
    std::string text;
    std::string message;  // after "<path>:"
};

class ReplayFileErrorTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReplayFileErrorTest, ExitsTwoWithOneLineNamingTheLineAndNoTrace) {
    const BadFile& c = GetParam();
    const std::string path = scratchPath("bad.zrp");
    writeFile(path, c.text);
    const ToolRun run = runTool("'" + path + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zantoria-replay: " + path + ":" + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayFileErrorTest,
    ::testing::Values(
        BadFile{"Empty", "", "1: empty file: not a replay file"},
        BadFile{"AnInputFile", "10 F\nframes 10\n",
                "1: not a replay file: its first line is not 'zantoria replay VERSION seed SEED'"},
        BadFile{"UnknownVersion", "zantoria replay 3 seed 5 game 0.9\n10 F\nframes 10\n",
                "1: replay format version '3' (game '0.9') is not one this tool reads (1 or 2)"},
        BadFile{"VersionZero", "zantoria replay 0 seed 5\n10 F\nframes 10\n",
                "1: replay format version '0' is not one this tool reads (1 or 2)"},
        BadFile{"Format2WithoutGame", "zantoria replay 2 seed 5\n10 F\nframes 10\n",
                "1: the first line must be 'zantoria replay 2 seed SEED game VERSION' with SEED a "
                "whole number from 0 to 4294967295"},
        BadFile{"Format1WithGame", "zantoria replay 1 seed 5 game 0.5\n10 F\nframes 10\n",
                "1: the first line must be 'zantoria replay VERSION seed SEED' with SEED a whole "
                "number from 0 to 4294967295"},
        BadFile{"BadGameVersion", "zantoria replay 2 seed 5 game 0.5\x1b[31m\n10 F\nframes 10\n",
                "1: the first line must end in 'game VERSION', VERSION up to 32 letters, digits "
                "and '.-+~_', not '0.5\\x1b[31m'"},
        BadFile{"NotGame", "zantoria replay 2 seed 5 name 0.5\n10 F\nframes 10\n",
                "1: the first line must end in 'game VERSION', VERSION up to 32 letters, digits "
                "and '.-+~_', not 'name'"},
        BadFile{"BadSeed", "zantoria replay 1 seed 4294967296\nframes 0\n",
                "1: the first line must be 'zantoria replay VERSION seed SEED' with SEED a whole "
                "number from 0 to 4294967295"},
        BadFile{"BadRun", "zantoria replay 1 seed 5\n10 F\n3 FQ\nframes 13\n",
                "3: unknown key 'Q' (keys are U D L R F u d l r f c, or -)"},
        BadFile{"NoFrameCount", "zantoria replay 1 seed 5\n10 F\n",
                "2: missing the 'frames N' line"},
        BadFile{"CountDisagrees", "zantoria replay 1 seed 5\n10 F\n2 c\nframes 13\n",
                "4: the runs above hold 12 frames, not 13"},
        BadFile{"CheckPastTheEnd",
                "zantoria replay 1 seed 5\n10 F\nframes 10\ncheck 11 0123456789abcdef\n",
                "4: check frame 11 is not after the one before and within the run"},
        BadFile{"BadDigest", "zantoria replay 1 seed 5\n10 F\nframes 10\n\ncheck 10 12345\n",
                "5: must be 'check FRAME DIGEST' with DIGEST 16 hexadecimal digits"},
        BadFile{"RateCountedPastTheEnd", "zantoria replay 1 seed 5\n10 F\nframes 10\nfps 1 5*2\n",
                "4: the frame rate is counted past the last frame"},
        BadFile{"BadRateCount", "zantoria replay 1 seed 5\n10 F\nframes 10\nfps 1 0\n",
                "4: must be 'fps' and frame counts from 1 to 1000, each maybe '*R', not '0'"},
        // 70 bytes that said a count of the frame rate in each of 10^8 frames, which the reader
        // once spelled out into 800 MB: more counts than a year of play holds.
        BadFile{"CountedTooOften",
                "zantoria replay 1 seed 1\n100000000 -\nframes 100000000\nfps 1*100000000\n",
                "4: the frame rate is counted more times than in a year of play (31536000, once a "
                "second): no recording holds them"},
        BadFile{"LongerThanAYear",
                "zantoria replay 2 seed 1 game 0.5\n18446744073709551615 -\n"
                "frames 18446744073709551615\nfps 1*18446744073709551615\n",
                "3: 18446744073709551615 frames are more than a year of play (1051200000, one "
                "every 30 ms): no recording holds them"},
        BadFile{"TextAfterTheChecks",
                "zantoria replay 1 seed 5\n10 F\nframes 10\ncheck 10 0123456789abcdef\n3 F\n",
                "5: must be 'check FRAME DIGEST' with DIGEST 16 hexadecimal digits"}),
    [](const auto& info) { return std::string(info.param.name); });

// What is no replay file to read at all: refused before a byte is waited on or read.
TEST(ReplayFileTest, RefusesAPipeAndAFileOverTheLimit) {
    const std::string fifo = scratchPath("pipe.zrp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun piped = runTool("'" + fifo + "'");
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "zantoria-replay: replay file '" + fifo + "' is not a regular file\n");
    std::filesystem::remove(fifo);

    const std::string huge = scratchPath("huge.zrp");
    writeFile(huge, "zantoria replay 1 seed 5\n");
    std::filesystem::resize_file(huge, kInputFileLimit + 1);
    const ToolRun large = runTool("'" + huge + "'");
    EXPECT_EQ(large.status, 2);
    EXPECT_EQ(large.out, "");
    EXPECT_EQ(large.err,
              "zantoria-replay: replay file '" + huge + "' is larger than 64 MiB, the limit\n");
    std::filesystem::remove(huge);

    const ToolRun both = runTool("'" + huge + "' --input '" + huge + "'");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err,
              "zantoria-replay: --input cannot be given with a recorded run: its input is in the "
              "file\n");
}

// The recorder's --watch reads with the same reader, before any window: a file that holds no run
// is one line and status 2 there too.
TEST(ReplayFileTest, WatchingRefusesWhatCannotBeARun) {
    const std::string path = scratchPath("hostile.zrp");
    writeFile(path, "zantoria replay 1 seed 1\n100000000 -\nframes 100000000\nfps 1*100000000\n");
    const std::string err = scratchPath("err");
    const int raw = std::system(("SDL_VIDEODRIVER=dummy '" + std::string(ZT_RECORDER_BINARY) +
                                 "' --watch '" + path + "' >/dev/null 2>'" + err + "'")
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(readFile(err), "zantoria: " + path +
                                 ":4: the frame rate is counted more times than in a year of play "
                                 "(31536000, once a second): no recording holds them\n");
}

// What the recorder writes reads back as the same run.
TEST(ReplayFileTest, TextReadsBackAsTheRunsWritten) {
    const std::vector<RecordedRun> runs = {
        {0, 3},
        {keyBits(HeldInput{{.fire = true}, {}, false}), 2},
        {keyBits(HeldInput{{.up = true}, {.left = true, .fire = true}, true}), 4},
        {keyBits(HeldInput{{}, {}, true}), 1}};
    const std::vector<ReplayCheck> checks = {{5, 0x0123456789abcdefu}, {10, 0xfedcba9876543210u}};
    const std::vector<uint64_t> counts = {1, 3, 5, 7, 10};
    const std::string text = replayFileText(4294967295u, runs, 10, checks, counts);
    EXPECT_EQ(text, "zantoria replay 2 seed 4294967295 game " + std::string(gameVersion()) +
                        "\n3 -\n2 F\n4 Uclf\n1 c\nframes 10\n"
                        "fps 1 2*3 3\ncheck 5 0123456789abcdef\ncheck 10 fedcba9876543210\n");
    ReplayFile file;
    InputScriptError error;
    ASSERT_TRUE(parseReplayFile(text, file, error)) << error.line << ": " << error.message;
    EXPECT_EQ(file.formatVersion, 2u);
    EXPECT_EQ(file.gameVersion, gameVersion());
    EXPECT_TRUE(isThisGameVersion(file));
    EXPECT_EQ(file.seed, 4294967295u);
    EXPECT_EQ(file.frames, 10u);
    ASSERT_EQ(file.checks.size(), 2u);
    EXPECT_EQ(file.checks[1].digest, 0xfedcba9876543210u);
    std::vector<uint64_t> read;
    RateCounts::Cursor cursor(file.rateCounts);
    for (uint64_t frame = cursor.next(); frame != 0; frame = cursor.next()) read.push_back(frame);
    EXPECT_EQ(read, counts);
    EXPECT_TRUE(file.script.attachPerFrame);
    EXPECT_FALSE(file.script.controllerAtStart);
    InputCursor input(file.script);
    std::vector<unsigned> frames;
    for (int i = 0; i < 11; ++i) frames.push_back(keyBits(input.next()));
    std::vector<unsigned> expected;
    for (const RecordedRun& run : runs)
        for (uint64_t i = 0; i < run.frames; ++i) expected.push_back(run.keys);
    expected.push_back(0);  // past the end: nothing held, nothing attached
    EXPECT_EQ(frames, expected);
}

}  // namespace zt::replay
