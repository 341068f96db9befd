// zantoria-replay --video: the written file decoded with FFmpeg's own libraries (frames, size,
// rate; the lossless .mkv frame for frame against the tool's screenshots), and the targets and
// failures it refuses or cleans up after.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tool_run.h"

namespace zt::replay {

namespace {

struct Decoded {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    AVRational rate = {0, 1};
    std::vector<double> seconds;                  // each frame's time
    std::vector<std::vector<uint8_t>> rgbFrames;  // RGB24, when asked for
};

// Every frame of the file's video stream, through FFmpeg's demuxer and decoder.
Decoded decode(const std::string& path, bool keepPixels) {
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open";
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        out.error = "no video stream";
        avformat_close_input(&format);
        return out;
    }
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.rate = stream->avg_frame_rate.num != 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            out.seconds.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                  av_q2d(stream->time_base));
            if (keepPixels) {
                toRgb = sws_getCachedContext(toRgb, frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_RGB24,
                                             SWS_POINT, nullptr, nullptr, nullptr);
                std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
                uint8_t* planes[] = {rgb.data()};
                int strides[] = {frame->width * 3};
                sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
                out.rgbFrames.push_back(std::move(rgb));
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
            take();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    out.ok = true;
    return out;
}

std::vector<uint8_t> readPngRgb(const std::string& path, int& width, int& height) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

std::string input() {
    return "--seed 11 --input '" + kGolden + "/mixed_input.txt'";
}

std::vector<std::string> inputArgs() {
    return {"--seed", "11", "--input", kGolden + "/mixed_input.txt"};
}

// The tool started as a child of the test's own, standard output and error to files, the signals
// it handles at their defaults (whatever the test's runner ignores).
pid_t startTool(const std::vector<std::string>& args, const std::string& out,
                const std::string& err) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv = {const_cast<char*>(kReplay.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(kReplay.c_str(), argv.data());
    _exit(127);
}

// Waits for the child up to the given time, killing it after; its raw status and usage.
bool waitTool(pid_t pid, std::chrono::seconds bound, int& status, rusage& usage) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    return false;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

struct Format {
    const char* ending;
    int scale;
};

class VideoFormatTest : public ::testing::TestWithParam<Format> {};

TEST_P(VideoFormatTest, HoldsEveryFrameAtTheGamesRateAndSize) {
    const Format& f = GetParam();
    const std::string path = scratchPath(std::string("run") + f.ending);
    const ToolRun run = runTool(input() + " --frames 45 --video '" + path + "' --video-scale " +
                                std::to_string(f.scale));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress line when standard error is no terminal
    const Decoded video = decode(path, false);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.seconds.size(), 45u);
    EXPECT_EQ(video.width, 480 * f.scale);
    EXPECT_EQ(video.height, 640 * f.scale);
    // 33 1/3 frames a second: each frame 30 ms after the one before.
    ASSERT_GE(video.seconds.size(), 2u);
    for (size_t i = 1; i < video.seconds.size(); ++i)
        EXPECT_NEAR(video.seconds[i] - video.seconds[i - 1], 0.03, 1e-6) << "frame " << i;
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Endings, VideoFormatTest,
                         ::testing::Values(Format{".mp4", 1}, Format{".webm", 1}, Format{".mkv", 2},
                                           Format{".gif", 1}),
                         [](const auto& info) {
                             return std::string(info.param.ending + 1) + "_x" +
                                    std::to_string(info.param.scale);
                         });

// The lossless file holds the frames the device drew: the same pixels as the tool's screenshots
// of those frames, at scale 1 and, pixel for pixel enlarged, at scale 3.
TEST(VideoTest, LosslessFramesAreTheScreenshots) {
    // The enlarged run is short: its frames are nine times the size, and two show the scaling.
    struct Case {
        int scale;
        int frames;
        std::vector<int> shots;
    };
    for (const Case& c : {Case{1, 60, {1, 37, 60}}, Case{3, 12, {1, 12}}}) {
        const int scale = c.scale;
        const std::vector<int>& shots = c.shots;
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::string path = scratchPath("lossless.mkv");
        std::string args = input() + " --frames " + std::to_string(c.frames) + " --video '" + path +
                           "' --video-scale " + std::to_string(scale);
        for (int frame : shots)
            args += " --screenshot " + std::to_string(frame) + ":" +
                    scratchPath("shot" + std::to_string(frame) + ".png");
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Decoded video = decode(path, true);
        ASSERT_TRUE(video.ok) << video.error;
        ASSERT_EQ(video.rgbFrames.size(), static_cast<size_t>(c.frames));
        for (int frame : shots) {
            int width = 0, height = 0;
            const std::vector<uint8_t> shot =
                readPngRgb(scratchPath("shot" + std::to_string(frame) + ".png"), width, height);
            ASSERT_EQ(width, 480);
            ASSERT_EQ(height, 640);
            const std::vector<uint8_t>& decoded = video.rgbFrames[static_cast<size_t>(frame - 1)];
            size_t differ = 0;
            for (int y = 0; y < height * scale; ++y)
                for (int x = 0; x < width * scale; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (decoded[(static_cast<size_t>(y) * width * scale + x) * 3 + c] !=
                            shot[(static_cast<size_t>(y / scale) * width + x / scale) * 3 + c])
                            ++differ;
            EXPECT_EQ(differ, 0u) << "frame " << frame;
        }
        std::filesystem::remove(path);
    }
}

// Refused before the run, with status 2 and nothing written: what is no file to write a video
// to, a link, an ending with no encoder, a bad scale.
TEST(VideoTest, RefusesATargetItMustNotWriteBeforeTheRun) {
    const std::string folder = scratchPath("a_folder.mp4");
    std::filesystem::create_directory(folder);
    const std::string kept = scratchPath("kept.mp4");
    writeFile(kept, "someone's clip");
    const std::string link = scratchPath("link.mp4");
    std::filesystem::create_symlink(kept, link);
    const std::string pipe = scratchPath("pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string dangling = scratchPath("dangling.mp4");
    std::filesystem::create_symlink(scratchPath("nothing_there.mp4"), dangling);
    struct Case {
        std::string args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--video '" + folder + "'", "is not a regular file"},
        {"--video '" + pipe + "'", "is not a regular file"},
        {"--video '" + link + "'", "is a symbolic link"},
        {"--video '" + dangling + "'", "is a symbolic link"},
        {"--video '" + scratchPath("run.avi") + "'", "ending in .mp4, .webm, .mkv or .gif"},
        {"--video '" + scratchPath("x.mp4") + "' --video-scale 0", "--video-scale must be"},
        {"--video '" + scratchPath("x.mp4") + "' --video-scale 9", "--video-scale must be"},
        {"--video-scale 2", "--video-scale needs --video"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(input() + " --frames 5 " + c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
    EXPECT_EQ(readFile(kept), "someone's clip");
    EXPECT_FALSE(std::filesystem::exists(scratchPath("x.mp4")));
    EXPECT_FALSE(std::filesystem::exists(scratchPath("nothing_there.mp4")));
}

// A disk that fills while encoding (here a file size limit, whose signal the tool takes as the
// failed write it is, whether or not it was started with the signal ignored): status 1, one line,
// and neither the video nor its temporary file left; a file of the same name from before stays as
// it was. A run that fails otherwise leaves no video either.
TEST(VideoTest, AFullDiskEndsTheRunAndLeavesNoPartOfTheVideo) {
    const std::string folder = scratchPath("full");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/run.mkv";
    writeFile(path, "an older clip");
    const std::string err = scratchPath("full.err");
    for (const char* disposition : {"trap '' XFSZ; ", ""}) {
        SCOPED_TRACE(disposition);
        const int raw =
            std::system((std::string(disposition) + "ulimit -f 64; '" + kReplay + "' " + input() +
                         " --frames 300 --video '" + path + "' >/dev/null 2>'" + err + "'")
                            .c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        const std::string message = readFile(err);
        EXPECT_EQ(message.find("zantoria-replay: cannot write the video"), 0u) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        EXPECT_EQ(readFile(path), "an older clip");
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"run.mkv"})
            << "a temporary file was left behind";
    }

    // A run that fails for another reason (a screenshot that cannot be written) keeps no video.
    const std::string other = folder + "/other.mp4";
    const ToolRun failed = runTool(input() + " --frames 20 --video '" + other +
                                   "' --screenshot 5:'" + folder + "/no such folder/x.png'");
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"run.mkv"})
        << "a temporary file was left behind";
}

// A signal while encoding ends the tool as it ends a process by default, and leaves neither the
// video nor its temporary file; a file of the same name from before stays as it was.
TEST(VideoTest, ASignalEndsTheRunAndLeavesNoPartOfTheVideo) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string folder = scratchPath("signal" + std::to_string(signal));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/run.mkv";
        writeFile(path, "an older clip");
        std::vector<std::string> args = inputArgs();
        args.insert(args.end(), {"--frames", "100000", "--video", path});
        const pid_t pid = startTool(args, "/dev/null", scratchPath("err"));
        // Signalled once frames have reached the file being written.
        bool encoding = false;
        for (int i = 0; i < 1500 && !encoding; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::error_code ignored;
            for (const std::string& name : filesIn(folder))
                if (name != "run.mkv" && std::filesystem::file_size(folder + "/" + name, ignored) >
                                             std::uintmax_t{65536})
                    encoding = true;
        }
        EXPECT_TRUE(encoding) << "no frame was written: " << readFile(scratchPath("err"));
        kill(pid, signal);
        int status = 0;
        rusage usage{};
        ASSERT_TRUE(waitTool(pid, std::chrono::seconds(30), status, usage));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "status " << status << ": " << readFile(scratchPath("err"));
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"run.mkv"});
        EXPECT_EQ(readFile(path), "an older clip");
    }
}

