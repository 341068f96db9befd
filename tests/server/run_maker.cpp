#include "tests/server/run_maker.h"

#include <stdexcept>
#include <vector>

#include "server/verifier.h"
#include "tools/replay/input_script.h"
#include "tools/replay/replay_file.h"

namespace zt::servertest {

MadeRun makeRun(uint32_t seed, uint64_t frames, uint32_t inputSeed) {
    // xorshift32: any fixed generator does; the keys only need to vary.
    uint32_t state = inputSeed * 2654435761u + 1;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<zt::replay::RecordedRun> runs;
    std::string input;
    for (uint64_t left = frames; left > 0;) {
        const uint64_t length = std::min<uint64_t>(left, 4 + next() % 40);
        zt::replay::HeldInput held;
        const uint32_t draw = next();
        held.keyboard.fire = draw % 8 != 0;
        held.keyboard.left = draw / 8 % 3 == 0;
        held.keyboard.right = !held.keyboard.left && draw / 8 % 3 == 1;
        held.keyboard.up = draw / 32 % 5 == 0;
        held.keyboard.down = !held.keyboard.up && draw / 32 % 5 == 1;
        const unsigned keys = zt::replay::keyBits(held);
        runs.push_back({keys, length});
        input += std::to_string(length) + " " + zt::replay::keyLetters(keys) + "\n";
        left -= length;
    }
    zt::replay::InputScript script;
    zt::replay::InputScriptError error;
    if (!zt::replay::parseInputScript(input, script, error))
        throw std::logic_error("made input does not parse: " + error.message);
    std::vector<zt::replay::ReplayCheck> checks;
    const zt::server::SimulatedRun outcome =
        zt::server::simulateRun(seed, script, frames, nullptr, &checks);
    MadeRun made;
    made.text = zt::replay::replayFileText(seed, runs, frames, checks);
    made.score = outcome.score;
    made.destroyed = outcome.destroyed;
    made.input = input;
    return made;
}

std::string withLineReplaced(const std::string& text, const std::string& from,
                             const std::string& to) {
    const size_t at = text.find("\n" + from + "\n");
    if (at == std::string::npos) throw std::logic_error("no line '" + from + "' in the run");
    return text.substr(0, at + 1) + to + text.substr(at + 1 + from.size());
}

}  // namespace zt::servertest
