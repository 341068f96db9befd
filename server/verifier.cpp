/*
 * Admits uploaded runs and replays them to decide their verdict. Text goes through admitRun, which
 * parses it and applies the cheap rules; the parsed file then goes to verifyRun, which has
 * simulateRun play each frame in a fresh world and compare the recorded checks. Threads can
 * simulate at once because each call owns its world and controls, and the process-wide seed source
 * answers from a thread-local value.
 */
#include "server/verifier.h"

#include <memory>
#include <mutex>

#include "game/seed_source.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "server/crypto.h"
#include "tools/replay/game_version.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/trace.h"

namespace zt::server {

namespace {

// resetWorld asks one seed source for the whole process; each verifying thread answers it with
// the seed of its own run.
thread_local uint32_t threadSeed = 0;
uint32_t seedOfThisThread() {
    return threadSeed;
}
std::once_flag seedSourceInstalled;

}  // namespace

std::string runDigest(const zt::replay::ReplayFile& file) {
    const zt::replay::InputScript& script = file.script;
    // The flags pack into one number with a bit each, so a controller present and there at start,
    // without attachPerFrame, gives 1 + 4 = 5. Changing this layout changes the digest of every
    // run, and stored duplicates would no longer match.
    std::string play =
        "run " + file.gameVersion + " " + std::to_string(file.seed) + " " +
        std::to_string(file.frames) + " " +
        std::to_string(int(script.controllerPresent) + 2 * int(script.attachPerFrame) +
                       4 * int(script.controllerAtStart)) +
        "\n";
    play.append(script.runs.begin(), script.runs.end());
    return sha256(play);
}

Admission admitRun(std::string_view zrp, uint64_t maxFrames) {
    Admission admission;
    zt::replay::InputScriptError error;
    if (!zt::replay::parseReplayFile(zrp, admission.file, error)) {
        admission.malformed = true;
        admission.error = "The run is not a replay file: line " + std::to_string(error.line) +
                          ": " + error.message + ".";
        return admission;
    }
    if (!zt::replay::isThisGameVersion(admission.file)) {
        admission.error = "The run was played on game version " + admission.file.gameVersion +
                          ", and this board ranks version " +
                          std::string(zt::replay::gameVersion()) + ".";
        return admission;
    }
    // A run of exactly maxFrames passes. The verification workers pass the largest uint64_t, which
    // turns this rule off for runs already queued.
    if (admission.file.frames > maxFrames) {
        admission.error = "The run has " + std::to_string(admission.file.frames) +
                          " frames, more than the " + std::to_string(maxFrames) +
                          " this board verifies.";
        return admission;
    }
    if (admission.file.frames == 0) {
        admission.error = "The run has no frames.";
        return admission;
    }
    // The empty test must come first, since back() needs an element. A 300-frame run whose last
    // check is of frame 299 is refused: nothing would vouch for its final frame.
    if (admission.file.checks.empty() ||
        admission.file.checks.back().frame != admission.file.frames) {
        admission.error = "The run has no check of its last frame.";
        return admission;
    }
    admission.ok = true;
    return admission;
}

void resetWorldFromSeed(World& world, uint32_t seed) {
    // Installed on the first reset, once for all threads; the seed must be set before resetWorld,
    // which asks for it.
    std::call_once(seedSourceInstalled, [] { setSeedSource(&seedOfThisThread); });
    threadSeed = seed;
    resetWorld(world);
}

SimulatedRun simulateRun(uint32_t seed, const zt::replay::InputScript& script, uint64_t frames,
                         const std::vector<zt::replay::ReplayCheck>* checks,
                         std::vector<zt::replay::ReplayCheck>* digests) {
    auto world = std::make_unique<World>();
    zt::replay::ReplayChecks compared;
    compared.checks = checks;
    Controls controls;
    uint64_t destroyedFrame = 0;
    zt::replay::InputCursor cursor(script);
    // Frames count from 1, which leaves 0 free to mean "never" in destroyedFrame and desyncFrame.
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        if (world->resetRequested != 0) resetWorldFromSeed(*world, seed);
        zt::replay::applyHeldInput(controls, cursor.next(), script.controllerAtStart);
        simulateFrame(*world, controls);
        compared.checkFrame(frame, *world, controls);
        // The ship's slot is freed when it is destroyed, and another actor may take it later.
        const Actor& ship = world->actors[static_cast<size_t>(world->playerSlot)];
        // Only the first loss is kept. Testing the type as well as hp catches a slot that was
        // freed or reused within the frame.
        if (destroyedFrame == 0 && (ship.type != kShip || ship.hp <= 0)) destroyedFrame = frame;
        // One condition covers both cases, so a last frame that falls on the interval is digested
        // once, not twice.
        if (digests != nullptr && (frame % zt::replay::kCheckInterval == 0 || frame == frames))
            digests->push_back({frame, zt::replay::frameDigest(frame, *world, controls)});
    }
    SimulatedRun outcome;
    // Widened before multiplying, so the product is computed in 64 bits; a world score of 77
    // becomes 770.
    outcome.score = static_cast<int64_t>(world->score) * 10;
    outcome.destroyed = destroyedFrame != 0;
    outcome.destroyedFrame = destroyedFrame;
    outcome.desyncFrame = compared.desyncFrame;
    return outcome;
}

Verdict verifyRun(const zt::replay::ReplayFile& file) {
    const SimulatedRun outcome = simulateRun(file.seed, file.script, file.frames, &file.checks);
    Verdict verdict;
    verdict.frames = file.frames;
    verdict.score = outcome.score;
    verdict.destroyed = outcome.destroyed;
    verdict.destroyedFrame = outcome.destroyedFrame;
    // The figures above are filled in even for a refused run; verified stays false on this path.
    if (outcome.desyncFrame != 0) {
        verdict.checkFrame = outcome.desyncFrame;
        verdict.reason = "The run's world differs from the server's at its check of frame " +
                         std::to_string(outcome.desyncFrame) + ".";
        return verdict;
    }
    verdict.verified = true;
    return verdict;
}

}  // namespace zt::server
