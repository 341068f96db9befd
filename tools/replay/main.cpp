// zantoria-replay: runs the program headless from its start (in the tool's own folder, where the
// atlas is built) and prints the trace of each frame, writing the screenshots asked for. Exit
// status 2 for bad arguments or a bad input file (nothing is printed on standard output then), 1
// when the run, a screenshot or the trace fails.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/seed_source.h"
#include "tools/replay/input_script.h"
#include "tools/replay/program_replay.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/trace.h"
#include "tools/replay/user_text.h"

namespace {

uint32_t replaySeed = 0;
uint32_t fixedSeed() {
    return replaySeed;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "zantoria-replay: %s\n", message.c_str());
    return 2;
}

bool readFile(const std::string& path, std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open input file " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    char chunk[1 << 14];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        error = "cannot read input file " + quote(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    ReplayOptions options;
    std::string error;
    if (!parseReplayOptions(args, options, error)) return fail(error);

    InputScript script;
    if (options.inputPath) {
        std::string text;
        if (!readFile(*options.inputPath, text, error)) return fail(error);
        InputScriptError parseError;
        if (!parseInputScript(text, script, parseError)) {
            return fail(escaped(*options.inputPath) + ":" + std::to_string(parseError.line) + ": " +
                        parseError.message);
        }
    }
    // A controller reports one position per axis, so a line holding both ends of one cannot be
    // played through the program. Such a script is run by the simulation's own frame steps, which
    // give the same trace as the program for every script the program can play (a test compares
    // the two); only its pictures cannot be made.
    const InputSegment* opposite = oppositeControllerDirections(script);
    if (opposite && !options.screenshots.empty()) {
        return fail(escaped(*options.inputPath) + ":" + std::to_string(opposite->line) +
                    ": 'u' with 'd' or 'l' with 'r' is no position a controller can report, so "
                    "this input cannot be shown in screenshots");
    }
    if (options.seed) {
        replaySeed = *options.seed;
        setSeedSource(&fixedSeed);
    }
    if (opposite) {
        static World world;
        TraceWriter trace(stdout);
        runReplay(world, options.frames, script, trace);
        if (!trace.flush()) {
            std::fprintf(stderr, "zantoria-replay: cannot write the trace: %s\n",
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }

    // The program reads tex1.dds from its working directory: run it beside this tool, where the
    // build puts the atlas, as `make run` does. Screenshot paths stay relative to the caller.
    std::error_code ignored;
    for (ScreenshotRequest& shot : options.screenshots)
        shot.path = std::filesystem::absolute(shot.path, ignored).string();
    const std::filesystem::path toolFolder =
        std::filesystem::canonical("/proc/self/exe", ignored).parent_path();
    if (!toolFolder.empty()) std::filesystem::current_path(toolFolder, ignored);

    TraceWriter trace(stdout);
    std::string runError;
    const bool ran = runProgramReplay(options, script, trace, runError);
    const bool written = trace.flush();
    if (!ran) {
        std::fprintf(stderr, "zantoria-replay: %s\n", runError.c_str());
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "zantoria-replay: cannot write the trace: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
