#pragma once
// The recorder's seed source: the calendar time in whole seconds, as the game's own source gives
// it, kept so the recording can name the seed its run started from.

#include <cstdint>
#include <optional>

namespace zt::replay {

// Installs the source (the game then asks it at its reset).
void installKeptSeedSource();

// The seed the last reset took; none while no reset has asked.
std::optional<uint32_t> keptSeed();

}  // namespace zt::replay
