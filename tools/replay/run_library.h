#pragma once
// The run library: the folder of recorded runs the launcher keeps, one .zrp a run, each named by
// the local date and time its run started and the score it ended with:
//
//   2027-01-03T18-52-40 score 1230.zrp      (a second run of that name: "... score 1230-2.zrp")
//
// so that a listing of the folder sorts by date and reads as a table. What a run scored and how
// it ended are worked out again from the file itself (its seed and input through the simulation),
// so a renamed, copied-in or damaged file is listed for what it holds.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/world.h"
#include "tools/replay/replay_file.h"

namespace zt::replay {

// The name of a run started at `start` (local time) that scored `score` (as shown); `clash` 1 for
// the plain name, 2 and on for the names tried when it is taken.
std::string runFileName(std::time_t start, int32_t score, int clash = 1);

// The start time (local) a name of runFileName's form holds; none for any other name.
std::optional<std::time_t> runNameTime(std::string_view name);

// Whether the ship of the program's world has been destroyed (the stage stops then).
bool shipDestroyed(const World& world);

// What a recorded run comes to when its input is played through the simulation.
struct RunOutcome {
    int32_t score = 0;         // as shown, at the last frame
    uint64_t frames = 0;       // the run's length
    uint64_t destroyedAt = 0;  // the frame the ship was destroyed in; 0: it never was
    uint64_t desyncAt = 0;     // the first check the world fails; 0: the run replays
};
RunOutcome simulateRun(const ReplayFile& file);

// How a run ended, in a few words: "ship destroyed at 2:15", "closed at 0:40, ship intact".
std::string runEnding(const RunOutcome& outcome);

struct LibraryRun {
    std::filesystem::path path;
    std::time_t when = 0;  // the start its name holds, else the file's last change
    bool readable = false;
    std::string problem;  // why not, for a file that is no run
    RunOutcome outcome;
};

// Every .zrp file of the folder (hidden ones, such as a recorder's temporary file, left out),
// newest first; a file that cannot be read or is no run is listed as such. An empty list for a
// folder that is missing.
std::vector<LibraryRun> readRunLibrary(const std::filesystem::path& folder);

// The run with the highest score among those that replay (the earliest of equal ones), and the
// newest readable run; null when there is none.
const LibraryRun* bestRun(const std::vector<LibraryRun>& runs);
const LibraryRun* lastRun(const std::vector<LibraryRun>& runs);

// The listing zantoria --runs prints: a line for the folder, a header, a line a run (date, score,
// frames, how it ended, file), the best marked with '*'.
std::string runListing(const std::filesystem::path& folder, const std::vector<LibraryRun>& runs);

}  // namespace zt::replay
