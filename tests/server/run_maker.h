#pragma once
// Valid recorded runs for the server's tests and benchmarks: input drawn from a generator of its
// own, played by the game's simulation as the recorder plays it, written as a .zrp with the
// recorder's checks.

#include <cstdint>
#include <string>

namespace zt::servertest {

struct MadeRun {
    std::string text;   // the .zrp
    int64_t score = 0;  // as the HUD shows it
    bool destroyed = false;
    std::string input;  // the runs' lines alone
};

// A run of the given frames from seed; inputSeed picks the player's keys (moving and firing, a
// new choice every few frames).
MadeRun makeRun(uint32_t seed, uint64_t frames, uint32_t inputSeed);

// The file with the first line of the runs' keys changed (the tamper a test makes).
std::string withLineReplaced(const std::string& text, const std::string& from,
                             const std::string& to);

}  // namespace zt::servertest
