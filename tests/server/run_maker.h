#pragma once
// Valid recorded runs for the server's tests and benchmarks: input drawn from a generator of its
// own, played by the game's simulation as the recorder plays it, written as a .zrp with the
// recorder's checks.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/replay/replay_file.h"

namespace zt::servertest {

struct MadeRun {
    std::string text;   // the .zrp
    int64_t score = 0;  // as the HUD shows it
    bool destroyed = false;
    uint64_t destroyedFrame = 0;
    std::string input;  // the runs' lines alone
    std::vector<zt::replay::RecordedRun> runs;
    uint64_t frames = 0;
    uint32_t seed = 0;
};

// The run with its last count frames held otherwise: another play, as long, for the price of one
// simulation.
MadeRun withLastFramesChanged(const MadeRun& run, uint64_t count);

// The same keys played from another seed: another run, as valid, made for the price of one
// simulation.
MadeRun withSeed(const MadeRun& run, uint32_t seed);

// A run of the given frames from seed; inputSeed picks the player's keys (moving and firing, a
// new choice every few frames).
MadeRun makeRun(uint32_t seed, uint64_t frames, uint32_t inputSeed);

// A run played by a player that looks ahead: every few frames it tries each way to move (firing)
// on a copy of the world and keeps the one whose ship fares best, so the ship lives long and the
// field stays full, as in a good player's run. Costs some 50 simulated frames per frame.
MadeRun makeSurvivingRun(uint32_t seed, uint64_t frames);

// The file with the first line of the runs' keys changed (the tamper a test makes).
std::string withLineReplaced(const std::string& text, const std::string& from,
                             const std::string& to);

}  // namespace zt::servertest
