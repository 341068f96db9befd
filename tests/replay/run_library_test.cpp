// The run library: its names, the listing of a folder of recorded runs (scores and endings worked
// out again from each file and compared with what the built zantoria-replay computes, the order,
// the best, a damaged file), and library writes that never replace a run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_run.h"
#include "tools/replay/recording_file.h"
#include "tools/replay/run_library.h"

namespace zt::replay {
namespace {

namespace fs = std::filesystem;

// A local time, as the recorder stamps its names.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A recorded run made from one of the golden input files: its first `frames` frames.
std::string runFromInput(uint32_t seed, const std::string& inputName, uint64_t frames) {
    std::istringstream lines(readFile(kGolden + "/" + inputName));
    std::string text = "zantoria replay 1 seed " + std::to_string(seed) + "\n";
    uint64_t left = frames;
    std::string line;
    while (left > 0 && std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        uint64_t count = 0;
        std::string keys;
        words >> count >> keys;
        count = std::min(count, left);
        left -= count;
        text += std::to_string(count) + " " + keys + "\n";
    }
    return text + "frames " + std::to_string(frames - left) + "\n";
}

// What the replay tool makes of a run: the shown score of its last frame, and the first frame
// whose trace has no ship (slot 0 of type 0), 0 when it has one to the end.
struct ToolOutcome {
    int32_t score = -1;
    uint64_t destroyedAt = 0;
};
ToolOutcome toolOutcome(const fs::path& file) {
    // Quoted piece by piece: GCC 12 at -O3 warns falsely on a literal added to a temporary.
    std::string quoted = "'";
    quoted += file.string();
    quoted += '\'';
    const ToolRun run = runTool(quoted);
    EXPECT_EQ(run.status, 0) << run.err;
    ToolOutcome outcome;
    std::istringstream lines(run.out);
    std::string line;
    uint64_t frame = 0;
    bool ship = true;
    while (std::getline(lines, line)) {
        if (line.rfind("F ", 0) == 0) {
            if (!ship && outcome.destroyedAt == 0) outcome.destroyedAt = frame;
            std::istringstream fields(line.substr(2));
            int32_t stage = 0, score = 0;
            fields >> frame >> stage >> score;
            outcome.score = score * 10;
            ship = false;
        } else if (line.rfind("A 0 0 ", 0) == 0) {
            ship = true;
        }
    }
    if (!ship && outcome.destroyedAt == 0) outcome.destroyedAt = frame;
    return outcome;
}

class RunLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = scratchPath("runs");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path put(const std::string& name, const std::string& text) {
        writeFile((folder_ / name).string(), text);
        return folder_ / name;
    }

    fs::path folder_;
};

TEST_F(RunLibraryTest, ListsRunsNewestFirstWithWhatEachFileHoldsAndTheBestMarked) {
    // The ship of this run is destroyed; its name claims a score it never made.
    const fs::path destroyed =
        put("2027-01-02T10-00-00 score 999.zrp", runFromInput(3, "long_input.txt", 1500));
    const fs::path intact =
        put("2027-01-03T09-30-00 score 120.zrp", runFromInput(3, "mixed_input.txt", 500));
    // The same run with a check its world fails, and one cut short: a desync and a damaged file.
    const fs::path desynced =
        put("2027-01-03T11-00-00 score 120.zrp",
            runFromInput(3, "mixed_input.txt", 500) + "check 500 0123456789abcdef\n");
    const fs::path broken = put("broken.zrp", "zantoria replay 1 seed 1\n5 F\nframes 9\n");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {localTime(2027, 1, 2, 12, 0, 0), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, broken.c_str(), times, 0), 0);
    // Neither a hidden temporary file nor another kind of file is a run.
    put(".2027-01-03T12-00-00 score 5.zrp.Ab12Cd", "partial");
    put("notes.txt", "not a run");

    const std::vector<LibraryRun> runs = readRunLibrary(folder_);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].path, desynced);
    EXPECT_EQ(runs[1].path, intact);
    EXPECT_EQ(runs[2].path, broken);
    EXPECT_EQ(runs[3].path, destroyed);

    const ToolOutcome destroyedByTool = toolOutcome(destroyed);
    const ToolOutcome intactByTool = toolOutcome(intact);
    ASSERT_NE(destroyedByTool.destroyedAt, 0u) << "the fixture's ship must be destroyed";
    EXPECT_EQ(intactByTool.destroyedAt, 0u);
    EXPECT_EQ(runs[3].outcome.score, destroyedByTool.score);
    EXPECT_EQ(runs[3].outcome.destroyedAt, destroyedByTool.destroyedAt);
    EXPECT_EQ(runs[3].outcome.frames, 1500u);
    EXPECT_EQ(runs[1].outcome.score, intactByTool.score);
    EXPECT_EQ(runs[1].outcome.destroyedAt, 0u);
    EXPECT_EQ(runs[0].outcome.desyncAt, 500u);
    EXPECT_FALSE(runs[2].readable);
    EXPECT_NE(runs[2].problem.find("frames"), std::string::npos) << runs[2].problem;

    // The best replays: the desynced copy, newer and as high, is never it.
    const LibraryRun* best = bestRun(runs);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->path, destroyedByTool.score > intactByTool.score ? destroyed : intact);
    ASSERT_NE(lastRun(runs), nullptr);
    EXPECT_EQ(lastRun(runs)->path, desynced);

    const std::string listing = runListing(folder_, runs);
    std::vector<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u) << listing;  // folder, header, four runs, the damaged file's reason
    EXPECT_NE(lines[2].find("does not replay"), std::string::npos) << listing;
    EXPECT_NE(lines[4].find("not a recorded run"), std::string::npos) << listing;
    EXPECT_NE(lines[5].find("frames"), std::string::npos) << listing;
    const size_t bestLine = best->path == destroyed ? 6 : 3;
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i][0] == '*', i == bestLine) << listing;
    EXPECT_NE(lines[6].find("ship destroyed at"), std::string::npos) << listing;
    std::string scoreField = " ";
    scoreField += std::to_string(destroyedByTool.score);
    scoreField += ' ';
    EXPECT_NE(lines[6].find(scoreField), std::string::npos) << listing;
    EXPECT_NE(lines[3].find("ship intact"), std::string::npos) << listing;
}

