#pragma once
// A recorded run checked by the server: read by the same reader as zantoria-replay, refused
// before any simulation when it is of another game version or too long, then re-simulated by
// game/ alone (no program, no device, no host), so the score and the ending are the server's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/world.h"
#include "server/storage.h"
#include "tools/replay/replay_file.h"

namespace zt::server {

// Two hours of play at 30 ms a frame.
inline constexpr uint64_t kDefaultMaxFrames = 216000;

// What an upload is before it is queued.
struct Admission {
    bool ok = false;
    bool malformed = false;  // the reader refused it (400), rather than a rule (422)
    std::string error;       // one sentence
    zt::replay::ReplayFile file;
};

// Reads the text and applies the rules that need no simulation. The board ranks the runs of its
// own game version alone: a change of the simulation is a new version, with boards of its own.
Admission admitRun(std::string_view zrp, uint64_t maxFrames);

// What makes two files the same run: the game version, the seed, the frames and every frame's
// keys (not the checks, comments or line ends), as 32 bytes. The same play sent twice is one run.
std::string runDigest(const zt::replay::ReplayFile& file);

// Re-simulates the run from its seed and input and compares every check it carries.
Verdict verifyRun(const zt::replay::ReplayFile& file);

// The frames of a run as the program plays them, from program start: the seed for the game's
// start, each frame's input, the simulation. digests (when given) receives the digest of every
// frame that is a multiple of the check interval and of the last frame, as the recorder keeps
// them. Safe on several threads at once.
struct SimulatedRun {
    int64_t score = 0;  // as the HUD shows it
    bool destroyed = false;
    uint64_t destroyedFrame = 0;  // the first frame without the ship
    uint64_t desyncFrame = 0;     // the first check of checks that differs
};
// Starts a game in world from seed, as the first frame of a run does. Safe on several threads.
void resetWorldFromSeed(World& world, uint32_t seed);

SimulatedRun simulateRun(uint32_t seed, const zt::replay::InputScript& script, uint64_t frames,
                         const std::vector<zt::replay::ReplayCheck>* checks,
                         std::vector<zt::replay::ReplayCheck>* digests = nullptr);

}  // namespace zt::server
