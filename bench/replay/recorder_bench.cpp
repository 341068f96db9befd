// What the recorder adds to a frame: the recorder's host over the scripted host, called as the
// program calls it each frame (two controller reads, one present) and then given the program's
// record of the frame, against the scripted host alone. The program's world is full (40 actors, 500
// bullets, 50 particles): the copy of it a check frame keeps, and the digest worked out from it
// after play, are timed alone.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "app/frame_record.h"
#include "app/program_state.h"
#include "game/heading.h"
#include "game/seed_source.h"
#include "game/world.h"
#include "platform/host/scripted_host.h"
#include "tools/replay/recording_host.h"
#include "tools/replay/trace.h"

namespace {

uint32_t benchSeed() {
    return 20261218;
}

void fillWorld() {
    setSeedSource(&benchSeed);
    resetWorld(world);
    setSeedSource(nullptr);
    for (int i = 1; i < kActorSlots; ++i) {
        spawnActor(world, static_cast<float>(i % 13 * 4 - 24), static_cast<float>(5 + i % 7 * 4),
                   degrees(170 + i % 20), 1 + (i - 1) % 12, kTeamEnemy);
    }
    for (int i = 0; i < kBulletSlots; ++i) {
        spawnBullet(world, static_cast<float>(i % 50) - 25.37f, static_cast<float>(i / 50 * 5),
                    degrees(i % 360), 1 + i % 3, 0, kTeamEnemy);
    }
    for (int i = 0; i < kParticleSlots; ++i) {
        Particle particle{};
        particle.x = static_cast<float>(i % 10 * 5 - 25);
        particle.life = 20;
        particle.size = 3.0f;
        spawnParticle(world, particle);
    }
}

struct Frame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(480 * 640);
    host::FrameView view{pixels.data(), 480, 640, 480};
};

template <class Host>
void oneFrame(Host& h, const Frame& frame) {
    host::ControllerState state;
    benchmark::DoNotOptimize(h.readController(1, state));  // Poll
    benchmark::DoNotOptimize(h.readController(1, state));  // GetDeviceState
    benchmark::DoNotOptimize(h.present(1, frame.view));
}

host::ScriptedHost& innerHost() {
    static host::ScriptedHost inner;
    static bool ready = false;
    if (!ready) {
        inner.setCaptureFrames(false);
        inner.attachController(1, "pad");
        ready = true;
    }
    return inner;
}

void BM_FrameOnTheScriptedHost(benchmark::State& state) {
    fillWorld();
    const Frame frame;
    host::ScriptedHost& inner = innerHost();
    for (auto _ : state) oneFrame(inner, frame);
}
BENCHMARK(BM_FrameOnTheScriptedHost);

// Runs of frames as they come; a fresh recorder every million frames keeps its memory bounded.
void BM_FrameOnTheRecorder(benchmark::State& state) {
    fillWorld();
    const Frame frame;
    host::ScriptedHost& inner = innerHost();
    auto recorder = std::make_unique<zt::replay::RecordingHost>(inner);
    FrameRecord record;
    record.world = &world;
    record.controllerAnswered = true;
    for (auto _ : state) {
        oneFrame(*recorder, frame);
        // Keys that change every third frame, as the test suite's bot plays.
        ++record.frame;
        record.keys.fire = record.frame % 6 < 3;
        record.rateCounted = record.frame % 34 == 0;
        recorder->recordFrame(record);
        if (recorder->frames() == 1'000'000) {
            state.PauseTiming();
            recorder = std::make_unique<zt::replay::RecordingHost>(inner);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_FrameOnTheRecorder);

// The busiest frame of the recorder: every kCheckInterval frames it keeps a copy of the world.
void BM_KeepFullWorld(benchmark::State& state) {
    fillWorld();
    for (auto _ : state) {
        std::deque<World> kept;
        kept.push_back(world);
        benchmark::DoNotOptimize(kept.back().score);
    }
}
BENCHMARK(BM_KeepFullWorld);

// Worked out once the window has closed, for each world kept.
void BM_CheckDigestFullWorld(benchmark::State& state) {
    fillWorld();
    for (auto _ : state) benchmark::DoNotOptimize(zt::replay::frameDigest(1000, world, Controls{}));
}
BENCHMARK(BM_CheckDigestFullWorld);

}  // namespace
