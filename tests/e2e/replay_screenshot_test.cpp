// zantoria-replay's screenshots: PNGs of the presented frames, the trace left as it was, and the
// errors of the option, of its targets and of an input no controller can give.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/file_text.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kReplay = ZT_REPLAY_BINARY;

using ToolRun = testsupport::CommandRun;

using testsupport::readFile;

std::string scratch(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    for (char& c : file)
        if (c == '/') c = '_';  // parameterised names hold slashes
    return testsupport::scratchPath(file);
}

// A shell command line, its standard output and error caught.
ToolRun runCommand(const std::string& command) {
    return testsupport::runCommand(command, scratch("out"), scratch("err"));
}

ToolRun runTool(const std::string& args) {
    return runCommand("'" + kReplay + "' " + args);
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

bool readPng(const std::string& path, Image& image) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return false;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] =
            uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2];
    return true;
}

TEST(ReplayScreenshot, WritesThePresentedFramesAndLeavesTheTraceAsItWas) {
    const std::string first = scratch("first.png");
    const std::string last = scratch("last.png");
    const std::string again = scratch("again.png");
    const ToolRun plain = runTool("--seed 5 --frames 3");
    const ToolRun shots = runTool("--seed 5 --frames 3 --screenshot 1:'" + first +
                                  "' --screenshot 3:'" + last + "' --screenshot 3:'" + again + "'");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(shots.status, 0) << shots.err;
    EXPECT_EQ(shots.out, plain.out);
    EXPECT_EQ(shots.err, "");

    Image image;
    ASSERT_TRUE(readPng(first, image));
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 640);
    EXPECT_EQ(image.at(0, 0), 0x004040u);  // the teal field
    EXPECT_EQ(image.at(479, 320), 0x004040u);
    EXPECT_NE(image.at(240, 320), 0x004040u);  // the ship at the centre
    // Its picture, not a flat untextured square: the atlas beside the tool is found whatever the
    // caller's working directory (the test runs elsewhere).
    std::set<uint32_t> shipColours;
    for (int y = 290; y < 350; ++y)
        for (int x = 210; x < 270; ++x) shipColours.insert(image.at(x, y));
    EXPECT_GT(shipColours.size(), 4u);
    Image same;
    ASSERT_TRUE(readPng(last, image));
    ASSERT_TRUE(readPng(again, same));
    EXPECT_EQ(image.rgb, same.rgb);
}

