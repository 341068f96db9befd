// zantoria-replay: runs the program headless from its start (in the folder of the atlas: the
// tool's own in the build tree, the game's data folder when installed) and prints the trace of each
// frame, writing the screenshots asked for. Every failure is one line on standard error: exit
// status 2 for bad arguments or a bad input file (nothing is printed on standard output then), 1
// when the run, a screenshot or the trace fails.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/screen.h"
#include "game/seed_source.h"
#include "tools/replay/game_version.h"
#include "tools/replay/input_script.h"
#include "tools/replay/program_replay.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/screenshot.h"
#include "tools/replay/trace.h"
#include "tools/replay/user_text.h"
#include "tools/replay/video.h"

namespace zt::replay {
namespace {

constexpr int kBadInput = 2;
constexpr int kRunFailed = 1;

uint32_t replaySeed = 0;
uint32_t fixedSeed() {
    return replaySeed;
}

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "zantoria-replay: %s\n", message.c_str());
    return status;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "zantoria-replay: warning: %s\n", message.c_str());
}

// For what reaches main as an exception: the message escaped if there is memory for it.
int failWith(const char* what) noexcept {
    try {
        return fail(kRunFailed, escaped(what));
    } catch (...) {
        std::fputs("zantoria-replay: out of memory\n", stderr);
        return kRunFailed;
    }
}

// A recorded run whose world differs at a check went its own way somewhere up to that frame; a run
// another game version played may have met another simulation, and the message says so.
int desyncStatus(const ReplayChecks& checks, const std::optional<ReplayFile>& recorded) {
    if (checks.desyncFrame == 0) return 0;
    std::string message = "desync at or before frame " + std::to_string(checks.desyncFrame);
    if (recorded && !isThisGameVersion(*recorded))
        message += " (the run is of " + replayFileOrigin(*recorded) + "; this is game " +
                   std::string(gameVersion()) + ")";
    return fail(kRunFailed, message);
}

