// Verification: frames re-simulated a second on one core, for a long run of a player who keeps
// the ship alive (so the field stays busy), and for a run that ends early.

#include <benchmark/benchmark.h>

#include "server/verifier.h"
#include "tests/server/run_maker.h"

namespace {

void verifyEach(benchmark::State& state, const zt::servertest::MadeRun& run) {
    const zt::server::Admission admission = zt::server::admitRun(run.text, 216000);
    if (!admission.ok) {
        state.SkipWithError(admission.error.c_str());
        return;
    }
    for (auto _ : state) {
        const zt::server::Verdict verdict = zt::server::verifyRun(admission.file);
        if (!verdict.verified) state.SkipWithError("the made run did not verify");
        benchmark::DoNotOptimize(verdict.score);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * admission.file.frames),
                           benchmark::Counter::kIsRate);
    state.counters["score"] = static_cast<double>(run.score);
    state.counters["destroyed_at"] = static_cast<double>(run.destroyedFrame);
}

// Ten minutes of play (20,000 frames at 30 ms).
void BM_VerifyTenMinutesSurvived(benchmark::State& state) {
    static const zt::servertest::MadeRun run = zt::servertest::makeSurvivingRun(20260103, 20000);
    verifyEach(state, run);
}
BENCHMARK(BM_VerifyTenMinutesSurvived)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyTenMinutesRandomKeys(benchmark::State& state) {
    static const zt::servertest::MadeRun run = zt::servertest::makeRun(20260103, 20000, 5);
    verifyEach(state, run);
}
BENCHMARK(BM_VerifyTenMinutesRandomKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
