// Three servers over one PostgreSQL database under 64 clients at once, while one server is killed
// outright and started again and the database itself is restarted: afterwards every run answered
// 202 has been verified exactly once, none is lost or there twice, every invalid run was refused,
// and the board is the one a single SQLite server makes of the same runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "tests/server/board_client.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/run_maker.h"
#include "tests/server/server_process.h"
#include "tests/support/scratch_folder.h"

namespace zt::servertest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kServers = 3;
constexpr int kClients = 64;
constexpr int kPlayers = 48;
constexpr int kRunsPerPlayer = 6;
constexpr int kEdited = 32;     // their last check changed: accepted, then refused
constexpr int kMalformed = 16;  // their frame count changed: refused at once
constexpr int kResent = 32;     // a valid run sent again by its player: the same run

enum class Kind { Valid, Edited, Malformed, Resent };

struct Item {
    Kind kind;
    std::string zrp;
    std::string key;
    std::string name;
    int64_t score = 0;    // what verification must find (valid runs)
    size_t original = 0;  // a resent run's item
};

// What one item's sending came to.
struct Outcome {
    int status = 0;  // the last answer: 202 (or 409 for one accepted by an answer that was lost)
    std::string id;
};

std::vector<std::string> serverArgs(const std::string& database) {
    return {"--listen", "127.0.0.1:0", "--database",      database, "--workers",      "3",
            "--lease",  "3",           "--address-limit", "0",      "--player-limit", "0"};
}

std::vector<Item> makeItems() {
    std::vector<Item> items;
    for (int player = 0; player < kPlayers; ++player) {
        for (int j = 0; j < kRunsPerPlayer; ++j) {
            // Each of a player's runs as long as no other of theirs, so their best is one run
            // whatever order the runs come in.
            const uint32_t seed = static_cast<uint32_t>(5000 + player * 100 + j);
            const MadeRun run = makeRun(seed, 300 + 41 * static_cast<uint64_t>(j) + player % 7,
                                        static_cast<uint32_t>(player * 10 + j));
            items.push_back({Kind::Valid, run.text, playerKey(1000 + player),
                             "p" + std::to_string(player), run.score, 0});
        }
    }
    const size_t valid = items.size();
    for (int i = 0; i < kEdited; ++i) {
        const MadeRun run =
            makeRun(static_cast<uint32_t>(90000 + i), 350, static_cast<uint32_t>(i));
        const size_t check = run.text.rfind("check ");
        const std::string line = run.text.substr(check, run.text.find('\n', check) - check);
        std::string edited = line;
        edited.back() = edited.back() == '0' ? '1' : '0';
        items.push_back({Kind::Edited, withLineReplaced(run.text, line, edited),
                         playerKey(2000 + i), "e" + std::to_string(i), 0, 0});
    }
    for (int i = 0; i < kMalformed; ++i) {
        const Item& from = items[static_cast<size_t>(i)];
        const size_t at = from.zrp.find("\nframes ") + 8;
        const size_t end = from.zrp.find('\n', at);
        const std::string frames = from.zrp.substr(at, end - at);
        items.push_back({Kind::Malformed,
                         withLineReplaced(from.zrp, "frames " + frames,
                                          "frames " + std::to_string(std::stoll(frames) + 1)),
                         playerKey(3000 + i), "m", 0, 0});
    }
    for (int i = 0; i < kResent; ++i) {
        const size_t original = static_cast<size_t>(i) * valid / kResent;
        Item again = items[original];
        again.kind = Kind::Resent;
        again.original = original;
        items.push_back(again);
    }
    return items;
}

json body(const Item& item) {
    return json{{"zrp", item.zrp}, {"player", item.key}, {"name", item.name}};
}

// The whole open board, page by page.
std::vector<json> wholeBoard(BoardClient& board) {
    std::vector<json> rows;
    std::string after;
    for (int page = 0; page < 100; ++page) {
        const Reply reply =
            board.get("/api/boards/open?limit=200" + (after.empty() ? "" : "&after=" + after));
        EXPECT_EQ(reply.status, 200) << reply.text;
        if (reply.status != 200) break;
        for (const json& row : reply.body["entries"]) rows.push_back(row);
        if (reply.body["next"].is_null()) break;
        after = reply.body["next"];
    }
    return rows;
}

