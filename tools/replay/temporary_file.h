#pragma once
// Files the tools write whole or not at all: written under a temporary name beside their target,
// then renamed over it.

#include <filesystem>
#include <string>

namespace zt::replay {

// Makes a new temporary file beside target (".NAME.XXXXXX" in target's folder, NAME cut short
// where the whole would be longer than the folder takes), open for writing, closed on exec, with
// the mode the user's mask gives a new file. Returns its descriptor and sets tempPath; -1 with
// errno set when the folder refuses or target's own name is longer than the folder takes (it could
// never be renamed there).
int openTemporaryBeside(const std::filesystem::path& target, std::string& tempPath);

// The temporary name openTemporaryBeside would try for target's file name in a folder taking
// names of at most nameMax bytes: "." NAME ".XXXXXX", NAME cut to fit (never inside a UTF-8
// character).
std::string temporaryNameFor(const std::string& fileName, size_t nameMax);

// While a file is kept here, SIGTERM, SIGINT, SIGHUP and SIGPIPE remove it and then end the
// process as the signal does by default, so an interrupted tool leaves no part of what it was
// writing. A signal the process was started with ignored stays ignored. One file at a time;
// forget it before renaming or removing it.
void removeOnSignals(const std::string& path);
void forgetOnSignals();

}  // namespace zt::replay
