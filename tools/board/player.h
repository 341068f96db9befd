#pragma once
// Who plays, for the board: a random key made once per user and kept in the user's config folder
// (the board stores only its digest), and the display name kept beside it.

#include <filesystem>
#include <optional>
#include <string>

namespace zt::board {

// The key as the board takes it: 64 lowercase hexadecimal digits (256 bits).
inline constexpr size_t kPlayerKeyDigits = 64;

// The key in folder/player: read if it is there, else made from the system's random source and
// written with O_EXCL, mode 0600, so an existing key is never replaced. False with one line:
// a folder that cannot be made, a key file that cannot be read or holds no key.
bool playerKey(const std::filesystem::path& folder, std::string& key, std::string& error);

// The name to show on the board: `given` (--name) when there is one, else the one kept in
// folder/name, else ZT_PLAYER_NAME, else the login name; the first three are kept for the next
// time (the board checks the name itself). Empty when there is none at all.
bool playerName(const std::filesystem::path& folder, const std::optional<std::string>& given,
                std::string& name, std::string& error);

}  // namespace zt::board
