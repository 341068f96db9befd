// The storage interface, on every backend (SQLite, and PostgreSQL on a server of the test's own):
// boards and ranks against an order worked out here by sorting, the verification queue's claims
// on threads and from two servers at once, the daily attempts; and each backend's own schema
// steps, secret and claims left by a killed server.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/storage.h"
#if ZT_POSTGRES
#include "tests/server/postgres_cluster.h"
#endif
#include "tests/support/scratch_folder.h"

namespace zt::server {
namespace {

std::string databasePath() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return testsupport::scratchPath(name + ".sqlite");
}

// A backend of the storage interface, opened on a fresh store named by a scratch path. Every
// backend passes the same tests (StorageContract); what is a backend's own is tested beside.
struct Backend {
    const char* name;
    std::unique_ptr<Storage> (*open)(const std::string& scratch);
};

#if ZT_POSTGRES
using servertest::sharedCluster;

// A database of its own on the test program's PostgreSQL server for each scratch name: the same
// one each time a test opens that name.
std::string postgresDatabase(const std::string& scratch) {
    static std::map<std::string, std::string> made;
    auto found = made.find(scratch);
    if (found == made.end())
        found = made.emplace(scratch, sharedCluster().createDatabase(
                                          std::filesystem::path(scratch).stem().string()))
                    .first;
    return found->second;
}

std::unique_ptr<Storage> openTestPostgres(const std::string& scratch) {
    return openPostgresStorage(sharedCluster().uri(postgresDatabase(scratch)));
}
#endif

class StorageContract : public ::testing::TestWithParam<Backend> {
  protected:
#if ZT_POSTGRES
    void SetUp() override {
        if (std::string(GetParam().name) != "postgres") return;
        ZT_NEED_POSTGRES();
        ASSERT_TRUE(sharedCluster().running());
    }
#endif
    std::unique_ptr<Storage> open() {
        return GetParam().open(databasePath());
    }
};

#if ZT_POSTGRES
// What a backend that only PostgreSQL gives is tested on: a database on the shared server.
class PostgresStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        ZT_NEED_POSTGRES();
        ASSERT_TRUE(sharedCluster().running());
        name_ = postgresDatabase(databasePath());
    }
    std::unique_ptr<Storage> open() { return openPostgresStorage(sharedCluster().uri(name_)); }
    std::optional<std::string> query(const std::string& sql) {
        return sharedCluster().query(name_, sql);
    }
    std::string name_;
};
#endif

std::string keyHash(int player) {
    std::string hash(32, '\0');
    hash[0] = static_cast<char>(player);
    hash[1] = static_cast<char>(player >> 8);
    return hash;
}

std::string publicId(int player) {
    char text[17];
    std::snprintf(text, sizeof text, "%016x", player);
    return text;
}

NewRun newRun(int player, int serial, int64_t submittedAt, const std::string& day = {}) {
    NewRun run;
    run.digest = std::string(32, '\0') + std::to_string(serial);
    run.keyHash = keyHash(player);
    run.publicId = publicId(player);
    run.name = "player" + std::to_string(player);
    run.zrp = "run " + std::to_string(serial);
    run.day = day;
    run.submittedAt = submittedAt;
    return run;
}

// Claims the one pending run and verifies it with the given figures.
int64_t verify(Storage& storage, int64_t score, int64_t frames) {
    const std::optional<PendingRun> pending = storage.claimRun("w", 0, 60000);
    EXPECT_TRUE(pending);
    if (!pending) return 0;
    Verdict verdict;
    verdict.verified = true;
    verdict.score = score;
    verdict.frames = static_cast<uint64_t>(frames);
    EXPECT_TRUE(storage.finishRun(pending->id, "w", verdict, 0));
    return pending->id;
}

// The board's order worked out here on its own, not by the backends' orderedBefore().
bool orderedBefore(const BoardPosition& a, const BoardPosition& b) {
    return std::make_tuple(-a.score, a.frames, a.submittedAt, a.runId) <
           std::make_tuple(-b.score, b.frames, b.submittedAt, b.runId);
}

