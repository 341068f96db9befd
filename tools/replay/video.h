#pragma once
// zantoria-replay --video: every presented frame encoded through FFmpeg's libraries at the game's
// 33 1/3 frames a second, by the file's ending: .mp4 H.264 (libx264), .webm VP9 (libvpx), .mkv
// FFV1 (lossless, the frames' own RGB), .gif a palette of each frame's own colours. --video-scale
// N enlarges each pixel to N x N. The program's thread hands frames over through a small queue and
// a thread of the writer's own encodes them, so neither waits on the other while the queue has
// room.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host.h"

namespace zt::replay {

inline constexpr int kMaxVideoScale = 8;

struct VideoRequest {
    std::string path;
    int scale = 1;
    uint64_t frames = 0;    // how many will come, for the progress line
    bool progress = false;  // a progress line on standard error
};

// Whether the request can be honoured, before anything runs: an ending the writer knows, an
// encoder this FFmpeg has, and a target that is a regular file or nothing yet (never a symbolic
// link). False with a one-line reason.
bool checkVideoRequest(VideoRequest& request, std::string& error);

class VideoWriter {
  public:
    // Opens the file for frames of width x height. Null with a one-line reason.
    static std::unique_ptr<VideoWriter> open(const VideoRequest& request, int width, int height,
                                             std::string& error);
    virtual ~VideoWriter() = default;

    // Copies a frame into the queue, waiting while it is full. False once encoding has failed.
    virtual bool push(const host::FrameView& frame) = 0;
    // Encodes what is queued and closes the file; a run that failed keeps no video (keep false).
    // False with a one-line reason when encoding failed, the partial file then removed.
    virtual bool finish(bool keep, std::string& error) = 0;
};

}  // namespace zt::replay
