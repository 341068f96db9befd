#pragma once
// Files the tools write whole or not at all: written under a temporary name beside their target,
// then renamed over it.

#include <filesystem>
#include <string>

namespace zt::replay {

// Makes a new temporary file beside target (".NAME.XXXXXX" in target's folder), open for writing,
// closed on exec, with the mode the user's mask gives a new file. Returns its descriptor and sets
// tempPath; -1 with errno set when the folder refuses.
int openTemporaryBeside(const std::filesystem::path& target, std::string& tempPath);

}  // namespace zt::replay
