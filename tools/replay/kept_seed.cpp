/*
 * Answers the game's request for a seed through seedKept, which remembers what it handed out;
 * installing clears that memory, so keptSeed is empty until the next request.
 */
#include "tools/replay/kept_seed.h"

#include "game/seed_source.h"

namespace zt::replay {

namespace {

std::optional<uint32_t> kept;
std::optional<uint32_t> answer;

uint32_t seedKept() {
    const uint32_t seed = answer.value_or(calendarSeconds());
    kept = seed;
    return seed;
}

}  // namespace

void installKeptSeedSource(std::optional<uint32_t> given) {
    kept.reset();
    answer = given;
    setSeedSource(&seedKept);
}

std::optional<uint32_t> keptSeed() {
    return kept;
}

}  // namespace zt::replay