int replay(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    ReplayOptions options;
    std::string error;
    if (!parseReplayOptions(args, options, error)) return fail(kBadInput, error);
    if (options.help) {
        std::fputs(replayHelp(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kRunFailed;
    }
    if (options.version) {
        std::printf("zantoria-replay %s\n", std::string(gameVersion()).c_str());
        return std::fflush(stdout) == 0 ? 0 : kRunFailed;
    }

    InputScript script;
    std::optional<ReplayFile> replayFile;
    ReplayChecks checks;
    if (options.replayPath) {
        ReplayFile& recorded = replayFile.emplace();
        if (!readReplayFile(*options.replayPath, recorded, error)) return fail(kBadInput, error);
        // Another game's run is replayed all the same: its checks tell whether it plays alike.
        if (!isThisGameVersion(recorded))
            warn(otherGameVersionWarning(*options.replayPath, recorded));
        script = std::move(recorded.script);
        if (!options.framesGiven) options.frames = recorded.frames;
        if (!checkScreenshotFrames(options, error)) return fail(kBadInput, error);
        // Another seed is another run: there is nothing to check it against.
        if (!options.seed || *options.seed == recorded.seed) checks.checks = &recorded.checks;
        if (!options.seed) options.seed = recorded.seed;
    } else if (options.inputPath) {
        std::string text;
        if (!readInputFile(*options.inputPath, kInputFileLimit, text, error))
            return fail(kBadInput, error);
        InputScriptError parseError;
        if (!parseInputScript(text, script, parseError)) {
            return fail(kBadInput,
                        inputLineMessage(*options.inputPath, parseError.line, parseError.message));
        }
    }
    // A controller reports one position per axis, so a line holding both ends of one cannot be
    // played through the program. Such a script is run by the simulation's own frame steps, which
    // give the same trace as the program for every script the program can play (a test compares
    // the two); only its pictures cannot be made.
    const bool opposite = script.oppositeDirectionsLine != 0;
    if (opposite && (!options.screenshots.empty() || options.videoPath)) {
        return fail(kBadInput,
                    inputLineMessage(options.replayPath ? *options.replayPath : *options.inputPath,
                                     script.oppositeDirectionsLine + (options.replayPath ? 1 : 0),
                                     "'u' with 'd' or 'l' with 'r' is no position a controller "
                                     "can report, so this input cannot be shown in pictures"));
    }
    VideoRequest videoRequest;
    if (options.videoPath) {
        videoRequest.path = *options.videoPath;
        videoRequest.scale = options.videoScale;
        videoRequest.frames = options.frames;
        videoRequest.progress = isatty(STDERR_FILENO) != 0;
        if (!checkVideoRequest(videoRequest, error)) return fail(kBadInput, error);
    }
    if (options.seed) {
        replaySeed = *options.seed;
        setSeedSource(&fixedSeed);
    }
    if (opposite) {
        static World world;
        TraceWriter trace(stdout);
        runReplay(world, options.frames, script, trace, &checks);
        if (!trace.flush())
            return fail(kRunFailed, std::string("cannot write the trace: ") +
                                        std::strerror(trace.writeErrno()));
        return desyncStatus(checks, replayFile);
    }

    // The program reads tex1.dds from its working directory: run it beside this tool, where the
    // build puts the atlas, as `make run` does. Screenshot paths stay relative to the caller.
    std::error_code ignored;
    const std::filesystem::path toolFolder =
        std::filesystem::canonical("/proc/self/exe", ignored).parent_path();
    std::filesystem::path programFolder = toolFolder;
#ifdef ZT_DATA_FROM_BIN
    // Installed, the atlas is in the game's data folder instead, found from the tool's own place.
    if (!std::filesystem::exists(toolFolder / "tex1.dds", ignored) &&
        std::filesystem::exists(toolFolder / ZT_DATA_FROM_BIN / "tex1.dds", ignored)) {
        programFolder = toolFolder / ZT_DATA_FROM_BIN;
    }
#endif
    const std::string atlas = (programFolder / "tex1.dds").string();
    for (ScreenshotRequest& shot : options.screenshots)
        if (!resolveScreenshotPath(shot.path, atlas, error)) return fail(kBadInput, error);
    if (!toolFolder.empty()) std::filesystem::current_path(programFolder, ignored);

    std::unique_ptr<VideoWriter> video;
    if (options.videoPath) {
        video = VideoWriter::open(videoRequest, kClientWidth, kClientHeight, error);
        if (!video) return fail(kRunFailed, error);
    }
    TraceWriter trace(stdout);
    std::string runError;
    static const RateCounts noRateCounts;
    bool ran = runProgramReplay(options, script, trace, checks, video.get(),
                                replayFile ? replayFile->rateCounts : noRateCounts, runError);
    const bool written = trace.flush();
    // The video's own reason comes first: a failed frame hand-over only says where. A run that
    // failed otherwise, or went its own way from the recording's, leaves no video.
    if (video) {
        std::string videoError;
        if (!video->finish(ran && written && checks.desyncFrame == 0, videoError)) {
            ran = false;
            runError = videoError;
        }
    }
    if (!ran) return fail(kRunFailed, runError);
    if (!written)
        return fail(kRunFailed,
                    std::string("cannot write the trace: ") + std::strerror(trace.writeErrno()));
    return desyncStatus(checks, replayFile);
}

}  // namespace
}  // namespace zt::replay

int main(int argc, char** argv) {
    // A file grown past the size limit fails its write, which the tool reports and cleans up
    // after, instead of ending the process where it stands.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return zt::replay::replay(argc, argv);
    } catch (const std::bad_alloc&) {
        return zt::replay::failWith("out of memory");
    } catch (const std::exception& e) {
        return zt::replay::failWith(e.what());
    } catch (...) {
        return zt::replay::failWith("the run failed");
    }
}
