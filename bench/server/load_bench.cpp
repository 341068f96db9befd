// Sustained submissions: a real zantoria-server on a loopback port over a fresh SQLite file, and
// 64 clients of this program's own sending distinct valid runs as fast as they are answered, for
// a bounded number of runs and a bounded time. Then every run is waited for, the server stopped,
// and its database counted: every run answered 202 is there once and verified.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/run_maker.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 64;
constexpr int kRunsPerClient = 40;
// One deadline for both phases, the sending and the wait for verdicts, counted from just before
// the clients start.
constexpr auto kTimeBound = std::chrono::seconds(90);

// A port still 0 means the server never announced its address.
struct Server {
    pid_t pid = -1;
    int port = 0;
};

// Starts the server as a child process on a port the system picks (port 0), then learns that port
// from the first line the child prints.
Server startServer(const std::string& database) {
    int out[2];
    // Both pipe ends close by themselves on exec; the copy dup2 puts on stdout does not inherit
    // that flag, so it alone stays open in the server.
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    Server server;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(ZT_SERVER_BINARY, ZT_SERVER_BINARY, "--listen", "127.0.0.1:0", "--database",
              database.c_str(), "--address-limit", "0", "--player-limit", "0", "--max-pending",
              "100000", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file at once
    // instead of a wait for the poll timeout.
    close(out[1]);
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    // The line may come in pieces, so reading goes on until a newline, end of file, an error, or
    // ten seconds without output.
    while (line.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t count = read(out[0], buffer, sizeof buffer);
        if (count <= 0) break;
        line.append(buffer, static_cast<size_t>(count));
    }
    close(out[0]);
    const size_t at = line.find("127.0.0.1:");
    if (at != std::string::npos) server.port = std::stoi(line.substr(at + 10));
    return server;
}

void stopServer(const Server& server) {
    // kill() with -1 or 0 would signal many processes rather than one, so a failed fork must not
    // get past here.
    if (server.pid <= 0) return;
    kill(server.pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child and ensures that it has exited before the caller opens its database.
    waitpid(server.pid, &status, 0);
}

// Returns -1 when the query cannot be prepared or gives no row; no number of accepted runs equals
// that, so the final check reports it.
int64_t count(sqlite3* db, const char* query) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void BM_SixtyFourClientsSubmitting(benchmark::State& state) {
    // Distinct valid runs of a minute and a half of play (3,000 frames), each from its own seed.
    std::vector<std::string> runs;
    // 64 * 40 = 2560 runs with seeds 7000 to 9559, all made before the clock starts.
    for (int i = 0; i < kClients * kRunsPerClient; ++i)
        runs.push_back(
            zt::servertest::makeRun(static_cast<uint32_t>(7000 + i), 3000, static_cast<uint32_t>(i))
                .text);
    char folder[] = "/tmp/zt-load-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string database = std::string(folder) + "/board.sqlite";
    for (auto _ : state) {
        const Server server = startServer(database);
        if (server.port == 0) {
            state.SkipWithError("the server did not start");
            break;
        }
        // Guards latencies and ids while the clients run; after the joins this thread reads them
        // without it.
        std::mutex mutex;
        std::vector<double> latencies;
        std::vector<std::string> ids;
        std::atomic<int> refused{0};
        const auto started = Clock::now();
        const auto deadline = started + kTimeBound;
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            // c is copied because the loop changes it; the rest is captured by reference and
            // outlives the threads, which are joined below.
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", server.port);
                client.set_tcp_nodelay(true);
                client.set_read_timeout(30);
                char key[65];
                // 64 hex digits and the terminator fill the 65 bytes exactly; c + 1 gives each
                // client a player key of its own.
                std::snprintf(key, sizeof key, "%064x", c + 1);
                // The deadline is checked only between requests, so one already sent may end after
                // it.
                for (int r = 0; r < kRunsPerClient && Clock::now() < deadline; ++r) {
                    const std::string body = nlohmann::json{
                        {"zrp", runs[static_cast<size_t>(c * kRunsPerClient + r)]},
                        {"player", key}}.dump();
                    const auto sent = Clock::now();
                    const auto reply = client.Post("/api/runs", body, "application/json");
                    const double ms =
                        std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                    if (!reply || reply->status != 202) {
                        // Every refusal is counted but only the first five, over all clients, are
                        // printed. A refused run is not retried and enters neither latencies nor
                        // ids.
                        if (refused++ < 5)
                            std::fprintf(
                                stderr, "refused: %s\n",
                                reply ? (std::to_string(reply->status) + " " + reply->body).c_str()
                                      : httplib::to_string(reply.error()).c_str());
                        continue;
                    }
                    std::lock_guard lock(mutex);
                    latencies.push_back(ms);
                    ids.push_back(nlohmann::json::parse(reply->body)["id"]);
                }
            });
        }
        for (std::thread& client : clients) client.join();
        // Every accepted run verified, within the bound.
        httplib::Client client("127.0.0.1", server.port);
        size_t waiting = 0;
        for (const std::string& id : ids) {
            for (;;) {
                const auto run = client.Get(("/api/runs/" + id).c_str());
                if (run && run->body.find("\"pending\"") == std::string::npos) break;
                // Past the deadline each remaining id is still asked once, and counted as waiting
                // if its verdict has not come.
                if (Clock::now() > deadline) {
                    ++waiting;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // Taken before the server is stopped, so the rate covers sending and verifying but not the
        // shutdown.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        stopServer(server);

        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        const int64_t rows = count(db, "SELECT COUNT(*) FROM runs");
        const int64_t distinct = count(db, "SELECT COUNT(DISTINCT digest) FROM runs");
        const int64_t verified = count(db, "SELECT COUNT(*) FROM runs WHERE status = 1");
        sqlite3_close(db);

        std::sort(latencies.begin(), latencies.end());
        state.counters["accepted"] = static_cast<double>(ids.size());
        state.counters["refused"] = refused.load();
        state.counters["verified_runs_per_s"] = static_cast<double>(verified) / seconds;
        state.counters["submit_p50_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
        // With all 2560 accepted, p99 is the element at index 2534 and p50 the one at 1280.
        state.counters["submit_p99_ms"] =
            latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
        // Subtracted as signed numbers, so more verified rows than accepted ids shows as a
        // negative count instead of wrapping.
        state.counters["lost"] = static_cast<double>(static_cast<int64_t>(ids.size()) - verified);
        state.counters["duplicated"] = static_cast<double>(rows - distinct);
        state.counters["still_pending"] = static_cast<double>(waiting);
        // The first comparison catches accepted runs without a verified row, the second rows
        // beyond the accepted ones. Refusals alone do not fail the benchmark.
        if (verified != static_cast<int64_t>(ids.size()) ||
            rows != static_cast<int64_t>(ids.size()))
            state.SkipWithError("runs lost or added: see the counters");
    }
    std::filesystem::remove_all(folder);
}
// One iteration, since the counts cover the whole database file and a second pass would find the
// first one's rows in it. Real time, because the work happens in other threads and another
// process.
BENCHMARK(BM_SixtyFourClientsSubmitting)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
