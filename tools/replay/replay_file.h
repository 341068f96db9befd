#pragma once
// A recorded run, the .zrp file: text, one line a fact, diffable.
//
//   zantoria replay 2 seed 1734567890 game 0.5
//   120 -
//   31 Fc
//   ...
//   frames 5400
//   fps 1 34 33*12 34 ...
//   check 1000 7c1f0e3a92b54d08
//   check 5400 0d4e21c8f3a97b65
//
// The first line names the format's version, the seed the run started from and the version of the
// game that played it (format 1 had no game version: only game 0.5 wrote it); the runs are the
// input file of zantoria-replay (see input_script.h), one frame per presented frame; "frames" is
// how many frames the run had; "fps" the frames at which the program counted its frame rate (the
// first, then the frames from each count to the next, "N*R" for R of N), so a replay shows the
// rate the window showed; and each "check" the digest of one frame's trace (frameDigest), so
// a replay can tell where it went its own way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/input.h"
#include "game/world.h"
#include "tools/replay/input_script.h"

namespace zt::replay {

// The format the writer writes; the reader reads this one and every one before it.
inline constexpr unsigned kReplayFormatVersion = 2;
inline constexpr unsigned kFirstReplayFormatVersion = 1;
// The game version of a format 1 file, whose first line names none: 0.5 was the only game that
// wrote that format.
inline constexpr std::string_view kFormat1GameVersion = "0.5";
// The longest game version a first line may name.
inline constexpr size_t kMaxGameVersionLength = 32;
// A check every this many frames (30 s of play) and one at the last frame.
inline constexpr uint64_t kCheckInterval = 1000;
// The most frames between two counts of the frame rate: a second of frames at most 30 ms apart,
// with room for a clock that steps.
inline constexpr uint64_t kMaxRateGap = 1000;
// What no recording can hold, being more than a year of play: the game shows a frame every 30 ms
// at the most and counts its frame rate once a second at the most.
inline constexpr uint64_t kYearSeconds = uint64_t{365} * 24 * 60 * 60;
inline constexpr uint64_t kMaxRecordedFrames = kYearSeconds * 1000 / 30;
inline constexpr uint64_t kMaxRateCounts = kYearSeconds;

struct ReplayCheck {
    uint64_t frame = 0;
    uint64_t digest = 0;
};

// The frames at which a recording's program counted its frame rate, kept as the file writes them:
// runs of counts the same number of frames apart, so they never take more room than their text.
class RateCounts {
  public:
    // repeat counts, each gap frames after the one before (the first after frame 0); both >= 1.
    void add(uint64_t gap, uint64_t repeat);
    bool empty() const { return bytes_.empty(); }
    uint64_t size() const { return size_; }  // the counts in all
    void reserve(size_t bytes) { bytes_.reserve(bytes); }

    // Walks the counts in order.
    class Cursor {
      public:
        explicit Cursor(const RateCounts& counts) : counts_(&counts) {}
        // The frame of the next count; 0 past the last.
        uint64_t next();

      private:
        const RateCounts* counts_;
        size_t at_ = 0;
        uint64_t frame_ = 0;
        uint64_t gap_ = 0;
        uint64_t left_ = 0;
    };

  private:
    std::vector<uint8_t> bytes_;  // gap, repeat, ... (varint.h)
    uint64_t size_ = 0;
};

struct ReplayFile {
    unsigned formatVersion = kReplayFormatVersion;  // 1 or 2
    std::string gameVersion;                        // the game that played the run: "0.5"
    uint32_t seed = 0;
    InputScript script;
    uint64_t frames = 0;
    std::vector<ReplayCheck> checks;  // ascending frames, none past the last
    RateCounts rateCounts;            // frames at which the rate was counted, ascending
};

// The check values of a recorded run, compared as the frames they name are traced.
struct ReplayChecks {
    const std::vector<ReplayCheck>* checks = nullptr;  // none: nothing is checked
    size_t next = 0;
    uint64_t desyncFrame = 0;  // the first check frame whose world differs; 0 while none has

    void checkFrame(uint64_t frame, const World& world, const Controls& controls);
};

// Frames in a row holding the same keys (keyBits).
struct RecordedRun {
    unsigned keys = 0;
    uint64_t frames = 0;
};

// Whether the run was played by this build's game version (whose simulation it replays as played).
bool isThisGameVersion(const ReplayFile& file);

// "format 2, game 0.5": what a message says of a file's origin.
std::string replayFileOrigin(const ReplayFile& file);

// What the tools warn of a run another game version played, the file named by path.
std::string otherGameVersionWarning(std::string_view path, const ReplayFile& file);

// Whether a path names a replay file by its ending.
bool isReplayFilePath(std::string_view path);

// Parses a whole file in one pass, keeping no more than the text's size (the runs, counts and
// checks it holds). False with the 1-based line and what is wrong with it.
bool parseReplayFile(std::string_view text, ReplayFile& file, InputScriptError& error);

// Reads and parses the file at path: only a regular file no larger than the input limit is read
// (a pipe or a device is refused without waiting on it). False with a one-line message naming the
// file and, for a bad line, the line.
bool readReplayFile(const std::string& path, ReplayFile& file, std::string& error);

// The text of a file, in the current format, naming this build's game version.
std::string replayFileText(uint32_t seed, const std::vector<RecordedRun>& runs, uint64_t frames,
                           const std::vector<ReplayCheck>& checks,
                           const std::vector<uint64_t>& rateCounts = {});

}  // namespace zt::replay
