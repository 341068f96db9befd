/*
 * Turns the command line of zantoria-replay into a ReplayOptions, or into one line saying what is
 * wrong with it. parseReplayOptions goes through the arguments once, checking each value as it is
 * taken. Rules that join two options wait until the loop is over, so the options may come in any
 * order. Without a recorded run it ends in checkScreenshotFrames; with one it returns before that,
 * because the command line need not give the frame count.
 */
#include "tools/replay/replay_options.h"

#include <limits>

#include "tools/replay/replay_file.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

// A whole number the option accepts: decimal digits only, no larger than limit.
bool wholeNumber(std::string_view text, uint64_t limit, uint64_t& value) {
    return parseDecimal(text, limit, value) == DecimalResult::Ok;
}

// A macro, because only string literals join at compile time: kHelp continues this text, which it
// could not do from the kUsage array.
#define ZT_REPLAY_USAGE \
    "usage: zantoria-replay [--seed S] --frames N [--input FILE] [--screenshot FRAME:PATH.png]..."

// One line, for messages; --help adds the recorded run's form.
constexpr char kUsage[] = ZT_REPLAY_USAGE;

constexpr char kHelp[] = ZT_REPLAY_USAGE
    "\n"
    "       zantoria-replay FILE.zrp [--seed S] [--frames N] [--screenshot FRAME:PATH.png]...\n"
    "\n"
    "Runs the game headless for N frames and prints a trace of every frame.\n"
    "\n"
    "  --seed S                     seed the random generator with S (0 to 4294967295);\n"
    "                               without it the calendar time, as in the game\n"
    "  FILE.zrp                     replay a recorded run: its seed, input and frame count;\n"
    "                               a world that differs from the one recorded is a desync\n"
    "  --frames N                   run N frames (required without FILE.zrp)\n"
    "  --input FILE                 hold the controls FILE gives, one 'count keys' a line\n"
    "  --screenshot FRAME:PATH.png  write the picture of frame FRAME as a PNG (repeatable)\n"
    "  --video PATH                 encode every frame at 33 1/3 frames/s: .mp4 (H.264),\n"
    "                               .webm (VP9), .mkv (FFV1, lossless) or .gif\n"
    "  --video-scale N              each pixel as N x N pixels of the video (1 to 8)\n"
    "  --trace                      print the trace of a FILE.zrp whose pictures are asked for\n"
    "                               (it is printed without pictures, and for every --input)\n"
    "  -h, --help                   print this and exit\n"
    "  --version                    print the version and exit\n"
    "\n"
    "A run's seed is the last field of its trace's first F line; give it to --seed to run it\n"
    "again exactly. See zantoria-replay(1).\n";

// FRAME:PATH, the frame a whole number from 1, the path anything after the first colon.
bool parseScreenshot(std::string_view value, ScreenshotRequest& request, std::string& error) {
    // The first colon divides the two, so a path may hold more of them: "120:a:b.png" is frame 120
    // and path "a:b.png".
    const size_t colon = value.find(':');
    uint64_t frame = 0;
    if (colon == std::string_view::npos ||
        !wholeNumber(value.substr(0, colon), std::numeric_limits<uint64_t>::max(), frame) ||
        frame == 0) {
        error = "--screenshot must be FRAME:PATH.png with FRAME a whole number from 1, not " +
                quote(value);
        return false;
    }
    // In "120:" the colon is at 3 and the size is 4, so nothing is left for the path.
    if (colon + 1 == value.size()) {
        error = "--screenshot needs a file name after the frame, not " + quote(value);
        return false;
    }
    // Set only once both parts have passed, so a refused value leaves request as it was.
    request.frame = frame;
    request.path = std::string(value.substr(colon + 1));
    return true;
}

}  // namespace

bool printsTrace(const ReplayOptions& options) {
    return options.trace || !options.replayPath ||
           (options.screenshots.empty() && !options.videoPath);
}

const char* replayHelp() {
    return kHelp;
}

