#pragma once
// The user's own folders of the game, where the XDG base directories put them.

#include <filesystem>
#include <optional>

namespace zt::replay {

// $XDG_DATA_HOME/zantoria/replays, the XDG default (~/.local/share) when it is unset or relative;
// none without an absolute HOME either.
std::optional<std::filesystem::path> replaysFolder();

// $XDG_CONFIG_HOME/zantoria, the XDG default (~/.config) when it is unset or relative: the player
// key and name.
std::optional<std::filesystem::path> configFolder();

}  // namespace zt::replay
