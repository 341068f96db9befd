#pragma once
// The test program's own scratch folder: made on first use under the system's temporary folder
// ($TMPDIR where set), removed with everything in it when the program ends. Tests write nothing
// anywhere else, so a run leaves nothing behind and side-by-side programs never share a file.

#include <filesystem>
#include <string>

namespace testsupport {

const std::filesystem::path& scratchFolder();

// A path inside the scratch folder; name may hold subfolders, which are not made.
std::string scratchPath(const std::string& name);

}  // namespace testsupport