TEST_P(StorageContract, BoardPagesAndRanksFollowTheBoardsOrderExactly) {
    std::unique_ptr<Storage> storage = open();
    std::mt19937 draw(7);
    // Few distinct scores, frames and times, so ties at every level are common; scores across
    // several bands of the counts.
    std::map<int, BoardPosition> best;  // each player's entry
    std::vector<BoardPosition> all;
    for (int serial = 0; serial < 400; ++serial) {
        const int player = static_cast<int>(draw() % 70);
        const int64_t score =
            static_cast<int64_t>(draw() % 5) * 10 + static_cast<int64_t>(draw() % 4) * 990;
        const int64_t frames = 100 + static_cast<int64_t>(draw() % 3);
        const int64_t submittedAt = 1000 + static_cast<int64_t>(draw() % 50);
        ASSERT_EQ(storage->submitRun(newRun(player, serial, submittedAt), 100).kind,
                  SubmitResult::Kind::Accepted);
        const int64_t id = verify(*storage, score, frames);
        const BoardPosition position{score, frames, submittedAt, id};
        all.push_back(position);
        auto found = best.find(player);
        if (found == best.end() || orderedBefore(position, found->second)) best[player] = position;
    }
    std::vector<BoardPosition> expected;
    for (const auto& [player, position] : best) expected.push_back(position);
    std::sort(expected.begin(), expected.end(), ahead);

    // Page by page, by the cursor of each page's last row.
    std::vector<BoardRow> rows;
    std::optional<BoardPosition> after;
    for (;;) {
        const std::vector<BoardRow> page = storage->boardPage(BoardKey::open(), after, 7);
        rows.insert(rows.end(), page.begin(), page.end());
        if (page.size() < 7) break;
        after = page.back().position;
    }
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].position.runId, expected[i].runId);
        EXPECT_EQ(rows[i].rank, static_cast<int64_t>(i) + 1);
    }
    // Any position's rank, on the board or not: one more than the entries ahead of it.
    for (const BoardPosition& position : all) {
        const auto entriesAhead =
            std::count_if(expected.begin(), expected.end(),
                          [&](const BoardPosition& e) { return orderedBefore(e, position); });
        EXPECT_EQ(storage->rankOf(BoardKey::open(), position), entriesAhead + 1);
    }
    EXPECT_TRUE(storage->boardPage(BoardKey::daily("2027-01-03"), std::nullopt, 10).empty());

    // A player's bests carry the same ranks.
    const auto [player, position] = *best.begin();
    const std::optional<PlayerView> view = storage->player(publicId(player));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->bests.size(), 1u);
    EXPECT_EQ(view->bests[0].board, "open");
    EXPECT_EQ(view->bests[0].row.position.runId, position.runId);
    EXPECT_EQ(view->bests[0].row.rank, storage->rankOf(BoardKey::open(), position));
}

TEST_P(StorageContract, AClaimIsLeasedAndItsVerdictStoredOnce) {
    std::unique_ptr<Storage> storage = open();
    ASSERT_EQ(storage->submitRun(newRun(1, 1, 0), 100).kind, SubmitResult::Kind::Accepted);
    EXPECT_EQ(storage->pendingCount(), 1);
    const std::optional<PendingRun> first = storage->claimRun("a", 1000, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->zrp, "run 1");
    EXPECT_FALSE(storage->claimRun("b", 1999, 1000)) << "claimed while the lease holds";
    const std::optional<PendingRun> again = storage->claimRun("b", 2001, 1000);
    ASSERT_TRUE(again) << "not claimed again once the lease ended";
    EXPECT_EQ(again->id, first->id);

    Verdict verdict;
    verdict.verified = true;
    verdict.score = 50;
    verdict.frames = 10;
    EXPECT_FALSE(storage->finishRun(first->id, "a", verdict, 2500)) << "the lost claim's verdict";
    EXPECT_TRUE(storage->finishRun(again->id, "b", verdict, 2500));
    EXPECT_FALSE(storage->finishRun(again->id, "b", verdict, 2600)) << "a second verdict";
    EXPECT_EQ(storage->run(first->id)->status, RunStatus::Verified);
    EXPECT_EQ(storage->boardPage(BoardKey::open(), std::nullopt, 10).size(), 1u);
    EXPECT_EQ(storage->pendingCount(), 0);
    EXPECT_FALSE(storage->claimRun("c", 10000, 1000));

    // The queue is bounded.
    ASSERT_EQ(storage->submitRun(newRun(1, 2, 0), 100).kind, SubmitResult::Kind::Accepted);
    // The same run is one.
    EXPECT_EQ(storage->submitRun(newRun(2, 3, 0), 1).kind, SubmitResult::Kind::QueueFull);
    const SubmitResult duplicate = storage->submitRun(newRun(3, 1, 0), 100);
    EXPECT_EQ(duplicate.kind, SubmitResult::Kind::Duplicate);
    EXPECT_EQ(duplicate.id, first->id);
}

