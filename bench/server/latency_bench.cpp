// Upload to verdict on an idle server: the whole server (storage on a SQLite file, the
// verification pool, the HTTP API) in this process on a loopback port, sent ten-minute runs one
// at a time by a client that asks for the run's state every half millisecond.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/api.h"
#include "server/verify_pool.h"
#include "tests/server/run_maker.h"

namespace {

// Handed to both the pool and the Api, so the two work from one wall clock; the latencies below
// use steady_clock, which no clock adjustment can move.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void BM_UploadToVerifiedTenMinuteRun(benchmark::State& state) {
    // Distinct runs (the board keeps a play once): one run with its last few frames changed.
    const zt::servertest::MadeRun base = zt::servertest::makeSurvivingRun(20260103, 20000);
    std::vector<std::string> runs;
    // One run per iteration, made before the timing starts: with the 40 iterations registered
    // below, i + 1 goes from 1 to 40 and runs[next++] stays in range.
    for (uint64_t i = 0; i < static_cast<uint64_t>(state.max_iterations); ++i)
        runs.push_back(zt::servertest::withLastFramesChanged(base, i + 1).text);

    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/zt-latency-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::vector<double> millis;
    {
        // The block sets the lifetimes: at its end client, server, api and pool are destroyed
        // before the storage they refer to, and the folder is removed only after that.
        std::unique_ptr<zt::server::Storage> storage =
            zt::server::openSqliteStorage(std::string(folder) + "/board.sqlite");
        zt::server::VerifyPool pool(*storage, nowMs,
                                    std::max(1u, std::thread::hardware_concurrency()));
        zt::server::ApiSettings settings;
        settings.addressPerMinute = 0;
        settings.playerPerMinute = 0;
        zt::server::Api api(*storage, pool, nowMs, settings);
        httplib::Server server;
        api.mount(server);
        // Binding before the thread starts makes the port known here.
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread serving([&] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        size_t next = 0;
        for (auto _ : state) {
            const std::string body =
                nlohmann::json{{"zrp", runs[next++]}, {"player", std::string(64, 'b')}}.dump();
            const auto start = std::chrono::steady_clock::now();
            const auto posted = client.Post("/api/runs", body, "application/json");
            if (!posted || posted->status != 202) {
                state.SkipWithError("the upload was not accepted");
                break;
            }
            const std::string id = nlohmann::json::parse(posted->body)["id"];
            // A failed request is asked again, and any state but pending ends the wait. The
            // polling sleep and the last round trip are part of the measured time.
            for (;;) {
                const auto run = client.Get(("/api/runs/" + id).c_str());
                if (run && run->body.find("\"pending\"") == std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        // stop() makes listen_after_bind return, so the join can finish; destroying an unjoined
        // thread would end the process.
        server.stop();
        serving.join();
    }
    std::filesystem::remove_all(folder);
    // Nothing was measured if the first upload was refused, and the indexing below needs at least
    // one element.
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis[millis.size() / 2];
    // With 40 samples the index is 39, so p99 is the slowest upload; p50 takes index 20.
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
}
BENCHMARK(BM_UploadToVerifiedTenMinuteRun)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
