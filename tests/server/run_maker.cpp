/*
 * Makes recorded runs for tests, with their replay text and the results they should give. Each
 * maker builds a list of key runs, a set of held keys with a frame count, and hands it to finish,
 * which simulates the whole run and fills in the score, the destruction figures and the text. The
 * variants change a made run's keys or seed and go through finish again, so their figures fit the
 * changed run; withLineReplaced instead edits text alone and recomputes nothing.
 */
#include "tests/server/run_maker.h"

#include <stdexcept>
#include <vector>

#include "game/simulation.h"
#include "game/tables.h"
#include "server/verifier.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/input_script.h"
#include "tools/replay/replay_file.h"

namespace zt::servertest {

namespace {

// The file and the figures of a run from its runs of keys.
MadeRun finish(uint32_t seed, uint64_t frames, const std::vector<zt::replay::RecordedRun>& runs) {
    // The runs are written out as script lines and parsed back, so the simulation gets its keys
    // through the same parser as a written script.
    std::string input;
    for (const zt::replay::RecordedRun& run : runs)
        input += std::to_string(run.frames) + " " + zt::replay::keyLetters(run.keys) + "\n";
    zt::replay::InputScript script;
    zt::replay::InputScriptError error;
    if (!zt::replay::parseInputScript(input, script, error))
        throw std::logic_error("made input does not parse: " + error.message);
    // Filled by simulateRun and then written into the replay text, so the simulation has to come
    // first.
    std::vector<zt::replay::ReplayCheck> checks;
    const zt::server::SimulatedRun outcome =
        zt::server::simulateRun(seed, script, frames, nullptr, &checks);
    MadeRun made;
    made.text = zt::replay::replayFileText(seed, runs, frames, checks);
    made.score = outcome.score;
    made.destroyed = outcome.destroyed;
    made.destroyedFrame = outcome.destroyedFrame;
    made.input = input;
    made.runs = runs;
    made.frames = frames;
    made.seed = seed;
    return made;
}

zt::replay::HeldInput held(bool up, bool down, bool left, bool right, bool fire) {
    zt::replay::HeldInput keys;
    keys.keyboard = ControlsDown{up, down, left, right, fire};
    return keys;
}

}  // namespace

// Replaces the last count frames with one new run and keeps the total length. With runs of 10 and
// 5 frames and a count of 8, the 5 are removed, the 10 become 7 and a run of 8 is added. The count
// must not exceed the frames held in runs, or back() would be called on an empty vector.
MadeRun withLastFramesChanged(const MadeRun& run, uint64_t count) {
    std::vector<zt::replay::RecordedRun> runs = run.runs;
    // Fire alone if the last run held nothing, otherwise no keys, so the last run's frames are
    // sure to change.
    const unsigned keys =
        runs.back().keys == 0 ? zt::replay::keyBits(held(false, false, false, false, true)) : 0;
    for (uint64_t left = count; left > 0;) {
        const uint64_t taken = std::min(left, runs.back().frames);
        runs.back().frames -= taken;
        left -= taken;
        if (runs.back().frames == 0) runs.pop_back();
    }
    runs.push_back({keys, count});
    return finish(run.seed, run.frames, runs);
}

MadeRun withSeed(const MadeRun& run, uint32_t seed) {
    return finish(seed, run.frames, run.runs);
}

// A greedy search: every 8 frames, each of the nine directions is tried for 40 frames on a copy of
// the world, and the best is played for real. Survival is sought, not ensured; the result's
// destroyed field tells.
MadeRun makeSurvivingRun(uint32_t seed, uint64_t frames) {
    constexpr uint64_t kStep = 8;
    constexpr uint64_t kLookAhead = 40;
    std::vector<zt::replay::HeldInput> choices;
    for (int vertical = 0; vertical < 3; ++vertical) {
        for (int horizontal = 0; horizontal < 3; ++horizontal)
            choices.push_back(
                held(vertical == 1, vertical == 2, horizontal == 1, horizontal == 2, true));
    }
    auto world = std::make_unique<World>();
    auto trial = std::make_unique<World>();
    Controls controls;
    const auto step = [&](World& w, Controls& c, const zt::replay::HeldInput& keys) {
        if (w.resetRequested != 0) zt::server::resetWorldFromSeed(w, seed);
        zt::replay::applyHeldInput(c, keys, false);
        simulateFrame(w, c);
    };
    // Gives the ship's remaining hp rather than a yes or no, and 0 once the slot no longer holds a
    // living ship.
    const auto alive = [](const World& w) {
        const Actor& ship = w.actors[static_cast<size_t>(w.playerSlot)];
        return ship.type == kShip && ship.hp > 0 ? ship.hp : 0;
    };
    std::vector<zt::replay::RecordedRun> runs;
    for (uint64_t done = 0; done < frames;) {
        const uint64_t length = std::min(kStep, frames - done);
        size_t best = 0;
        int64_t bestValue = -1;
        for (size_t i = 0; i < choices.size(); ++i) {
            *trial = *world;
            Controls trialControls = controls;
            int64_t lived = 0;
            for (uint64_t f = 0; f < kLookAhead; ++f) {
                step(*trial, trialControls, choices[i]);
                if (alive(*trial) > 0) ++lived;
            }
            // Remaining hp counts first, then frames lived (at most 40, so below one hp's 1000),
            // then score while it stays under 100000. With 3 hp, 40 frames and a score of 500 this
            // is 3040 * 100000 + 500 = 304000500. Ties keep the earlier choice.
            const int64_t value = (alive(*trial) * 1000 + lived) * 100000 + trial->score;
            if (value > bestValue) {
                bestValue = value;
                best = i;
            }
        }
        for (uint64_t f = 0; f < length; ++f) step(*world, controls, choices[best]);
        const unsigned keys = zt::replay::keyBits(choices[best]);
        // Equal neighbouring choices are merged into one longer run.
        if (!runs.empty() && runs.back().keys == keys)
            runs.back().frames += length;
        else
            runs.push_back({keys, length});
        done += length;
    }
    return finish(seed, frames, runs);
}

MadeRun makeRun(uint32_t seed, uint64_t frames, uint32_t inputSeed) {
    // xorshift32: any fixed generator does; the keys only need to vary.
    uint32_t state = inputSeed * 2654435761u + 1;
    // The same inputSeed gives the same keys each time. The 1 added above gives seed 0 a usable
    // start, as xorshift never leaves a state of 0.
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<zt::replay::RecordedRun> runs;
    for (uint64_t left = frames; left > 0;) {
        // Lengths run from 4 to 43 frames; the last is cut to what is left.
        const uint64_t length = std::min<uint64_t>(left, 4 + next() % 40);
        // One draw decides all keys, and opposite directions are never held together. A draw of 40
        // gives no fire (40 % 8 is 0), neither left nor right (5 % 3 is 2), and down (1 % 5 is 1).
        const uint32_t draw = next();
        const bool left_ = draw / 8 % 3 == 0;
        const bool up = draw / 32 % 5 == 0;
        const zt::replay::HeldInput keys =
            held(up, !up && draw / 32 % 5 == 1, left_, !left_ && draw / 8 % 3 == 1, draw % 8 != 0);
        runs.push_back({zt::replay::keyBits(keys), length});
        left -= length;
    }
    return finish(seed, frames, runs);
}

// Matches a whole line, and only the first such one. The search includes the newline on both
// sides, so the text's very first line is never found; at + 1 keeps the newline before the match.
std::string withLineReplaced(const std::string& text, const std::string& from,
                             const std::string& to) {
    const size_t at = text.find("\n" + from + "\n");
    if (at == std::string::npos) throw std::logic_error("no line '" + from + "' in the run");
    return text.substr(0, at + 1) + to + text.substr(at + 1 + from.size());
}

}  // namespace zt::servertest
