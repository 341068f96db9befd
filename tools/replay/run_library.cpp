/*
 * Names recorded runs, reads a folder of them back and prints them as a table. readRunLibrary
 * collects paths and start times on the calling thread, then shares the replays among several
 * threads, which claim indices from one counter and write to separate elements. Score and ending
 * come from playing the file's seed and input again, not from its name. The seed source has to be
 * threadRunSeed while replays run, and a thread-local variable behind it keeps their seeds apart.
 * The final sort, newest first, is what bestRun and lastRun build on.
 */
#include "tools/replay/run_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <thread>

#include "game/seed_source.h"
#include "game/simulation.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

constexpr char kStampFormat[] = "%Y-%m-%dT%H-%M-%S";
// runNameTime cuts names at this offset, so it must change together with kStampFormat.
constexpr size_t kStampLength = 19;  // 2027-01-03T18-52-40
constexpr std::string_view kScoreWord = " score ";
constexpr std::string_view kEnding = ".zrp";
// A frame of play is 30 ms at the game's pace.
constexpr uint64_t kFrameMs = 30;

// Each thread replays its own runs, each from its own seed.
thread_local uint32_t runSeed = 0;
uint32_t threadRunSeed() {
    return runSeed;
}

bool digitsOnly(std::string_view text) {
    // all_of is true for empty text, so without the first test a name ending in "score 12-.zrp"
    // would pass.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string playTime(uint64_t frames) {
    // Whole seconds, the rest dropped: 4500 frames are 135000 ms, so 135 s, shown as 2:15. Minutes
    // run on past 59.
    const uint64_t seconds = frames * kFrameMs / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, seconds / 60, seconds % 60);
    return text;
}

