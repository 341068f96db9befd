/*
 * Finds the game's folders from the environment alone: both lookups share one helper that reads
 * the variable, falls back to HOME and touches no disk, so a folder returned may not exist yet.
 */
#include "tools/replay/user_folders.h"

#include <cstdlib>

namespace zt::replay {

namespace {

// The folder an XDG variable names, or its default under HOME.
std::optional<std::filesystem::path> baseFolder(const char* variable, const char* underHome) {
    const char* set = std::getenv(variable);
    // An empty value fails the test for a leading slash as well, so it counts as unset.
    if (set != nullptr && set[0] == '/') return std::filesystem::path(set);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::nullopt;
    return std::filesystem::path(home) / underHome;
}

}  // namespace

std::optional<std::filesystem::path> replaysFolder() {
    const auto base = baseFolder("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / "zantoria" / "replays";
}

std::optional<std::filesystem::path> configFolder() {
    const auto base = baseFolder("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / "zantoria";
}

}  // namespace zt::replay