TEST_P(StorageContract, TheDaysFirstStartIsItsOneRankedAttempt) {
    std::unique_ptr<Storage> storage = open();
    const std::string day = "2027-01-03";
    EXPECT_TRUE(storage->startDaily(keyHash(1), publicId(1), "p", day, 1000));
    EXPECT_FALSE(storage->startDaily(keyHash(1), publicId(1), "p", day, 2000));
    // A second start in the same millisecond as the first is no second first.
    EXPECT_FALSE(storage->startDaily(keyHash(1), publicId(1), "p", day, 1000));
    EXPECT_TRUE(storage->startDaily(keyHash(1), publicId(1), "p", "2027-01-04", 90000000));
    EXPECT_TRUE(storage->startDaily(keyHash(2), publicId(2), "q", day, 3000));

    // The attempt's token ranks one run; the same token again, or the later start's, does not.
    struct Case {
        int serial;
        int64_t tokenIssuedAt;
        bool ranked;
    };
    for (const Case& c : {Case{1, 2000, false}, Case{2, 1000, true}, Case{3, 1000, false}}) {
        NewRun run = newRun(1, c.serial, 5000);
        run.tokenIssuedAt = c.tokenIssuedAt;
        run.day = day;
        const SubmitResult result = storage->submitRun(run, 100);
        ASSERT_EQ(result.kind, SubmitResult::Kind::Accepted);
        EXPECT_EQ(storage->run(result.id)->ranked, c.ranked) << c.serial;
        verify(*storage, 100 * c.serial, 50);
    }
    // Only the ranked run is on the day's board; every verified run is on the open one.
    const std::vector<BoardRow> daily = storage->boardPage(BoardKey::daily(day), std::nullopt, 10);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].position.score, 200);
    EXPECT_EQ(storage->boardPage(BoardKey::open(), std::nullopt, 10).at(0).position.score, 300);
    const std::optional<PlayerView> view = storage->player(publicId(1));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->bests.size(), 2u);
    EXPECT_EQ(view->bests[0].board, "open");
    EXPECT_EQ(view->bests[1].board, "daily:" + day);
    EXPECT_EQ(view->bests[1].row.rank, 1);
}

TEST(SqliteStorage, AServerStartedAgainTakesBackTheClaimsItsKilledProcessHeld) {
    // One server uses a SQLite file, so a claim there at its start is one it left when killed.
    std::unique_ptr<Storage> storage = openSqliteStorage(databasePath());
    ASSERT_EQ(storage->submitRun(newRun(1, 1, 0), 100).kind, SubmitResult::Kind::Accepted);
    ASSERT_TRUE(storage->claimRun("killed", 3000, 60000));
    EXPECT_FALSE(storage->claimRun("restarted", 3001, 60000));
    storage->recoverClaims();
    EXPECT_TRUE(storage->claimRun("restarted", 3001, 60000));
}

// A database opened again after its later schema step was undone has that step back: the pending
// run's verdict keeps the frame its ship was destroyed at, the step's column.
void expectTheLaterSchema(Storage& storage) {
    const std::optional<PendingRun> pending = storage.claimRun("w", 0, 1000);
    ASSERT_TRUE(pending);
    Verdict verdict;
    verdict.verified = true;
    verdict.destroyed = true;
    verdict.destroyedFrame = 1234;
    ASSERT_TRUE(storage.finishRun(pending->id, "w", verdict, 0));
    EXPECT_EQ(storage.run(pending->id)->destroyedFrame, 1234u);
}

