#pragma once
// A shell command line run from a test: its exit status and both outputs, caught in files.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/file_text.h"

namespace testsupport {

struct CommandRun {
    int status = -1;  // the exit status; -1 when a signal ended it
    std::string out;
    std::string err;
};

// `command` run by the shell, its standard output and error written to outPath and errPath.
inline CommandRun runCommand(const std::string& command, const std::string& outPath,
                             const std::string& errPath) {
    const int raw = std::system((command + " >'" + outPath + "' 2>'" + errPath + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(outPath), readFile(errPath)};
}

}  // namespace testsupport
