// The board on PostgreSQL, with a PostgreSQL server of the benchmark's own (made by initdb in a
// scratch folder, durable settings as an operator runs it) and real zantoria-server processes:
// verified runs a second with 1, 2 and 3 servers verifying one queue, submission latency of 64
// clients through three servers, and the board's queries at ten million entries that a generator
// fills in the database itself (bounded: it gives up past ZT_BENCH_FILL_SECONDS, 900 by default).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "server/storage.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/run_maker.h"
#include "tests/server/server_process.h"

namespace {

using zt::server::BoardKey;
using zt::server::BoardPosition;
using zt::servertest::MadeRun;
using zt::servertest::PostgresCluster;
using zt::servertest::ServerProcess;
using Clock = std::chrono::steady_clock;

constexpr int kWorkersPerServer = 4;
constexpr size_t kQueueRuns = 9000;

PostgresCluster& cluster() {
    static PostgresCluster made(PostgresCluster::Settings{true, 300});
    return made;
}

std::string key(size_t n) {
    std::string text = std::to_string(n);
    return std::string(64 - text.size(), 'b') + text;
}

// Distinct valid runs of the given length, made once on threads.
const std::vector<MadeRun>& madeRuns(uint64_t frames) {
    static std::map<uint64_t, std::vector<MadeRun>> made;
    auto found = made.find(frames);
    if (found != made.end()) return found->second;
    std::vector<MadeRun> runs(kQueueRuns);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = t; i < runs.size(); i += 8)
                runs[i] = zt::servertest::makeRun(static_cast<uint32_t>(70000 + i), frames,
                                                  static_cast<uint32_t>(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    return made.emplace(frames, std::move(runs)).first->second;
}

std::vector<std::string> serverArgs(const std::string& uri, std::vector<std::string> more) {
    std::vector<std::string> args{"--listen",        "127.0.0.1:0", "--database",     uri,
                                  "--address-limit", "0",           "--player-limit", "0",
                                  "--max-pending",   "100000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Sends runs[from, to) to the ports in turn from clients threads; each request's latency in
// microseconds, and false when one was not answered 202.
bool submit(const std::vector<MadeRun>& runs, size_t from, size_t to, const std::vector<int>& ports,
            int clients, std::vector<double>* latencies) {
    std::atomic<bool> ok{true};
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            std::vector<std::unique_ptr<httplib::Client>> links;
            for (int port : ports) {
                links.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
                links.back()->set_read_timeout(30);
                links.back()->set_tcp_nodelay(true);
            }
            std::vector<double> mine;
            size_t turn = static_cast<size_t>(c);
            for (size_t i = from + static_cast<size_t>(c); i < to;
                 i += static_cast<size_t>(clients)) {
                const nlohmann::json body{
                    {"zrp", runs[i].text}, {"player", key(i)}, {"name", "bench"}};
                const auto start = Clock::now();
                const httplib::Result result = links[turn++ % links.size()]->Post(
                    "/api/runs", body.dump(), "application/json");
                mine.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                if (!result || result->status != 202) ok = false;
            }
            std::lock_guard lock(mutex);
            if (latencies) latencies->insert(latencies->end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& thread : threads) thread.join();
    return ok;
}

int64_t count(const std::string& database, const char* sql) {
    const std::optional<std::string> value = cluster().query(database, sql);
    return value ? std::stoll(*value) : -1;
}

// A queue of verified-to-be runs filled through a server that verifies nothing, then 1, 2 or 3
// servers that only verify started on it: runs verified a second until the queue is empty.
void BM_VerifiedRunsPerSecond(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    const std::vector<MadeRun>& runs = madeRuns(static_cast<uint64_t>(state.range(1)));
    if (!cluster().running()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const std::string name = cluster().createDatabase("queue");
        const std::string uri = cluster().uri(name);
        {
            ServerProcess filler(serverArgs(uri, {"--workers", "0"}));
            if (!submit(runs, 0, runs.size(), {filler.port()}, 16, nullptr)) {
                state.SkipWithError("a run was not accepted");
                return;
            }
        }
        // Timed from the first verifier's start: each start (some tens of milliseconds) is in
        // the figure. They start from this thread, which they die with.
        const auto start = Clock::now();
        std::vector<std::unique_ptr<ServerProcess>> verifiers;
        for (int i = 0; i < servers; ++i) {
            verifiers.push_back(std::make_unique<ServerProcess>(
                std::vector<std::string>{"--verify-only", "--database", uri, "--workers",
                                         std::to_string(kWorkersPerServer)}));
        }
        while (count(name, "SELECT COUNT(*) FROM runs WHERE status = 0") != 0 &&
               Clock::now() - start < std::chrono::minutes(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        verifiers.clear();
        if (count(name, "SELECT COUNT(*) FROM runs WHERE status = 1") !=
            static_cast<int64_t>(runs.size()))
            state.SkipWithError("a run was not verified");
    }
    state.counters["runs_per_s"] = static_cast<double>(runs.size() * state.iterations()) / seconds;
    state.counters["frames_per_s"] = static_cast<double>(runs.size() * state.iterations()) *
                                     static_cast<double>(state.range(1)) / seconds;
}
BENCHMARK(BM_VerifiedRunsPerSecond)
    ->ArgNames({"servers", "frames"})
    ->ArgsProduct({{1, 2, 3}, {1500, 30}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// 64 clients submitting distinct runs through three servers that verify them as they come.
void BM_SixtyFourClientsThroughThreeServers(benchmark::State& state) {
    const std::vector<MadeRun>& runs = madeRuns(1500);
    if (!cluster().running()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const std::string name = cluster().createDatabase("load");
        std::vector<std::unique_ptr<ServerProcess>> servers;
        std::vector<int> ports;
        for (int i = 0; i < 3; ++i) {
            servers.push_back(std::make_unique<ServerProcess>(
                serverArgs(cluster().uri(name), {"--workers", std::to_string(kWorkersPerServer)})));
            ports.push_back(servers.back()->port());
        }
        const auto start = Clock::now();
        if (!submit(runs, 0, 3840, ports, 64, &latencies)) state.SkipWithError("a run refused");
        while (count(name, "SELECT COUNT(*) FROM runs WHERE status = 0") != 0 &&
               Clock::now() - start < std::chrono::minutes(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["verified_runs_per_s"] =
            static_cast<double>(count(name, "SELECT COUNT(*) FROM runs WHERE status = 1")) /
            elapsed;
        state.counters["lost_or_twice"] = static_cast<double>(
            3840 - count(name, "SELECT COUNT(DISTINCT digest) FROM runs WHERE status = 1"));
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2] / 1000;
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] / 1000;
}
BENCHMARK(BM_SixtyFourClientsThroughThreeServers)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The board at ten million entries, one a player, made by the database from a generator (scores
// log-normal in tens, as the SQLite benchmark's): players, their verified runs, the entries and
// the counts, then positions whose ranks are known from one ordered pass.
struct BigBoard {
    std::unique_ptr<zt::server::Storage> storage;
    std::vector<std::pair<BoardPosition, int64_t>> samples;  // a position and its rank
    int64_t entries = 0;
};

BigBoard& bigBoard() {
    static BigBoard board = [] {
        BigBoard made;
        if (!cluster().running()) return made;
        const char* wanted = std::getenv("ZT_BENCH_BOARD_RUNS");
        const int64_t runs = wanted ? std::atoll(wanted) : 10000000;
        const char* bound = std::getenv("ZT_BENCH_FILL_SECONDS");
        const std::string timeout = std::to_string((bound ? std::atoll(bound) : 900) * 1000);
        const std::string name = cluster().createDatabase("board");
        const std::string uri = cluster().uri(name);
        zt::server::openPostgresStorage(uri);  // the schema
        const auto started = Clock::now();
        const std::string n = std::to_string(runs);
        cluster().query(
            name,
            // The rows are made consistent, so their keys' checks are left off while they go in
            // (session_replication_role), and the indexes in random order are built afterwards
            // by sorting rather than row by row.
            "SET statement_timeout = " + timeout +
                "; SET maintenance_work_mem = '1GB'; SET session_replication_role = replica;"
                "ALTER TABLE players DROP CONSTRAINT players_key_hash_key;"
                "ALTER TABLE runs DROP CONSTRAINT runs_digest_key; DROP INDEX board_order;"
                "SELECT setseed(0.42);"
                "CREATE TEMP TABLE drawn AS SELECT i, s, LEAST(216000, 300 + s * 2 + "
                "(random() * 3000)::bigint) AS f, 1798761600000 + (random() * 2592000000)::bigint "
                "AS t FROM (SELECT i, LEAST(50000, exp(6 + 1.2 * sqrt(-2 * ln(1 - random())) * "
                "cos(2 * pi() * random()))::bigint) * 10 AS s FROM generate_series(1, " +
                n +
                ") i) d;"
                "INSERT INTO players (id, key_hash, public_id, name, created_at) SELECT i, "
                "sha256(int8send(i)), lpad(to_hex(i), 16, '0'), 'player ' || (i % 100000), 0 "
                "FROM drawn;"
                "INSERT INTO runs (id, digest, player_id, zrp, seed, frames, submitted_at, status, "
                "score, destroyed, verified_at) SELECT i, sha256(int8send(-i)), i, 'generated', "
                "0, f, t, 1, s, TRUE, t FROM drawn;"
                "INSERT INTO board_entries SELECT 'open', i, i, -s, f, t FROM drawn;"
                "INSERT INTO board_band_counts SELECT 'open', s / 1000, COUNT(*) FROM drawn GROUP "
                "BY s / 1000;"
                "INSERT INTO board_score_counts SELECT 'open', s, COUNT(*) FROM drawn GROUP BY s;"
                "INSERT INTO board_frame_counts SELECT 'open', s, f, COUNT(*) FROM drawn GROUP BY "
                "s, f;"
                "ALTER TABLE players ADD CONSTRAINT players_key_hash_key UNIQUE (key_hash);"
                "ALTER TABLE runs ADD CONSTRAINT runs_digest_key UNIQUE (digest);"
                "CREATE INDEX board_order ON board_entries(board, rank_score, frames, "
                "submitted_at, run_id);"
                "SELECT setval('players_id_seq', " +
                n + "); SELECT setval('runs_id_seq', " + n +
                ");"
                "ANALYZE;");
        // Positions a two-hundredth of the board apart, with their ranks, from one ordered pass.
        made.storage = zt::server::openPostgresStorage(uri);
        made.entries = count(name, "SELECT COUNT(*) FROM board_entries");
        const std::string step = std::to_string(std::max<int64_t>(1, runs / 200));
        cluster().query(name,
                        "CREATE TABLE samples AS SELECT -rank_score AS score, frames, "
                        "submitted_at, run_id, n FROM (SELECT *, row_number() OVER (ORDER BY "
                        "rank_score, frames, submitted_at, run_id) AS n FROM board_entries WHERE "
                        "board = 'open') o WHERE n % " +
                            step + " = 0");
        const std::optional<std::string> text = cluster().query(
            name,
            "SELECT string_agg(concat_ws(' ', score, frames, submitted_at, run_id, n), ' ' "
            "ORDER BY n) FROM samples");
        std::istringstream in(text.value_or(""));
        BoardPosition position;
        int64_t rank = 0;
        while (in >> position.score >> position.frames >> position.submittedAt >> position.runId >>
               rank)
            made.samples.emplace_back(position, rank);
        std::fprintf(stderr, "postgres_bench: %lld entries made and sampled in %.0f s\n",
                     static_cast<long long>(made.entries),
                     std::chrono::duration<double>(Clock::now() - started).count());
        return made;
    }();
    return board;
}

template <typename Query>
void timed(benchmark::State& state, Query&& query) {
    BigBoard& board = bigBoard();
    if (!board.storage || board.samples.empty()) {
        state.SkipWithError("the board was not made");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        query(board);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_ms"] = micros[micros.size() / 2] / 1000;
    state.counters["p99_ms"] = micros[micros.size() * 99 / 100] / 1000;
    state.counters["entries"] = static_cast<double>(board.entries);
}

void BM_PgBoardTopPage(benchmark::State& state) {
    timed(state, [&](BigBoard& board) {
        const auto page = board.storage->boardPage(BoardKey::open(), std::nullopt, 50);
        if (page.size() != 50 || page.front().rank != 1) state.SkipWithError("a wrong page");
    });
}
BENCHMARK(BM_PgBoardTopPage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A page after a known entry of the lower half, its first rank checked exact.
void BM_PgBoardDeepPage(benchmark::State& state) {
    std::mt19937 draw(3);
    timed(state, [&](BigBoard& board) {
        const size_t half = board.samples.size() / 2;
        const auto& [position, rank] = board.samples[half + draw() % (board.samples.size() - half)];
        const auto page = board.storage->boardPage(BoardKey::open(), position, 50);
        if (!page.empty() && page.front().rank != rank + 1) state.SkipWithError("a wrong rank");
    });
}
BENCHMARK(BM_PgBoardDeepPage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Any player's rank, at any depth, checked exact.
void BM_PgBoardOwnRank(benchmark::State& state) {
    std::mt19937 draw(4);
    timed(state, [&](BigBoard& board) {
        const auto& [position, rank] = board.samples[draw() % board.samples.size()];
        if (board.storage->rankOf(BoardKey::open(), position) != rank)
            state.SkipWithError("a wrong rank");
    });
}
BENCHMARK(BM_PgBoardOwnRank)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