// A board as what must be equal between two servers: each entry's player, score and frames,
// ordered by score and frames (ties of both are ordered by submission, which differs), and ranks
// that run 1, 2, 3 ... in the board's own order.
std::vector<std::tuple<int64_t, int64_t, std::string>> comparable(const std::vector<json>& rows) {
    std::vector<std::tuple<int64_t, int64_t, std::string>> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["rank"], static_cast<int64_t>(i) + 1);
        if (i > 0) {
            const int64_t score = rows[i]["score"];
            const int64_t before = rows[i - 1]["score"];
            EXPECT_TRUE(score < before ||
                        (score == before && rows[i]["frames"] >= rows[i - 1]["frames"]))
                << "out of order at " << i;
        }
        out.emplace_back(-rows[i]["score"].get<int64_t>(), rows[i]["frames"].get<int64_t>(),
                         rows[i]["name"].get<std::string>());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ServersOverOneDatabase, SurviveAKilledServerAndARestartedDatabaseUnderLoad) {
    ZT_NEED_POSTGRES();
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.running());
    const std::string name = cluster.createDatabase("faults");
    const std::string uri = cluster.uri(name);
    const std::vector<Item> items = makeItems();

    std::unique_ptr<ServerProcess> servers[kServers];
    std::atomic<int> ports[kServers];
    servers[0] = std::make_unique<ServerProcess>(serverArgs(uri));
    ASSERT_TRUE(servers[0]->running());
    // Every write of a verdict is logged by the database itself, so "verified once" is counted
    // there, whatever the servers believe.
    cluster.query(name,
                  "CREATE TABLE verdicts (run_id BIGINT NOT NULL); "
                  "CREATE FUNCTION log_verdict() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "INSERT INTO verdicts VALUES (NEW.id); RETURN NEW; END $$; "
                  "CREATE TRIGGER verdict_written AFTER UPDATE ON runs FOR EACH ROW "
                  "WHEN (NEW.status <> 0) EXECUTE FUNCTION log_verdict()");
    for (int i = 1; i < kServers; ++i) {
        servers[i] = std::make_unique<ServerProcess>(serverArgs(uri));
        ASSERT_TRUE(servers[i]->running());
    }
    for (int i = 0; i < kServers; ++i) ports[i] = servers[i]->port();

    // The clients: each sends its share of the items, spaced out so the load lasts through the
    // faults, to the servers in turn; a server that does not answer, or answers 503, is left for
    // the next a moment later.
    std::vector<Outcome> outcomes(items.size());
    std::mutex mutex;
    std::map<int, int> statuses;  // every answer to an upload, by status
    std::vector<std::string> problems;
    std::atomic<size_t> done{0};
    const auto loadDeadline = Clock::now() + std::chrono::seconds(90);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            int turn = c;
            for (size_t i = static_cast<size_t>(c); i < items.size(); i += kClients) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250 + (c * 37) % 300));
                while (Clock::now() < loadDeadline) {
                    const int port = ports[turn++ % kServers];
                    if (port == 0) continue;
                    httplib::Client client("127.0.0.1", port);
                    client.set_connection_timeout(5);
                    client.set_read_timeout(15);
                    const auto sent = Clock::now();
                    const httplib::Result result =
                        client.Post("/api/runs", body(items[i]).dump(), "application/json");
                    const bool held = Clock::now() - sent > std::chrono::seconds(10);
                    {
                        std::lock_guard lock(mutex);
                        // A killed server drops its connections at once; one that holds a
                        // request this long has hung.
                        if (held) problems.push_back("an upload held past 10 s");
                        if (result) {
                            ++statuses[result->status];
                            if (result->status == 503 && !result->has_header("Retry-After"))
                                problems.push_back("a 503 without Retry-After");
                        }
                    }
                    if (result && result->status != 503) {
                        outcomes[i].status = result->status;
                        const json answer = json::parse(result->body, nullptr, false);
                        if (answer.is_object() && answer.contains("id"))
                            outcomes[i].id = answer["id"];
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                ++done;
            }
        });
    }
    const auto waitFor = [&](size_t count) {
        while (done < count && Clock::now() < loadDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };

    // A quarter in: one server killed outright, its claims left to their leases, and started
    // again.
    waitFor(items.size() / 4);
    EXPECT_LT(done, items.size() / 2) << "the load was over before the kill";
    ports[1] = 0;
    servers[1]->kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    servers[1] = std::make_unique<ServerProcess>(serverArgs(uri));
    EXPECT_TRUE(servers[1]->running());
    ports[1] = servers[1]->port();

    // Half way: the database restarted. Meanwhile every server answers 503 with when to try
    // again, at once, to a read and to an upload of a run nobody else sends.
    waitFor(items.size() / 2);
    EXPECT_LT(done, items.size() * 3 / 4) << "the load was over before the database went";
    EXPECT_TRUE(cluster.stop());
    const MadeRun probeRun = makeRun(777777, 300, 7);
    for (int i = 0; i < kServers; ++i) {
        BoardClient board(ports[i]);
        for (const Reply& reply :
             {board.get("/api/boards/open"),
              board.post("/api/runs", json{{"zrp", probeRun.text}, {"player", playerKey(9999)}})}) {
            EXPECT_EQ(reply.status, 503) << reply.text;
            EXPECT_FALSE(reply.header("Retry-After").empty());
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(cluster.start()) << cluster.log();

    for (std::thread& client : clients) client.join();
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    std::string seen;
    for (const auto& [status, count] : statuses)
        seen += " " + std::to_string(count) + " x " + std::to_string(status);
    std::printf("uploads answered:%s\n", seen.c_str());
    EXPECT_GT(statuses[503], 0) << "no client met the database away";
    for (const auto& [status, count] : statuses)
        EXPECT_TRUE(status == 202 || status == 409 || status == 400 || status == 503)
            << count << " answers " << status;

    // What each item came to: valid and edited runs accepted (409 with the id for a run whose
    // 202 was lost with its server, or a resent file), malformed ones refused at once.
    std::set<std::string> accepted;
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const Outcome& outcome = outcomes[i];
        switch (items[i].kind) {
            case Kind::Valid:
            case Kind::Edited:
                EXPECT_TRUE(outcome.status == 202 || outcome.status == 409) << outcome.status;
                EXPECT_FALSE(outcome.id.empty());
                accepted.insert(outcome.id);
                break;
            case Kind::Resent:
                // Whichever of the two came first was accepted; the other is the same run.
                EXPECT_TRUE(outcome.status == 202 || outcome.status == 409) << outcome.status;
                EXPECT_EQ(outcome.id, outcomes[items[i].original].id);
                break;
            case Kind::Malformed:
                EXPECT_EQ(outcome.status, 400);
                break;
        }
    }
    EXPECT_EQ(accepted.size(), static_cast<size_t>(kPlayers * kRunsPerPlayer + kEdited));

    // Every accepted run verified, by a lease's end at the latest.
    const auto settleDeadline = Clock::now() + std::chrono::seconds(60);
    while (cluster.query(name, "SELECT COUNT(*) FROM runs WHERE status = 0") != "0" &&
           Clock::now() < settleDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(cluster.query(name, "SELECT COUNT(*) FROM runs"), std::to_string(accepted.size()))
        << "runs the clients never had accepted, or accepted runs lost";
    EXPECT_EQ(cluster.query(name,
                            "SELECT COUNT(*) FROM runs WHERE status = 0 OR claimed_by IS "
                            "NOT NULL OR verified_at IS NULL"),
              "0");
    EXPECT_EQ(cluster.query(name,
                            "SELECT COUNT(*) FROM (SELECT run_id FROM verdicts GROUP BY "
                            "run_id HAVING COUNT(*) <> 1) twice"),
              "0")
        << "a verdict written twice";
    EXPECT_EQ(cluster.query(name, "SELECT COUNT(DISTINCT run_id) FROM verdicts"),
              std::to_string(accepted.size()));
    // The counts a rank is taken from agree with the entries.
    EXPECT_EQ(
        cluster.query(name,
                      "SELECT (SELECT COUNT(*) FROM board_entries WHERE board = 'open') = "
                      "ALL (SELECT SUM(n) FROM board_band_counts WHERE board = 'open' "
                      "UNION ALL SELECT SUM(n) FROM board_score_counts WHERE board = 'open' "
                      "UNION ALL SELECT SUM(n) FROM board_frame_counts WHERE board = 'open')"),
        "t");

    BoardClient board(ports[0]);
    // The database's restart may still have this server between reconnection tries (it backs
    // off while the database is away): it answers 503 until then, bounded here.
    const auto reconnectDeadline = Clock::now() + std::chrono::seconds(30);
    while (board.get("/api/boards/open").status == 503 && Clock::now() < reconnectDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != Kind::Valid && items[i].kind != Kind::Edited) continue;
        SCOPED_TRACE(i);
        const Reply run = board.get("/api/runs/" + outcomes[i].id);
        if (items[i].kind == Kind::Valid) {
            EXPECT_EQ(run.body["status"], "verified") << run.text;
            EXPECT_EQ(run.body["score"], items[i].score);
        } else {
            EXPECT_EQ(run.body["status"], "refused") << run.text;
            EXPECT_GT(run.body.value("check_frame", 0), 0);
        }
    }
    const std::vector<json> shared = wholeBoard(board);
    EXPECT_EQ(shared.size(), static_cast<size_t>(kPlayers));

    // One SQLite server given the same runs, one after another.
    ServerProcess single(serverArgs(testsupport::scratchPath("single.sqlite")));
    ASSERT_TRUE(single.running());
    BoardClient reference(single.port());
    std::vector<std::string> ids;
    for (const Item& item : items) {
        if (item.kind != Kind::Valid && item.kind != Kind::Edited) continue;
        const Reply reply = reference.post("/api/runs", body(item));
        ASSERT_EQ(reply.status, 202) << reply.text;
        ids.push_back(reply.body["id"]);
    }
    for (const std::string& id : ids) reference.settled(id);
    EXPECT_EQ(comparable(shared), comparable(wholeBoard(reference)));
}

}  // namespace
}  // namespace zt::servertest
