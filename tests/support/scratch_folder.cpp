/*
 * Gives the test program one folder of its own. The first call to scratchFolder builds a static
 * object that creates the folder, later calls return the same path, and the object's destructor
 * removes it at normal exit.
 */
#include "tests/support/scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testsupport {
namespace {

namespace fs = std::filesystem;

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

fs::path makeFolder() {
    const fs::path base = fs::temp_directory_path();
#if defined(_WIN32)
    // A folder that already exists makes create_directory return false, so the next number is
    // tried; other errors throw and end the loop.
    for (unsigned attempt = 0;; ++attempt) {
        const fs::path candidate =
            base / ("zt-tests-" + std::to_string(processId()) + "-" + std::to_string(attempt));
        if (fs::create_directory(candidate)) return candidate;
    }
#else
    std::string pattern = (base / "zt-tests-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(("scratch folder " + pattern).c_str());
        std::abort();
    }
    return pattern;
#endif
}

class Scratch {
  public:
    Scratch() : path_(makeFolder()), owner_(processId()) {}
    // A forked child that exits (a death test) leaves the folder to its parent.
    ~Scratch() {
        if (processId() != owner_) return;
        // A failed removal lands in the error code, as an exception leaving a destructor would end
        // the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    int owner_;
};

}  // namespace

const fs::path& scratchFolder() {
    static const Scratch scratch;
    return scratch.path();
}

std::string scratchPath(const std::string& name) {
    return (scratchFolder() / name).string();
}

}  // namespace testsupport
