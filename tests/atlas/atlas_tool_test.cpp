// zantoria-atlas as the build runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs the built tool as a separate process through the shell and judges it by its exit status,
// its stderr text and the files it leaves behind. Each test works in a scratch folder of its own,
// which is emptied before and removed after, so a check that a file does not exist speaks about
// this run alone. The tests expect status 0 for success, 1 for sources that cannot be turned into
// an atlas and 2 for a bad command line.
class AtlasTool : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = testsupport::scratchFolder() /
               ("zt_atlas_" + std::string(test->name()) + "_" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an interrupted run could carry the same
        // name; its old output would spoil the checks that nothing was written.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool with `arguments` (already quoted); returns its exit status.
    int run(const std::string& arguments) {
        // The redirection truncates stderr.txt on each call, so after several runs in one test the
        // file holds only the last run's messages.
        const std::string command = std::string("'") + ZT_ATLAS_TOOL + "' " + arguments + " 2>'" +
                                    (dir_ / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. When the shell did not exit
        // normally or could not be started the result is -1, which matches no status the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives an empty string, not an error, so callers that
        // compare contents must rule out emptiness themselves.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Appended, not "'" + path.string(): GCC 12 at -O3 reports a false overlap (-Wrestrict) when
    // a literal is put before a temporary string.
    static std::string quoted(const fs::path& path) {
        // Single quotes keep spaces and shell characters in the path literal; the path itself must
        // not contain a single quote.
        std::string text(1, '\'');
        text += path.string();
        text += '\'';
        return text;
    }

    static std::vector<fs::path> assetSources() {
        std::vector<fs::path> sources;
        // The order of directory entries is unspecified, so callers that depend on an order must
        // sort.
        for (const auto& entry : fs::directory_iterator(ZT_ATLAS_SOURCES)) {
            if (entry.path().extension() == ".txt") sources.push_back(entry.path());
        }
        return sources;
    }

    fs::path dir_;
};

// The atlas beside the game is exactly what the sources give, whatever order they come in.
TEST_F(AtlasTool, RebuildsTheShippedAtlasFromTheSources) {
    std::vector<fs::path> sources = assetSources();
    ASSERT_FALSE(sources.empty());
    // Sorting through reverse iterators leaves the list in descending order, so the tool gets the
    // sources back to front.
    std::sort(sources.rbegin(), sources.rend());
    std::string arguments = "--dds " + quoted(dir_ / "tex1.dds");
    for (const fs::path& source : sources) arguments.append(" ").append(quoted(source));
    ASSERT_EQ(run(arguments), 0) << read(dir_ / "stderr.txt");
    const std::string rebuilt = read(dir_ / "tex1.dds");
    // Two unreadable files would compare equal as empty strings, so the comparison below needs
    // this check.
    EXPECT_FALSE(rebuilt.empty());
    EXPECT_TRUE(rebuilt == read(ZT_ATLAS_DDS)) << "the built tex1.dds differs from its sources";
}

TEST_F(AtlasTool, StopsAtABadSourceNamingItsLineAndWritesNothing) {
    const fs::path bad = dir_ / "broken_sprite.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool reads it.
    std::ofstream(bad) << "# a sprite with a typo\ncell 1\nscale 2\npalette\n. none\nx ff0000\n"
                          "grid\n.x.\n.y.\nend\n";
    const fs::path out = dir_ / "tex1.dds";
    EXPECT_EQ(
        run("--dds " + quoted(out) + " --preview " + quoted(dir_ / "p.png") + " " + quoted(bad)),
        1);
    EXPECT_THAT(read(dir_ / "stderr.txt"), HasSubstr(bad.string() + ":9: column 2: 'y'"));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir_ / "p.png"));
}

TEST_F(AtlasTool, RejectsAnIncompleteSetOfSources) {
    std::vector<fs::path> sources = assetSources();
    ASSERT_FALSE(sources.empty());
    std::string arguments = "--dds " + quoted(dir_ / "tex1.dds");
    // Starting at 1 drops whichever source the directory listed first. The missing cell can
    // therefore vary, and the expected message leaves out its number.
    for (size_t i = 1; i < sources.size(); ++i) arguments.append(" ").append(quoted(sources[i]));
    EXPECT_EQ(run(arguments), 1);
    EXPECT_THAT(read(dir_ / "stderr.txt"), HasSubstr("no source draws cell"));
    EXPECT_FALSE(fs::exists(dir_ / "tex1.dds"));
}

// The icons come from the same run as the atlas: PNGs of the sizes asked for and the Windows .ico.
TEST_F(AtlasTool, WritesTheIconsAskedFor) {
    std::string arguments =
        "--dds " + quoted(dir_ / "tex1.dds") + " --icon 16:" + quoted(dir_ / "small.png") +
        " --icon 256:" + quoted(dir_ / "large.png") + " --ico " + quoted(dir_ / "ship.ico");
    for (const fs::path& source : assetSources()) arguments.append(" ").append(quoted(source));
    ASSERT_EQ(run(arguments), 0) << read(dir_ / "stderr.txt");
    // The PNG's width and height are the first two words of its header chunk.
    auto side = [](const std::string& png) {
        // The 24 bytes cover the 8-byte signature, the chunk's length and type, and the two sizes.
        // A result of -1 means no PNG and -2 a picture that is not square, so neither can pass for
        // a size.
        if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return -1;
        // Plain char may be signed, and a byte of 0x80 or more would then spread its sign bit over
        // the shifted result.
        auto byte = [&](size_t i) { return static_cast<unsigned char>(png[i]); };
        const int width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
        const int height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
        return width == height ? width : -2;
    };
    EXPECT_EQ(side(read(dir_ / "small.png")), 16);
    EXPECT_EQ(side(read(dir_ / "large.png")), 256);
    const std::string ico = read(dir_ / "ship.ico");
    ASSERT_GE(ico.size(), 6u);
    // The explicit length is needed because the literal contains zero bytes and would otherwise
    // end at the first one.
    EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\4\0", 6)) << "an icon of four images";
}

TEST_F(AtlasTool, RejectsABadIconRequestAndWritesNothing) {
    const fs::path source = assetSources().at(0);
    // 0 and 257 lie just outside the accepted sizes; the others lack a size or a path, or have a
    // size that is not purely digits.
    for (const char* request :
         {"0:x.png", "257:x.png", "x.png", "16:", ":x.png", "16x:x.png", "-16:x.png"}) {
        const fs::path out = dir_ / "tex1.dds";
        // One source alone is an incomplete set and would end with status 1, so status 2 shows
        // that the request was refused before the sources were judged.
        EXPECT_EQ(run("--dds " + quoted(out) + " --icon '" + request + "' " + quoted(source)), 2)
            << request;
        EXPECT_THAT(read(dir_ / "stderr.txt"), HasSubstr("usage:")) << request;
        EXPECT_FALSE(fs::exists(out)) << request;
    }
}

}  // namespace
