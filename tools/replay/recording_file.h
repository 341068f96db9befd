#pragma once
// Writing a recorded run: whole or not at all (written to a temporary file beside its target
// first), to the file the user named or to a new file of the run library that never replaces
// another.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace zt::replay {

// Whether a recording can be written to target: its folder takes a new file, and target is not
// something other than a regular file. The probe leaves nothing behind. False with the reason.
bool canRecordTo(const std::filesystem::path& target, std::string& error);

// The file the user named: written whole, then renamed over whatever regular file was there (a
// symbolic link put there meanwhile is replaced, never followed).
bool writeNamed(const std::filesystem::path& target, const std::string& text, std::string& error);

// A run of the library: written whole, then given its name of date and score (runFileName), or
// the first of "-2", "-3" ... that is free, never replacing a file. Sets path to where it went.
bool writeToLibrary(const std::filesystem::path& folder, std::time_t start, int32_t score,
                    const std::string& text, std::filesystem::path& path, std::string& error);

}  // namespace zt::replay
