#pragma once
// The command line of zantoria-replay: [--seed S] --frames N [--input FILE]
// [--screenshot FRAME:PATH.png]... [--video PATH [--video-scale N]], or FILE.zrp [--seed S]
// [--frames N] [--screenshot ...]... [--video ...], or --help (-h) or --version alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::replay {

// Writes the back buffer presented in frame `frame` (1-based) as a PNG at `path`.
struct ScreenshotRequest {
    uint64_t frame = 0;
    std::string path;
};

struct ReplayOptions {
    std::optional<uint32_t> seed;  // absent: the calendar time, as the game does
    uint64_t frames = 0;
    bool framesGiven = false;               // a recorded run gives its own count otherwise
    std::optional<std::string> replayPath;  // a recorded run (.zrp): its seed, input and count
    std::optional<std::string> inputPath;
    std::vector<ScreenshotRequest> screenshots;  // in the order given
    std::optional<std::string> videoPath;        // every frame encoded to this file
    int videoScale = 1;                          // each pixel as N x N pixels of the video
    bool trace = false;                          // --trace: the trace with pictures of a .zrp too
    bool help = false;                           // --help or -h: print the usage, run nothing
    bool version = false;                        // --version: print the version, run nothing
};

// Whether the run prints its trace: always, but for a recorded run whose pictures (screenshots or
// a video) are what was asked for, unless --trace asks for it too.
bool printsTrace(const ReplayOptions& options);

// The usage line and what each option does, for --help.
const char* replayHelp();

// Parses the arguments after the program name. Returns false with a one-line message on the
// first problem. --help, -h or --version in the place of an option ends the parse there with that
// request set and nothing else checked. With a recorded run, screenshots past its end are found
// once it is read (checkScreenshotFrames).
bool parseReplayOptions(const std::vector<std::string_view>& args, ReplayOptions& options,
                        std::string& error);

// False with a one-line message when a screenshot asks for a frame past options.frames.
bool checkScreenshotFrames(const ReplayOptions& options, std::string& error);

}  // namespace zt::replay
