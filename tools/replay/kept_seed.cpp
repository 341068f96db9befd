/*
 * Wraps the calendar-seconds source so that each seed handed out is also stored, replacing the one
 * before; installing it empties the store.
 */
#include "tools/replay/kept_seed.h"

#include "game/seed_source.h"

namespace zt::replay {

namespace {

std::optional<uint32_t> kept;

uint32_t calendarSecondsKept() {
    const uint32_t seed = calendarSeconds();
    kept = seed;
    return seed;
}

}  // namespace

void installKeptSeedSource() {
    kept.reset();
    setSeedSource(&calendarSecondsKept);
}

std::optional<uint32_t> keptSeed() {
    return kept;
}

}  // namespace zt::replay
