/*
 * Picks an encoder by the path's ending and a thread count by the machine.
 */
#include "tools/replay/video_encoders.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zt::replay {

const Encoder* encoderFor(const std::string& path) {
    for (const Encoder& encoder : kEncoders) {
        const size_t n = std::strlen(encoder.ending);
        // A path that is nothing but the ending finds none.
        if (path.size() > n && path.compare(path.size() - n, n, encoder.ending) == 0)
            return &encoder;
    }
    return nullptr;
}

int encoderThreads() {
    // An unknown processor count is reported as 0 and becomes 1.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

}  // namespace zt::replay
