// The temporary name a file is written under beside its target: in the same folder, never longer
// than the folder takes, and refused for a target no folder could hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tools/replay/temporary_file.h"

namespace zt::replay {
namespace {

TEST(TemporaryFileTest, NameIsCutToFitTheFolder) {
    const std::string e = "\xC3\xA9";  // one character in two bytes
    struct Case {
        std::string fileName;
        size_t nameMax;
        std::string expected;
    };
    const Case cases[] = {
        {"run.zrp", 255, ".run.zrp.XXXXXX"},
        {std::string(247, 'a'), 255, "." + std::string(247, 'a') + ".XXXXXX"},
        {std::string(255, 'a'), 255, "." + std::string(247, 'a') + ".XXXXXX"},
        // The cut falls inside the character: the whole character goes.
        {std::string(246, 'a') + e + "b", 255, "." + std::string(246, 'a') + ".XXXXXX"},
        {std::string(245, 'a') + e + "b", 255, "." + std::string(245, 'a') + e + ".XXXXXX"},
        {"abc", 8, "..XXXXXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.size());
        const std::string name = temporaryNameFor(c.fileName, c.nameMax);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), c.nameMax);
    }
}

TEST(TemporaryFileTest, OpensBesideATargetAsLongAsTheFolderTakes) {
    const std::filesystem::path folder = testsupport::scratchPath("temporary_beside");
    std::filesystem::create_directories(folder);
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 8);
    for (const size_t length : {size_t{5}, static_cast<size_t>(nameMax)}) {
        const std::filesystem::path target = folder / std::string(length, 't');
        std::string temp;
        const int fd = openTemporaryBeside(target, temp);
        ASSERT_GE(fd, 0) << length << ": " << std::strerror(errno);
        close(fd);
        EXPECT_EQ(std::filesystem::path(temp).parent_path(), folder);
        EXPECT_TRUE(std::filesystem::is_regular_file(temp));
        // What it was made for: the whole file renamed over the target.
        EXPECT_EQ(std::rename(temp.c_str(), target.c_str()), 0) << std::strerror(errno);
        std::filesystem::remove(target);
    }
    // A target longer than the folder takes could never be renamed to: refused at once.
    std::string temp;
    errno = 0;
    EXPECT_EQ(
        openTemporaryBeside(folder / std::string(static_cast<size_t>(nameMax) + 1, 't'), temp), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace zt::replay