std::string localDate(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The run's input through the simulation, from the program's start; the seed source must be
// threadRunSeed.
RunOutcome replayOutcome(const ReplayFile& file, World& world) {
    RunOutcome outcome;
    // A worker uses one World for many runs, so whatever the last run left must go first.
    world = World{};
    runSeed = file.seed;
    Controls controls;
    InputCursor cursor(file.script);
    ReplayChecks checks;
    checks.checks = &file.checks;
    // Frames count from 1, which leaves 0 free to mean "never" in destroyedAt and desyncAt.
    for (uint64_t frame = 1; frame <= file.frames; ++frame) {
        if (world.resetRequested != 0) resetWorld(world);
        applyHeldInput(controls, cursor.next(), file.script.controllerAtStart);
        simulateFrame(world, controls);
        checks.checkFrame(frame, world, controls);
        // Keeps the first such frame. The loop still runs to the end, so the score and the checks
        // cover the whole recording.
        if (outcome.destroyedAt == 0 && shipDestroyed(world)) outcome.destroyedAt = frame;
    }
    outcome.score = shownScore(world);
    outcome.frames = file.frames;
    outcome.desyncAt = checks.desyncFrame;
    return outcome;
}

// When a run started: the time its name holds, else the file's last change. On one thread only:
// the C library's time zone is read while converting, and not safely from several at once.
std::time_t runTime(const std::filesystem::path& path) {
    // The name comes first because copying a file can change its modification time.
    if (const auto started = runNameTime(path.filename().string())) return *started;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Reads the run at run.path and replays it.
void readRun(LibraryRun& run, World& world) {
    ReplayFile file;
    // On failure readable stays false, problem holds the reason and outcome keeps its zeros.
    if (!readReplayFile(run.path.string(), file, run.problem)) return;
    run.readable = true;
    run.outcome = replayOutcome(file, world);
}

}  // namespace

std::string runFileName(std::time_t start, int32_t score, int clash) {
    std::tm local{};
    localtime_r(&start, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, kStampFormat, &local);
    std::string name = stamp;
    name += kScoreWord;
    name += std::to_string(score);
    // Appended piece by piece: GCC 12 at -O3 warns falsely on a literal added to a temporary.
    if (clash > 1) {
        // A clash of 2 gives "score 1230-2.zrp"; 1 adds nothing.
        name += '-';
        name += std::to_string(clash);
    }
    name += kEnding;
    return name;
}

std::optional<std::time_t> runNameTime(std::string_view name) {
    // The shortest name that fits has 19 + 7 + 1 + 4 = 31 characters. Testing the length first
    // keeps the substr offsets inside the name and leaves score at least one character for
    // front().
    if (name.size() < kStampLength + kScoreWord.size() + 1 + kEnding.size() ||
        name.substr(kStampLength, kScoreWord.size()) != kScoreWord ||
        name.substr(name.size() - kEnding.size()) != kEnding)
        return std::nullopt;
    // The score, a sign allowed, then an optional "-N" of a clash.
    std::string_view score =
        name.substr(kStampLength + kScoreWord.size(),
                    name.size() - kStampLength - kScoreWord.size() - kEnding.size());
    // The sign goes before the search, so the dash found next is the clash's: "-50-2" becomes
    // "50-2", then "50" and "2". A lone "-" becomes empty and is refused.
    if (score.front() == '-') score.remove_prefix(1);
    const size_t dash = score.find('-');
    if (!digitsOnly(score.substr(0, dash)) ||
        (dash != std::string_view::npos && !digitsOnly(score.substr(dash + 1))))
        return std::nullopt;
    // strptime needs a terminated string, which a view into the middle of the name is not.
    const std::string stamp(name.substr(0, kStampLength));
    std::tm local{};
    const char* end = strptime(stamp.c_str(), kStampFormat, &local);
    // The whole stamp must be used up; text left over after the seconds makes the name invalid.
    if (end == nullptr || *end != '\0') return std::nullopt;
    // -1 has mktime work out whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

bool shipDestroyed(const World& world) {
    // Keeps the index below within the actor array; a world without a valid player slot counts as
    // not destroyed.
    if (world.playerSlot < 0 || world.playerSlot >= kActorSlots) return false;
    return world.actors[static_cast<size_t>(world.playerSlot)].hp <= 0;
}

RunOutcome simulateRun(const ReplayFile& file) {
    // Must come before the replay, which sets only the seed and not the source. Don't call this
    // while readRunLibrary is working: the reset below would take the source away from its
    // threads.
    setSeedSource(&threadRunSeed);
    auto world = std::make_unique<World>();
    const RunOutcome outcome = replayOutcome(file, *world);
    setSeedSource(nullptr);
    return outcome;
}

std::string runEnding(const RunOutcome& outcome) {
    // Tested first, since after a desync the frame of destruction no longer tells what happened in
    // the recorded play.
    if (outcome.desyncAt != 0)
        return "does not replay (desync at or before frame " + std::to_string(outcome.desyncAt) +
               ")";
    if (outcome.destroyedAt != 0) return "ship destroyed at " + playTime(outcome.destroyedAt);
    return "closed at " + playTime(outcome.frames) + ", ship intact";
}

std::vector<LibraryRun> readRunLibrary(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // The error_code forms don't throw on file system errors: a missing folder gives an empty
    // list, and an error midway ends the loop with the paths found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !isReplayFilePath(name)) continue;
        paths.push_back(it->path());
    }
    // Full size before the threads start, so no element moves while they write.
    std::vector<LibraryRun> runs(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        runs[i].path = paths[i];
        runs[i].when = runTime(paths[i]);
    }
    // Each run is replayed from its start, a few microseconds a frame: the runs are shared out
    // among the processor's cores.
    setSeedSource(&threadRunSeed);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        auto world = std::make_unique<World>();
        // The atomic increment gives an index to one thread alone, and a thread done with a short
        // run simply takes the next.
        for (size_t i = next++; i < runs.size(); i = next++) readRun(runs[i], *world);
    };
    // hardware_concurrency may return 0, which the clamp raises to 1. Three files on eight cores
    // give three workers.
    const size_t workers =
        std::min<size_t>(paths.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too.
    for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    // All must be done before the seed source is reset and the sort moves the elements.
    for (std::thread& thread : threads) thread.join();
    setSeedSource(nullptr);

    std::sort(runs.begin(), runs.end(), [](const LibraryRun& a, const LibraryRun& b) {
        // Equal times fall back to the file name, so the order doesn't depend on how the folder
        // was read.
        if (a.when != b.when) return a.when > b.when;
        return a.path.filename() > b.path.filename();
    });
    return runs;
}

const LibraryRun* bestRun(const std::vector<LibraryRun>& runs) {
    // The result points into runs and holds only as long as that vector is left unchanged.
    const LibraryRun* best = nullptr;
    // Newest first: a run at least as good further down is earlier, and so takes the mark.
    for (const LibraryRun& run : runs) {
        // An unreadable run's score of 0 could otherwise beat negative ones.
        if (!run.readable || run.outcome.desyncAt != 0) continue;
        if (best == nullptr || run.outcome.score >= best->outcome.score) best = &run;
    }
    return best;
}

const LibraryRun* lastRun(const std::vector<LibraryRun>& runs) {
    for (const LibraryRun& run : runs)
        if (run.readable) return &run;
    return nullptr;
}

std::string runListing(const std::filesystem::path& folder, const std::vector<LibraryRun>& runs) {
    std::string text;
    if (runs.empty()) return "No runs kept yet in " + quote(folder.string()) + ".\n";
    text += "Runs kept in " + quote(folder.string()) + ", newest first (* the best):\n";
    // Holds the fixed columns; file names and problems, which may be long, are appended to text
    // instead.
    char line[512];
    std::snprintf(line, sizeof line, "  %-19s %11s %8s  %-44s file\n", "date", "score", "frames",
                  "ended");
    text += line;
    const LibraryRun* best = bestRun(runs);
    for (const LibraryRun& run : runs) {
        const std::string name = escaped(run.path.filename().string());
        if (!run.readable) {
            std::snprintf(line, sizeof line, "  %-19s %11s %8s  %-44s ",
                          localDate(run.when).c_str(), "-", "-", "not a recorded run (below)");
            text += line + name + "\n";
            text += "      " + run.problem + "\n";
            continue;
        }
        // best points into this same vector, so comparing addresses marks exactly one row even
        // when scores are equal.
        std::snprintf(line, sizeof line, "%c %-19s %11d %8" PRIu64 "  %-44s ",
                      &run == best ? '*' : ' ', localDate(run.when).c_str(), run.outcome.score,
                      run.outcome.frames, runEnding(run.outcome).c_str());
        text += line + name + "\n";
    }
    return text;
}

}  // namespace zt::replay