TEST(SqliteStorage, KeepsWhatItHeldAcrossOpeningsAndRefusesANewerSchema) {
    const std::string path = databasePath();
    std::string secret;
    {
        std::unique_ptr<Storage> storage = openSqliteStorage(path);
        secret = storage->secret();
        ASSERT_EQ(storage->submitRun(newRun(1, 1, 0), 100).kind, SubmitResult::Kind::Accepted);
    }
    struct stat info {};
    ASSERT_EQ(stat((path + ".secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(secret.size(), 32u);
    {
        std::unique_ptr<Storage> storage = openSqliteStorage(path);
        EXPECT_EQ(storage->secret(), secret);
        EXPECT_EQ(storage->pendingCount(), 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A database of the first schema (the later step undone) takes the later steps when opened.
    ASSERT_EQ(sqlite3_exec(db,
                           "ALTER TABLE runs DROP COLUMN destroyed_frame; "
                           "DELETE FROM schema_migrations WHERE version > 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    expectTheLaterSchema(*openSqliteStorage(path));
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (999, 0)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THROW(openSqliteStorage(path), StorageUnavailable);
}

#if ZT_POSTGRES
TEST_F(PostgresStorage, KeepsWhatItHeldAcrossOpeningsAndRefusesANewerSchema) {
    std::string secret;
    {
        std::unique_ptr<Storage> storage = open();
        secret = storage->secret();
        ASSERT_EQ(storage->submitRun(newRun(1, 1, 0), 100).kind, SubmitResult::Kind::Accepted);
    }
    // The secret is a row of the database, the same for every server on it.
    EXPECT_EQ(secret.size(), 32u);
    {
        std::unique_ptr<Storage> storage = open();
        EXPECT_EQ(storage->secret(), secret);
        EXPECT_EQ(storage->pendingCount(), 1);
    }
    // A database of the first schema (the later step undone) takes the later steps when opened.
    query(
        "ALTER TABLE runs DROP COLUMN destroyed_frame; "
        "DELETE FROM schema_migrations WHERE version > 1");
    expectTheLaterSchema(*open());
    query("INSERT INTO schema_migrations VALUES (999, 0)");
    EXPECT_THROW(open(), StorageUnavailable);
}

TEST_F(PostgresStorage, AClaimOfAnotherServerIsLeftToItsLease) {
    // Servers share the database: one that starts takes nothing from the claims of the others,
    // which may be alive; a dead one's claim is taken once its lease ends.
    std::unique_ptr<Storage> storage = open();
    ASSERT_EQ(storage->submitRun(newRun(1, 1, 0), 100).kind, SubmitResult::Kind::Accepted);
    ASSERT_TRUE(storage->claimRun("killed", 3000, 60000));
    std::unique_ptr<Storage> restarted = open();
    restarted->recoverClaims();
    EXPECT_FALSE(restarted->claimRun("restarted", 3001, 60000));
    EXPECT_TRUE(restarted->claimRun("restarted", 63001, 60000));
}

// Servers that start together over a new database: each opens it, and the schema's steps are
// taken once.
TEST_F(PostgresStorage, ServersStartingTogetherMigrateOnce) {
    constexpr int kServers = 6;
    std::vector<std::thread> starts;
    std::atomic<int> opened{0};
    std::vector<std::string> failures(kServers);
    for (int i = 0; i < kServers; ++i) {
        starts.emplace_back([&, i] {
            try {
                std::unique_ptr<Storage> storage = open();
                storage->secret();
                ++opened;
            } catch (const StorageUnavailable& error) {
                failures[i] = error.what();
            }
        });
    }
    for (std::thread& start : starts) start.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(opened, kServers);
    // Each step recorded once, and one secret for all.
    std::unique_ptr<Storage> storage = open();
    const std::string secret = storage->secret();
    EXPECT_EQ(open()->secret(), secret);
    EXPECT_EQ(sharedCluster().query(name_,
                                    "SELECT COUNT(*) = COUNT(DISTINCT version) AND "
                                    "COUNT(*) = MAX(version) FROM schema_migrations"),
              "t");
}
#endif

// Two servers' verifiers over one database, on threads of their own, claiming and finishing
// runs of a few players at once: every run verified exactly once, each player's entry the best
// of their runs, and the counts a rank is taken from equal to the entries.
TEST_P(StorageContract, TwoServersOverOneDatabaseVerifyEachRunOnce) {
    std::unique_ptr<Storage> first = open();
    std::unique_ptr<Storage> second = open();
    constexpr int kRuns = 240;
    constexpr int kPlayers = 12;
    std::map<int64_t, int64_t> scoreOf;  // run id -> the score its verdict gives
    std::map<int, int64_t> bestOf;       // player -> best score
    for (int serial = 0; serial < kRuns; ++serial) {
        const int player = serial % kPlayers;
        const SubmitResult added =
            (serial % 2 ? first : second)->submitRun(newRun(player, serial, serial), 1000);
        ASSERT_EQ(added.kind, SubmitResult::Kind::Accepted);
        // Distinct scores, so each player's best is one run whatever order they are verified in.
        const int64_t score = static_cast<int64_t>((serial * 7919) % 100003) * 10;
        scoreOf[added.id] = score;
        bestOf[player] = std::max(bestOf[player], score);
    }
    std::mutex mutex;
    std::multiset<int64_t> finished;
    std::atomic<int> lostClaims{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            Storage& storage = w % 2 ? *first : *second;
            const std::string name = "worker" + std::to_string(w);
            for (;;) {
                std::optional<PendingRun> pending;
                try {
                    pending = storage.claimRun(name, 1000, 600000);
                } catch (const StorageUnavailable& error) {
                    ADD_FAILURE() << error.what();
                    return;
                }
                if (!pending) return;
                Verdict verdict;
                verdict.verified = true;
                verdict.score = scoreOf.at(pending->id);
                verdict.frames = 100;
                bool stored = false;
                try {
                    stored = storage.finishRun(pending->id, name, verdict, 2000);
                } catch (const StorageUnavailable& error) {
                    ADD_FAILURE() << error.what();
                    return;
                }
                if (!stored) ++lostClaims;
                std::lock_guard lock(mutex);
                finished.insert(pending->id);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(lostClaims, 0);
    EXPECT_EQ(finished.size(), static_cast<size_t>(kRuns));
    for (const auto& [id, score] : scoreOf) EXPECT_EQ(finished.count(id), 1u) << id;
    EXPECT_EQ(first->pendingCount(), 0);

    const std::vector<BoardRow> rows = first->boardPage(BoardKey::open(), std::nullopt, 100);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kPlayers));
    std::vector<int64_t> expected;
    for (const auto& [player, score] : bestOf) expected.push_back(score);
    std::sort(expected.rbegin(), expected.rend());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].position.score, expected[i]);
        EXPECT_EQ(rows[i].rank, static_cast<int64_t>(i) + 1);
        // The counts agree with the entries: a position just behind this entry ranks after it.
        BoardPosition behind = rows[i].position;
        behind.runId += 1000000;
        EXPECT_EQ(second->rankOf(BoardKey::open(), behind), static_cast<int64_t>(i) + 2);
    }
}

TEST_P(StorageContract, WorkersOnThreadsVerifyEachRunOnceWhileReadersRead) {
    std::unique_ptr<Storage> storage = open();
    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i)
        ASSERT_EQ(storage->submitRun(newRun(i, i, i), kRuns).kind, SubmitResult::Kind::Accepted);
    std::atomic<int> finished{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 6; ++w) {
        threads.emplace_back([&, w] {
            const std::string worker = "worker " + std::to_string(w);
            while (std::optional<PendingRun> pending = storage->claimRun(worker, 0, 60000)) {
                Verdict verdict;
                verdict.verified = true;
                verdict.score = pending->id * 10;
                verdict.frames = 100;
                if (storage->finishRun(pending->id, worker, verdict, 0)) ++finished;
            }
        });
    }
    std::atomic<int> wrongRanks{0};
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!done) {
                const std::vector<BoardRow> page =
                    storage->boardPage(BoardKey::open(), std::nullopt, 20);
                for (size_t i = 0; i < page.size(); ++i) {
                    // Scores rise with the id, so the board is in descending id order at any
                    // moment.
                    if (i > 0 && page[i].position.runId > page[i - 1].position.runId) ++wrongRanks;
                }
            }
        });
    }
    for (int w = 0; w < 6; ++w) threads[static_cast<size_t>(w)].join();
    done = true;
    for (size_t t = 6; t < threads.size(); ++t) threads[t].join();
    EXPECT_EQ(finished, kRuns);
    EXPECT_EQ(wrongRanks, 0);
    EXPECT_EQ(storage->pendingCount(), 0);
    const std::vector<BoardRow> top = storage->boardPage(BoardKey::open(), std::nullopt, 200);
    ASSERT_EQ(top.size(), 200u);
    EXPECT_EQ(top.front().position.runId, kRuns);
    EXPECT_EQ(top.back().rank, 200);
    EXPECT_EQ(storage->rankOf(BoardKey::open(), BoardPosition{0, 100, 0, 0}), kRuns + 1);
}

// The backends the build has.
const Backend kBackends[] = {
    {"sqlite", &openSqliteStorage},
#if ZT_POSTGRES
    {"postgres", &openTestPostgres},
#endif
};

INSTANTIATE_TEST_SUITE_P(Backends, StorageContract, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zt::server
