// The simulation's own frame steps, with no program around them, against the recorded golden
// traces. The Windows build runs this under Windows' C runtime, so the traces are shown to be the
// same bits there as with the compilers and processors the tool's golden tests run on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "game/seed_source.h"
#include "game/world.h"
#include "sha256.h"
#include "tests/support/scratch_folder.h"
#include "tools/replay/input_script.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/trace.h"

namespace zt::replay {

namespace {

const std::string kGolden = ZT_GOLDEN_DIR;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint32_t gSeed = 0;

// Runs the frames of an input file from program start with a fixed seed into a scratch file and
// returns the file's path ("" when something failed, with the test marked failed).
std::string traceToFile(const std::string& inputFile, uint32_t seed, uint64_t frames) {
    InputScript script;
    InputScriptError error;
    const std::string input = readFile(kGolden + "/" + inputFile);
    EXPECT_FALSE(input.empty()) << "cannot read " << kGolden << "/" << inputFile;
    EXPECT_TRUE(parseInputScript(input, script, error)) << error.message;
    const std::string path = testsupport::scratchPath(inputFile + ".trace");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr) << path;
    if (out == nullptr) return "";
    static World world;  // too large for the stack
    world = World{};
    gSeed = seed;
    setSeedSource([] { return gSeed; });
    bool written = false;
    {
        TraceWriter trace(out);
        runReplay(world, frames, script, trace);
        written = trace.flush();
    }
    setSeedSource(nullptr);
    written = std::fclose(out) == 0 && written;
    EXPECT_TRUE(written) << "writing " << path;
    return written ? path : "";
}

}  // namespace

TEST(SimulationGoldenTest, ShortRunMatchesTheRecordedTrace) {
    const std::string path = traceToFile("mixed_input.txt", 3, 500);
    ASSERT_FALSE(path.empty());
    const std::string golden = readFile(kGolden + "/mixed_500_trace.txt");
    ASSERT_FALSE(golden.empty());
    const std::string trace = readFile(path);
    std::remove(path.c_str());
    if (trace == golden) return;
    // The first line that differs says which frame and what.
    std::istringstream got(trace), want(golden);
    std::string gotLine, wantLine;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(got, gotLine));
        const bool moreWanted = static_cast<bool>(std::getline(want, wantLine));
        if (!more && !moreWanted) break;
        if (gotLine != wantLine || more != moreWanted) {
            ADD_FAILURE() << "golden/mixed_500_trace.txt line " << line << ": expected\n  "
                          << wantLine << "\ngot\n  " << gotLine;
            return;
        }
    }
    ADD_FAILURE() << "the trace differs from golden/mixed_500_trace.txt";
}

TEST(SimulationGoldenTest, LongRunMatchesTheRecordedDigest) {
    const std::string path = traceToFile("long_input.txt", 11, 30000);
    ASSERT_FALSE(path.empty());
    Sha256 hash;
    std::ifstream in(path, std::ios::binary);
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        hash.update(chunk, static_cast<size_t>(in.gcount()));
    in.close();
    std::remove(path.c_str());
    EXPECT_EQ(hash.hexDigest(), readFile(kGolden + "/long_30000.sha256").substr(0, 64));
}

}  // namespace zt::replay
