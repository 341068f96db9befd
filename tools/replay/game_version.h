#pragma once
// The version of the game this build is, as recorded runs name it: the project's version.

#include <string_view>

namespace zt::replay {

// "0.5" for this build: what a recorded run's first line names, and what --version prints.
std::string_view gameVersion();

}  // namespace zt::replay
