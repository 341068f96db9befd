// Board queries on SQLite at a million runs: the top page, a page deep in the board, and a
// player's own rank, each timed one by one for its p50 and p99. The database is made once by a
// generator through the storage interface (a million players, one verified run each, so the
// open board holds a million entries) and kept beside the benchmark for later runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "server/storage.h"

namespace {

using zt::server::BoardKey;
using zt::server::BoardPosition;

constexpr int kRuns = 1000000;

struct Entry {
    int64_t score;
    int64_t frames;
    int64_t submittedAt;
};

// Scores as the HUD shows them (tens), most runs short and low, a long tail of good ones.
Entry entryOf(std::mt19937_64& draw) {
    std::lognormal_distribution<double> points(6.0, 1.2);
    const int64_t score = std::min<int64_t>(static_cast<int64_t>(points(draw)), 50000) * 10;
    const int64_t frames =
        std::min<int64_t>(216000, 300 + score * 2 + static_cast<int64_t>(draw() % 3000));
    const int64_t submittedAt = 1798761600000 + static_cast<int64_t>(draw() % (30ll * 86400000));
    return {score, frames, submittedAt};
}

std::vector<Entry> entries() {
    std::mt19937_64 draw(42);
    std::vector<Entry> all;
    all.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) all.push_back(entryOf(draw));
    return all;
}

std::string hexId(int i) {
    char text[17];
    std::snprintf(text, sizeof text, "%016x", i);
    return text;
}

// The database, made when it is not there yet.
zt::server::Storage& board() {
    static std::unique_ptr<zt::server::Storage> storage = [] {
        std::error_code ignored;
        const auto folder =
            std::filesystem::canonical("/proc/self/exe", ignored).parent_path() / "bench-data";
        std::filesystem::create_directories(folder, ignored);
        const std::string path = (folder / "board-1m.sqlite").string();
        const std::string done = path + ".done";
        if (!std::filesystem::exists(done)) {
            for (const char* ending : {"", "-wal", "-shm", ".secret"})
                std::filesystem::remove(path + ending, ignored);
            std::unique_ptr<zt::server::Storage> made = zt::server::openSqliteStorage(path);
            const std::vector<Entry> all = entries();
            const auto started = std::chrono::steady_clock::now();
            for (int i = 0; i < kRuns; ++i) {
                zt::server::NewRun run;
                run.digest = "generated " + std::to_string(i);
                run.keyHash = "key " + std::to_string(i);
                run.publicId = hexId(i);
                run.name = "player " + std::to_string(i % 100000);
                run.zrp = "generated";
                run.submittedAt = all[static_cast<size_t>(i)].submittedAt;
                made->submitRun(run, kRuns);
                const auto pending = made->claimRun("generator", 0, 60000);
                zt::server::Verdict verdict;
                verdict.verified = true;
                verdict.score = all[static_cast<size_t>(i)].score;
                verdict.frames = static_cast<uint64_t>(all[static_cast<size_t>(i)].frames);
                made->finishRun(pending->id, "generator", verdict, 0);
            }
            std::fprintf(
                stderr, "board_bench: made %d runs in %.0f s\n", kRuns,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            std::ofstream(done) << kRuns << "\n";
        }
        return zt::server::openSqliteStorage(path);
    }();
    return *storage;
}

// The position of run i (ids follow the order of making, from 1).
BoardPosition positionOf(const std::vector<Entry>& all, size_t i) {
    return {all[i].score, all[i].frames, all[i].submittedAt, static_cast<int64_t>(i) + 1};
}

template <typename Query>
void timed(benchmark::State& state, Query&& query) {
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        query();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_BoardTopPage(benchmark::State& state) {
    zt::server::Storage& storage = board();
    timed(state,
          [&] { benchmark::DoNotOptimize(storage.boardPage(BoardKey::open(), std::nullopt, 50)); });
}
BENCHMARK(BM_BoardTopPage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A page after a random entry of the lower half of the board: keyset, so as quick as the top.
void BM_BoardDeepPage(benchmark::State& state) {
    zt::server::Storage& storage = board();
    static const std::vector<Entry> all = entries();
    std::vector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_tuple(-all[a].score, all[a].frames, all[a].submittedAt, a) <
               std::make_tuple(-all[b].score, all[b].frames, all[b].submittedAt, b);
    });
    std::mt19937 draw(3);
    int64_t firstRank = 0;
    timed(state, [&] {
        const size_t depth = order.size() / 2 + draw() % (order.size() / 2 - 100);
        const auto page = storage.boardPage(BoardKey::open(), positionOf(all, order[depth]), 50);
        firstRank = page.empty() ? 0 : page.front().rank;
        if (firstRank != static_cast<int64_t>(depth) + 2) state.SkipWithError("a wrong rank");
    });
}
BENCHMARK(BM_BoardDeepPage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Any player's rank: counted from the kept counts, exact.
void BM_BoardOwnRank(benchmark::State& state) {
    zt::server::Storage& storage = board();
    static const std::vector<Entry> all = entries();
    std::mt19937 draw(4);
    timed(state, [&] {
        const size_t i = draw() % all.size();
        benchmark::DoNotOptimize(storage.rankOf(BoardKey::open(), positionOf(all, i)));
    });
}
BENCHMARK(BM_BoardOwnRank)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The rank of the lowest entries: the most entries ahead, the worst case for a count.
void BM_BoardOwnRankAtTheBottom(benchmark::State& state) {
    zt::server::Storage& storage = board();
    static const std::vector<Entry> all = entries();
    size_t lowest = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].score < all[lowest].score) lowest = i;
    }
    timed(state, [&] {
        benchmark::DoNotOptimize(storage.rankOf(BoardKey::open(), positionOf(all, lowest)));
    });
}
BENCHMARK(BM_BoardOwnRankAtTheBottom)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
