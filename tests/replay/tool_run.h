#pragma once
// Runs the built zantoria-replay from a test: its status and both outputs, through files of the
// running test's own in the scratch folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/file_text.h"
#include "tests/support/scratch_folder.h"

namespace zt::replay {

inline const std::string kReplay = ZT_REPLAY_BINARY;
inline const std::string kGolden = ZT_GOLDEN_DIR;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kThreadSanitizer = false;
#endif

using testsupport::readFile;
using testsupport::writeFile;

using ToolRun = testsupport::CommandRun;

// A file name of the running test's own, since ctest runs tests side by side.
inline std::string scratchPath(const std::string& suffix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return testsupport::scratchPath(name + "." + suffix);
}

inline ToolRun runTool(const std::string& args) {
    return testsupport::runCommand("'" + kReplay + "' " + args, scratchPath("out"),
                                   scratchPath("err"));
}

}  // namespace zt::replay