struct ErrorCase {
    const char* name;
    std::string args;
    int status;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplayScreenshotErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReplayScreenshotErrors, FailWithOneLine) {
    std::string args = GetParam().args;
    const std::string input = scratch("input.txt");
    std::ofstream(input) << "# no controller holds both ends of an axis\n5 F\n2 Fud\n";
    const size_t at = args.find("INPUT");
    if (at != std::string::npos) args.replace(at, 5, "'" + input + "'");
    // Targets that exist and are no regular file: a folder, and a FIFO no one reads.
    const size_t folder = args.find("FOLDER");
    if (folder != std::string::npos)
        args.replace(folder, 6, "'" + testsupport::scratchFolder().string() + "'");
    const size_t fifo = args.find("FIFO");
    if (fifo != std::string::npos) {
        const std::string path = scratch("target.fifo");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        args.replace(fifo, 4, "'" + path + "'");
    }

    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, GetParam().status);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    if (GetParam().status == 2) {
        EXPECT_EQ(run.out, "");  // nothing of a trace for a run that never started
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayScreenshotErrors,
    ::testing::Values(
        ErrorCase{"frame_zero", "--frames 3 --screenshot 0:x.png", 2, "FRAME a whole number"},
        ErrorCase{"no_colon", "--frames 3 --screenshot 2", 2, "FRAME:PATH.png"},
        ErrorCase{"no_path", "--frames 3 --screenshot 2:", 2, "needs a file name"},
        ErrorCase{"past_the_last_frame", "--frames 3 --screenshot 4:x.png", 2,
                  "frame 4 is past the last frame"},
        ErrorCase{"opposite_directions_in_pictures",
                  "--frames 9 --input INPUT --screenshot 2:x.png", 2,
                  "input.txt:3: 'u' with 'd' or 'l' with 'r' is no position"},
        ErrorCase{"unwritable", "--seed 1 --frames 2 --screenshot 1:/nonexistent/dir/x.png", 1,
                  "cannot write screenshot '/nonexistent/dir/x.png'"},
        ErrorCase{"folder_target", "--frames 2 --screenshot 1:FOLDER", 2,
                  "exists and is not a regular file"},
        ErrorCase{"device_target", "--frames 2 --screenshot 1:/dev/null", 2,
                  "screenshot target '/dev/null' exists and is not a regular file"},
        ErrorCase{"fifo_target", "--frames 2 --screenshot 1:FIFO", 2,
                  "target.fifo' exists and is not a regular file"},
        ErrorCase{"control_characters", "--frames 2 --screenshot '1:/nonexistent/a\nb.png'", 1,
                  "cannot write screenshot '/nonexistent/a\\nb.png'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Targets that would write through a link or over the atlas the run reads: refused before the run
// with one line and status 2, whatever was there left byte for byte as it was.
struct GuardCase {
    const char* name;
    const char* message;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplayScreenshotGuards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ReplayScreenshotGuards, RefuseBeforeTheRunAndLeaveEverythingAsItWas) {
    const std::string name = GetParam().name;
    // A copy of the tool with the atlas beside it, so a tool that did write over its atlas spoils
    // only the scratch folder's (the copy run by the emulator in a cross build).
    const std::filesystem::path folder = scratch("tool");
    const std::filesystem::path tool = folder / "zantoria-replay";
    const std::filesystem::path atlas = folder / "tex1.dds";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::filesystem::copy_file(ZT_REPLAY_PROGRAM, tool);
    std::filesystem::copy_file(std::filesystem::path(ZT_REPLAY_PROGRAM).parent_path() / "tex1.dds",
                               atlas);
    const std::string atlasBefore = readFile(atlas);
    ASSERT_GT(atlasBefore.size(), 128u);
    const std::string victim = scratch("victim.txt");
    std::ofstream(victim) << "the user's own file\n";
    const std::string shotLink = scratch("shot.png");
    std::string command;  // what runs before the tool, in the same shell
    std::string target;
    if (name == "link_to_a_file") {
        ASSERT_EQ(symlink(victim.c_str(), shotLink.c_str()), 0);
        target = shotLink;
    } else if (name == "link_to_the_atlas") {
        ASSERT_EQ(symlink(atlas.c_str(), shotLink.c_str()), 0);
        target = shotLink;
    } else if (name == "dangling_link") {
        ASSERT_EQ(symlink(scratch("nowhere.png").c_str(), shotLink.c_str()), 0);
        target = shotLink;
    } else if (name == "the_atlas") {
        target = atlas.string();
    } else if (name == "the_atlas_from_its_folder") {
        command = "cd '" + folder.string() + "' && ";
        target = "tex1.dds";
    } else if (name == "the_atlas_through_a_linked_folder") {
        const std::string linked = scratch("bin");
        ASSERT_EQ(symlink(folder.c_str(), linked.c_str()), 0);
        target = linked + "/tex1.dds";
    } else if (name == "a_hard_link_to_the_atlas") {
        ASSERT_EQ(::link(atlas.c_str(), scratch("tex1.dds").c_str()), 0);
        target = scratch("tex1.dds");
    }
    const ToolRun run = runCommand(command + ZT_EMULATOR " '" + tool.string() +
                                   "' --seed 1 --frames 2 --screenshot 1:'" + target + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");  // refused before the run: no trace at all
    const std::string& message = run.err;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    EXPECT_TRUE(readFile(atlas) == atlasBefore) << "the atlas was written over";
    EXPECT_EQ(readFile(victim), "the user's own file\n");
    EXPECT_FALSE(std::filesystem::exists(scratch("nowhere.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayScreenshotGuards,
    ::testing::Values(
        GuardCase{"link_to_a_file", "shot.png' is a symbolic link"},
        GuardCase{"link_to_the_atlas", "shot.png' is a symbolic link"},
        GuardCase{"dangling_link", "shot.png' is a symbolic link"},
        GuardCase{"the_atlas", "tex1.dds' is the atlas the run reads"},
        GuardCase{"the_atlas_from_its_folder",
                  "screenshot target 'tex1.dds' is the atlas the run reads"},
        GuardCase{"the_atlas_through_a_linked_folder", "bin/tex1.dds' is the atlas the run reads"},
        GuardCase{"a_hard_link_to_the_atlas", "tex1.dds' is the atlas the run reads"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a system with no font at all the run goes on without its text lines, and says so in one
// line; the trace is the same as with the fonts.
TEST(ReplayScreenshot, NoFontAtAllIsOneLineAndTheRunGoesOn) {
    const std::string fonts = scratch("no-fonts");
    ASSERT_TRUE(std::filesystem::create_directory(fonts));
    std::ofstream(fonts + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts << "</dir><cachedir>" << fonts
        << "</cachedir></fontconfig>\n";
    const std::string shot = scratch("shot.png");
    const ToolRun plain = runTool("--seed 5 --frames 3");
    const ToolRun bare = runCommand("FONTCONFIG_FILE='" + fonts + "/fonts.conf' '" + kReplay +
                                    "' --seed 5 --frames 3 --screenshot 3:'" + shot + "'");
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.err, "zantoria-replay: no Japanese gothic font found; the text is not drawn\n");
    EXPECT_EQ(bare.out, plain.out);
    Image image;
    ASSERT_TRUE(readPng(shot, image));
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(plain.err, "");  // with the fonts, nothing is said
}

// A regular file the user names is theirs to replace: it becomes the picture, shorter or longer.
TEST(ReplayScreenshot, WritesOverAnExistingRegularFile) {
    const std::string shot = scratch("existing.png");
    std::ofstream(shot) << std::string(2'000'000, 'x');
    const ToolRun run = runTool("--seed 5 --frames 1 --screenshot 1:'" + shot + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    Image image;
    ASSERT_TRUE(readPng(shot, image));
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(readFile(shot).find("xxxx"), std::string::npos);  // nothing of the old text is left
}

// Run from a working directory that has been removed, a relative path cannot be made absolute.
// Taken as it is, it would name a file beside the tool once the run moves there for the atlas.
TEST(ReplayScreenshot, RefusesARelativePathWhenTheWorkingDirectoryIsGone) {
    const std::string gone = scratch("gone");
    const std::string out = scratch("out");
    const std::string err = scratch("err");
    const std::string name = "zt-screenshot-" + std::to_string(getpid()) + ".png";
    const std::filesystem::path besideTheTool = std::filesystem::path(kReplay).parent_path() / name;
    const std::string shot = "2:" + name;
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0)
            _exit(100);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execl(kReplay.c_str(), kReplay.c_str(), "--frames", "2", "--screenshot", shot.c_str(),
              static_cast<char*>(nullptr));
        _exit(101);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    const bool strayShot = std::filesystem::exists(besideTheTool);
    std::filesystem::remove(besideTheTool);

    EXPECT_FALSE(strayShot) << "a screenshot was written beside the tool";
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(readFile(out), "");
    const std::string message = readFile(err);
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_NE(message.find("cannot tell where screenshot '" + name +
                           "' goes: the working directory cannot be read"),
              std::string::npos)
        << message;
}

}  // namespace

// Every span kernel and the general path draw the program's frames alike, texel for texel: runs
// in which the kernels once read a neighbouring texel inside magnified sprites and shots (the
// pixels named), where their stepped texel coordinates drifted from the general path's.
TEST(ReplayScreenshot, EveryDrawingPathGivesTheSameFrames) {
    const struct {
        int seed, frames;
        int x, y;
    } runs[] = {{3, 600, 240, 229}, {6, 2700, 130, 174}, {2, 2100, 346, 304}};
    const std::string input = std::string(ZT_SOURCE_DIR) + "/tests/replay/golden/long_input.txt";
    for (const auto& r : runs) {
        Image reference;
        for (const char* kernel : {"general", "portable", "wide", "wide16"}) {
            const std::string shot = scratch(std::string(kernel) + ".png");
            setenv("ZT_SPAN_KERNEL", kernel, 1);
            const ToolRun run =
                runTool("--seed " + std::to_string(r.seed) + " --frames " +
                        std::to_string(r.frames) + " --input '" + input + "' --screenshot " +
                        std::to_string(r.frames) + ":'" + shot + "'");
            unsetenv("ZT_SPAN_KERNEL");
            ASSERT_EQ(run.status, 0) << run.err;
            Image image;
            ASSERT_TRUE(readPng(shot, image));
            std::remove(shot.c_str());
            if (reference.rgb.empty()) {
                reference = image;
                continue;
            }
            EXPECT_EQ(image.at(r.x, r.y), reference.at(r.x, r.y))
                << kernel << ", seed " << r.seed << ", frame " << r.frames;
            EXPECT_TRUE(image.rgb == reference.rgb)
                << kernel << ", seed " << r.seed << ", frame " << r.frames;
        }
    }
}
