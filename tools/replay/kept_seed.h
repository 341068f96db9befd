#pragma once
// The recorder's seed source: the calendar time in whole seconds, as the game's own source gives
// it, or a seed the recorder was given (a daily challenge's), kept so the recording can name the
// seed its run started from.

#include <cstdint>
#include <optional>

namespace zt::replay {

// Installs the source (the game then asks it at its reset); given a seed, it answers with that.
void installKeptSeedSource(std::optional<uint32_t> given = std::nullopt);

// The seed the last reset took; none while no reset has asked.
std::optional<uint32_t> keptSeed();

}  // namespace zt::replay