// A recorded run that went its own way is no video of that run: status 1, and an older video of
// that name stays as it was.
TEST(VideoTest, ADesyncedReplayKeepsNoVideo) {
    const std::string folder = scratchPath("desync");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/run.gif";
    writeFile(path, "an older clip");
    const std::string replay = scratchPath("desync.zrp");
    writeFile(replay, "zantoria replay 1 seed 11\n40 F\nframes 40\ncheck 20 0123456789abcdef\n");
    const ToolRun run = runTool("'" + replay + "' --video '" + path + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zantoria-replay: desync at or before frame 20\n");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"run.gif"});
    EXPECT_TRUE(readFile(path) == "an older clip") << "the older video was replaced";
}

// A name as long as the folder takes is written, through a temporary name cut to fit.
TEST(VideoTest, WritesANameAsLongAsTheFolderTakes) {
    const std::string folder = scratchPath("long");
    std::filesystem::create_directory(folder);
    const std::string name = std::string(255 - 4, 'v') + ".gif";
    const ToolRun run = runTool(input() + " --frames 3 --video '" + folder + "/" + name + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{name});
}

// A large frame is encoded lean: at the largest scale x264 and GIF stay under 1 GB however many
// processors the machine has, libvpx and FFV1 within their own buffers for a frame that size
// (FFV1 sets aside the worst case of a packet, libvpx a token buffer), which no thread count
// changes. The peak resident size of the whole tool.
TEST(VideoTest, TheLargestScalePeaksWithinItsBound) {
    if (kAddressSanitizer || kThreadSanitizer)
        GTEST_SKIP() << "a sanitizer's own memory would be measured too";
    struct Case {
        const char* ending;
        long boundMiB;
    };
    for (const Case& c :
         {Case{".mp4", 1000}, Case{".gif", 1000}, Case{".webm", 1700}, Case{".mkv", 2450}}) {
        const std::string path = scratchPath(std::string("large") + c.ending);
        std::vector<std::string> args = inputArgs();
        args.insert(args.end(), {"--frames", "24", "--video", path, "--video-scale", "8"});
        const pid_t pid = startTool(args, "/dev/null", scratchPath("err"));
        int status = 0;
        rusage usage{};
        ASSERT_TRUE(waitTool(pid, std::chrono::seconds(120), status, usage)) << c.ending;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.ending << ": " << readFile(scratchPath("err"));
        const long peakMiB = usage.ru_maxrss / 1024;
        EXPECT_LT(peakMiB, c.boundMiB) << c.ending;
        RecordProperty(std::string("peak_mib") + c.ending, std::to_string(peakMiB));
        std::filesystem::remove(path);
    }
}

// Short of memory for a large video: one line of the tool's own, status 1, before the run, rather
// than the encoder's own report and a reason that does not say what ran short.
TEST(VideoTest, TooLittleMemoryForALargeVideoIsOneLine) {
    if (kAddressSanitizer || kThreadSanitizer)
        GTEST_SKIP() << "a sanitizer needs a vast address space";
    for (const char* ending : {".mp4", ".webm", ".mkv"}) {
        const std::string path = scratchPath(std::string("short") + ending);
        const std::string err = scratchPath("short.err");
        const int raw = std::system(("ulimit -v 1000000; '" + kReplay + "' " + input() +
                                     " --frames 5 --video-scale 8 --video '" + path +
                                     "' >/dev/null 2>'" + err + "'")
                                        .c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << ending;
        const std::string message = readFile(err);
        EXPECT_EQ(message.find("zantoria-replay: not enough memory for a video of 3840 x 5120"), 0u)
            << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace zt::replay
