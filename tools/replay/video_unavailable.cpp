// The video writer of a build without FFmpeg (the cross builds): --video is refused before the run.
#include "tools/replay/video.h"

namespace zt::replay {

bool checkVideoRequest(VideoRequest&, std::string& error) {
    error = "this zantoria-replay was built without FFmpeg, so it writes no video";
    return false;
}

std::unique_ptr<VideoWriter> VideoWriter::open(const VideoRequest&, int, int, std::string& error) {
    error = "this zantoria-replay was built without FFmpeg, so it writes no video";
    return nullptr;
}

}  // namespace zt::replay