TEST_F(RunLibraryTest, EqualScoresMakeTheEarlierRunTheBest) {
    const std::string run = runFromInput(3, "mixed_input.txt", 500);
    put("2027-01-03T09-30-00 score 120.zrp", run);
    put("2027-01-04T09-30-00 score 120.zrp", run);
    const std::vector<LibraryRun> runs = readRunLibrary(folder_);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(bestRun(runs), &runs[1]);
    EXPECT_EQ(lastRun(runs), &runs[0]);
}

TEST_F(RunLibraryTest, AMissingOrEmptyFolderHasNoRun) {
    for (const fs::path& folder : {folder_, folder_ / "missing"}) {
        const std::vector<LibraryRun> runs = readRunLibrary(folder);
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(bestRun(runs), nullptr);
        EXPECT_EQ(lastRun(runs), nullptr);
        EXPECT_NE(runListing(folder, runs).find("No runs kept yet"), std::string::npos);
    }
}

TEST(RunNameTest, NamesSortByDateAndReadBack) {
    const std::time_t start = localTime(2027, 1, 3, 18, 52, 40);
    EXPECT_EQ(runFileName(start, 1230), "2027-01-03T18-52-40 score 1230.zrp");
    EXPECT_EQ(runFileName(start, 1230, 2), "2027-01-03T18-52-40 score 1230-2.zrp");
    EXPECT_EQ(runFileName(start, -20), "2027-01-03T18-52-40 score -20.zrp");
    for (const std::string& name :
         {runFileName(start, 1230), runFileName(start, 1230, 3), runFileName(start, -20, 2)}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(runNameTime(name).has_value());
        EXPECT_EQ(*runNameTime(name), start);
    }
    for (const char* name :
         {"2027-01-03T18-52-40 score .zrp", "2027-01-03T18-52-40 score 12a.zrp",
          "2027-01-03T18-52-40 score 12-.zrp", "2027-13-03T18-52-40 score 1.zrp",
          "2027-01-03 18-52-40 score 1.zrp", "2027-01-03T18-52-40 score 12.txt", "run.zrp", ""}) {
        EXPECT_FALSE(runNameTime(name).has_value()) << name;
    }
}

class RecordingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = scratchPath("files");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The folder's files, hidden ones included.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }

    fs::path folder_;
};

// Runs that end in the same second with the same score, at once: every one is kept under a name
// of its own, and a file that had the name already is left as it was.
TEST_F(RecordingFileTest, LibraryWritesNeverReplaceARun) {
    const std::time_t start = localTime(2027, 1, 3, 18, 52, 40);
    writeFile((folder_ / runFileName(start, 50)).string(), "older run\n");
    constexpr int kWriters = 8;
    std::vector<std::thread> writers;
    std::vector<fs::path> paths(kWriters);
    std::vector<int> written(kWriters, 0);
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            std::string error;
            written[i] = writeToLibrary(folder_, start, 50, "run " + std::to_string(i) + "\n",
                                        paths[i], error);
        });
    }
    for (std::thread& writer : writers) writer.join();
    std::vector<std::string> expected{runFileName(start, 50)};
    for (int clash = 2; clash <= kWriters + 1; ++clash)
        expected.push_back(runFileName(start, 50, clash));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected) << "a run was lost or a temporary file left";
    EXPECT_EQ(readFile((folder_ / runFileName(start, 50)).string()), "older run\n");
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_TRUE(written[i]);
        EXPECT_EQ(readFile(paths[i].string()), "run " + std::to_string(i) + "\n");
    }
}

// A named file is the user's to replace; a symbolic link put in its place is replaced, never
// followed; a folder that cannot take the file is said, and nothing is left.
TEST_F(RecordingFileTest, NamedFileIsReplacedWholeAndALinkIsNotFollowed) {
    const fs::path target = folder_ / "run.zrp";
    const fs::path elsewhere = folder_ / "elsewhere.txt";
    std::string error;
    writeFile(target.string(), "older\n");
    ASSERT_TRUE(writeNamed(target, "newer\n", error)) << error;
    EXPECT_EQ(readFile(target.string()), "newer\n");

    writeFile(elsewhere.string(), "keep me\n");
    fs::remove(target);
    fs::create_symlink(elsewhere, target);
    ASSERT_TRUE(writeNamed(target, "run\n", error)) << error;
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readFile(target.string()), "run\n");
    EXPECT_EQ(readFile(elsewhere.string()), "keep me\n");

    const fs::path underFile = elsewhere / "run.zrp";
    EXPECT_FALSE(writeNamed(underFile, "run\n", error));
    EXPECT_NE(error.find("elsewhere.txt"), std::string::npos) << error;
    EXPECT_FALSE(canRecordTo(underFile, error));
    fs::path went;
    EXPECT_FALSE(writeToLibrary(elsewhere, std::time(nullptr), 0, "run\n", went, error));
    EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere.txt", "run.zrp"}));
}

}  // namespace
}  // namespace zt::replay
