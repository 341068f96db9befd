#pragma once
// The endings zantoria-replay --video knows, each with what it is written by: the container, the
// encoder, the pixels the encoder is given and its options.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <array>
#include <cstdint>
#include <string>

namespace zt::replay {

struct EncoderOption {
    const char* name = nullptr;  // none: the end of the list
    const char* value = nullptr;
};

// One ending the writer knows: its container, its encoder, the pixels it is given and its options
// (FFmpeg's names, the encoder's own or any encoder's), with more for a large frame.
struct Encoder {
    const char* ending;
    const char* muxer;
    const char* codec;
    // The frames' own X8R8G8B8 words are copied as they are, PAL8 goes through each frame's
    // palette, any other format through the scaler.
    AVPixelFormat pixels;
    std::array<EncoderOption, 8> options;
    std::array<EncoderOption, 2> largeFrameOptions;
    // About the memory the encoder maps per pixel of a large frame, its threads' included, as
    // measured (FFV1 sets aside a packet's worst case, up to 2 GiB; libvpx a token buffer).
    int workingBytesPerPixel;
};

// The frames' own X8R8G8B8 words, as FFmpeg names them in memory.
inline constexpr AVPixelFormat kSourceFormat = AV_PIX_FMT_0RGB32;

inline constexpr Encoder kEncoders[] = {
    // A key frame every 3 s (100 frames), to seek in a shared clip. A large frame takes some
    // 100 MB in x264: its threads share one frame (slices), none held back for look-ahead or
    // B-frames.
    {".mp4",
     "mp4",
     "libx264",
     AV_PIX_FMT_YUV420P,
     {{{"preset", "veryfast"}, {"crf", "18"}, {"g", "100"}}},
     {{{"x264-params", "sliced-threads=1:rc-lookahead=0:bframes=0"}}},
     56},
    // Constant quality, as fast as libvpx goes; a large frame encoded as it comes, none held back
    // for the alternate reference.
    {".webm",
     "webm",
     "libvpx-vp9",
     AV_PIX_FMT_YUV420P,
     {{{"b", "0"},
       {"crf", "30"},
       {"deadline", "realtime"},
       {"cpu-used", "8"},
       {"row-mt", "1"},
       {"tile-columns", "1"},
       {"g", "100"}}},
     {{{"lag-in-frames", "0"}}},
     96},
    // Lossless in the frames' own format, so a decoded frame is the frame drawn; version 3 has
    // slices, which its threads encode side by side, each with a check sum.
    {".mkv", "matroska", "ffv1", kSourceFormat, {{{"level", "3"}, {"slicecrc", "1"}}}, {}, 120},
    {".gif", "gif", "gif", AV_PIX_FMT_PAL8, {}, {}, 6},
};

// Frames of more pixels than this are encoded with the large-frame options too (1920 x 1080: from
// --video-scale 3 on).
inline constexpr int64_t kLargeFrame = 1920 * 1080;

// The encoder of the path's ending; null for an ending no encoder has.
const Encoder* encoderFor(const std::string& path);

// The machine's processors, up to 8: each of an encoder's threads may hold a frame of its own, so
// a large frame does not take memory by the processor count (libvpx takes no count as one).
int encoderThreads();

}  // namespace zt::replay