// Stops at the first error. The options are reset first, but after a failure they hold whatever
// was read before it.
bool parseReplayOptions(const std::vector<std::string_view>& args, ReplayOptions& options,
                        std::string& error) {
    options = ReplayOptions{};
    // Kept in the options, so that after parsing a --frames that was given can be told from the
    // default count.
    bool& framesGiven = options.framesGiven;
    bool videoScaleGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = args[i];
        // Returns at once, so nothing after it is checked: "--help --bogus" is help, but "--seed x
        // --help" fails on the x.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--version") {
            options.version = true;
            return true;
        }
        if (name == "--trace") {
            if (options.trace) {
                error = "--trace given twice";
                return false;
            }
            options.trace = true;
            continue;
        }
        // Taken only as an argument of its own; in "--input run.zrp" the name is already used up
        // as a value. A second replay file fails this test and ends as an unknown argument, and so
        // does a name such as "--x.zrp".
        if (isReplayFilePath(name) && name.substr(0, 2) != "--" && !options.replayPath) {
            options.replayPath = std::string(name);
            continue;
        }
        // Comes before the test for a value, so a misspelt last option is called unknown, not
        // short of a value. A new option that takes a value must be added here as well as to the
        // branches below.
        if (name != "--seed" && name != "--frames" && name != "--input" && name != "--screenshot" &&
            name != "--video" && name != "--video-scale") {
            error = "unknown argument " + quote(name) + " (" + kUsage + ")";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = std::string(name) + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: "--input --trace" names a file
        // "--trace". The ++i keeps the loop from reading it again as an option.
        const std::string_view value = args[++i];
        if (name == "--seed") {
            if (options.seed) {
                error = "--seed given twice";
                return false;
            }
            uint64_t seed = 0;
            if (!wholeNumber(value, std::numeric_limits<uint32_t>::max(), seed)) {
                error = "--seed must be a whole number from 0 to 4294967295, not " + quote(value);
                return false;
            }
            // The limit given to wholeNumber makes the number fit 32 bits.
            options.seed = static_cast<uint32_t>(seed);
        } else if (name == "--frames") {
            if (framesGiven) {
                error = "--frames given twice";
                return false;
            }
            // Unlike the frame of --screenshot, 0 is not refused here.
            if (!wholeNumber(value, std::numeric_limits<uint64_t>::max(), options.frames)) {
                error = "--frames must be a whole number, not " + quote(value);
                return false;
            }
            framesGiven = true;
        } else if (name == "--video") {
            if (options.videoPath) {
                error = "--video given twice";
                return false;
            }
            if (value.empty()) {
                error = "--video needs a file name";
                return false;
            }
            options.videoPath = std::string(value);
        } else if (name == "--video-scale") {
            uint64_t scale = 0;
            // The repeat is tested first, so the message below can tell the two errors apart by
            // videoScaleGiven alone. The limit of 8 also makes the cast to int exact.
            if (videoScaleGiven || !wholeNumber(value, 8, scale) || scale == 0) {
                error = videoScaleGiven ? std::string("--video-scale given twice")
                                        : "--video-scale must be a whole number from 1 to 8, not " +
                                              quote(value);
                return false;
            }
            videoScaleGiven = true;
            options.videoScale = static_cast<int>(scale);
        } else if (name == "--screenshot") {
            ScreenshotRequest request;
            if (!parseScreenshot(value, request, error)) return false;
            // The one option here that may be repeated; requests keep the order they were given
            // in, duplicates included.
            options.screenshots.push_back(std::move(request));
        } else {
            // Only --input is left, as the test of names above let no other through.
            if (options.inputPath) {
                error = "--input given twice";
                return false;
            }
            if (value.empty()) {
                error = "--input needs a file name";
                return false;
            }
            options.inputPath = std::string(value);
        }
    }
    // Tested after the loop because --video may follow --video-scale. The flag is needed since
    // options.videoScale alone does not show whether it was given.
    if (videoScaleGiven && !options.videoPath) {
        error = "--video-scale needs --video";
        return false;
    }
    if (options.replayPath && options.inputPath) {
        error = "--input cannot be given with a recorded run: its input is in the file";
        return false;
    }
    // A recorded run brings its own frame count, so --frames is optional, and the screenshots are
    // not compared with options.frames here.
    if (options.replayPath) return true;
    if (!framesGiven) {
        error = std::string("--frames is required (") + kUsage + ")";
        return false;
    }
    return checkScreenshotFrames(options, error);
}

// options.frames must hold the run's final count before this is called. With 100 frames, a request
// for 100 passes and one for 101 fails. Frame 0 needs no test, since parseScreenshot refuses it,
// and with no requests the result is true.
bool checkScreenshotFrames(const ReplayOptions& options, std::string& error) {
    for (const ScreenshotRequest& request : options.screenshots) {
        if (request.frame > options.frames) {
            error = "--screenshot frame " + std::to_string(request.frame) +
                    " is past the last frame (--frames " + std::to_string(options.frames) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace zt::replay
