// zantoria-replay --video: the written file decoded with FFmpeg's own libraries (frames, size,
// rate; the lossless .mkv frame for frame against the tool's screenshots), and the targets and
// failures it refuses or cleans up after.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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

// A disk that fills while encoding (here a file size limit): status 1, one line, and neither the
// video nor its temporary file left; a file of the same name from before stays as it was. A run
// that fails otherwise leaves no video either.
TEST(VideoTest, AFullDiskEndsTheRunAndLeavesNoPartOfTheVideo) {
    const std::string folder = scratchPath("full");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/run.mkv";
    writeFile(path, "an older clip");
    const std::string err = scratchPath("full.err");
    const int raw = std::system(("trap '' XFSZ; ulimit -f 64; '" + kReplay + "' " + input() +
                                 " --frames 300 --video '" + path + "' >/dev/null 2>'" + err + "'")
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    const std::string message = readFile(err);
    EXPECT_EQ(message.find("zantoria-replay: cannot write the video"), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_EQ(readFile(path), "an older clip");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";

    // A run that fails for another reason (a screenshot that cannot be written) keeps no video.
    const std::string other = folder + "/other.mp4";
    const ToolRun failed = runTool(input() + " --frames 20 --video '" + other +
                                   "' --screenshot 5:'" + folder + "/no such folder/x.png'");
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(other));
    files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

}  // namespace zt::replay
