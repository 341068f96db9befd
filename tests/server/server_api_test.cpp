// The server end to end: a real zantoria-server on a loopback port over a SQLite file in the
// test's scratch folder, sent runs made by the game's simulation.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <string>

#include "tests/server/board_client.h"
#if ZT_POSTGRES
#include "tests/server/postgres_cluster.h"
#endif
#include "tests/server/run_maker.h"
#include "tests/server/server_process.h"
#include "tests/support/file_text.h"
#include "tests/support/scratch_folder.h"

namespace zt::servertest {
namespace {

// The backend of the test that runs: set by ServerApiOn, SQLite for the others.
bool onPostgres = false;

// A new database for the test: a SQLite file in its scratch folder, or a database on the test
// program's own PostgreSQL server.
std::string scratchDatabase() {
    // The name is built from the running test, so tests do not share a database file. A backend
    // test such as Backends/ServerApiOn.TheSameFileTwiceIsOneRun/sqlite gets
    // Backends.ServerApiOn.TheSameFileTwiceIsOneRun.sqlite.sqlite. A test that restarts its server
    // calls this once and keeps the result, so both servers surely open the same database.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their suite and test names; left in, they would be read
    // as folders in the path.
    std::replace(name.begin(), name.end(), '/', '.');
#if ZT_POSTGRES
    if (onPostgres) return sharedCluster().uri(sharedCluster().createDatabase(info->name()));
#endif
    return testsupport::scratchPath(name + ".sqlite");
}

// What is about what the board keeps runs on both backends.
class ServerApiOn : public ::testing::TestWithParam<const char*> {
  protected:
    // Sets the flag before the test body asks for its database. A fatal failure here makes
    // GoogleTest skip the body, while TearDown still runs and clears the flag.
    void SetUp() override {
        // The conversion to std::string makes this compare the text; two const char* would compare
        // addresses.
        onPostgres = std::string(GetParam()) == "postgres";
#if ZT_POSTGRES
        if (!onPostgres) return;
        ZT_NEED_POSTGRES();
        ASSERT_TRUE(sharedCluster().running());
#endif
    }
    void TearDown() override {
        // The flag is global and outlives the fixture. Left set, a plain ServerApi test that runs
        // next would be given a PostgreSQL database, and one of them opens its database with
        // sqlite3_open.
        onPostgres = false;
    }
};

// The backends the build has.
const char* const kBackends[] = {
    "sqlite",
#if ZT_POSTGRES
    "postgres",
#endif
};

// The last argument names each instance after its backend instead of its index, so a failure reads
// as .../sqlite or .../postgres. GoogleTest needs these names to be unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(Backends, ServerApiOn, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param); });

// The rest of the text is kept from its first newline on, newline included, so the line is passed
// without one. A text with no newline makes substr throw.
std::string withFirstLine(const std::string& text, const std::string& line) {
    return line + text.substr(text.find('\n'));
}

// A daily token ("PLAYER.DAY.SEED.ISSUED.SIGNATURE") with another seed and its signature kept.
std::string withSeedOfToken(const std::string& token, uint32_t seed) {
    // Finds the third field by its dots. With seed 1, "P.20000.42.99.S" has its dots at 1, 7 and
    // 10, so the 42 starting at 8 is replaced and "P.20000.1.99.S" comes back. The signature then
    // belongs to a seed the token no longer names.
    const size_t day = token.find('.');
    const size_t seedAt = token.find('.', day + 1) + 1;
    const size_t seedEnd = token.find('.', seedAt);
    return token.substr(0, seedAt) + std::to_string(seed) + token.substr(seedEnd);
}

// The extra arguments go after the defaults, so a test that passes "--workers", "0" gives that
// option twice and counts on the later value winning. Port 0 lets the system choose a free port,
// which is why the tests ask server.port() for it.
std::vector<std::string> serverArgs(const std::string& database,
                                    std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--database",
                                  database,   "--workers",   "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Returned as a json object, not as text, so a test can add a field such as the token, or replace
// one, before it is posted.
json upload(const std::string& zrp, const std::string& key, const std::string& name = "tester") {
    return json{{"zrp", zrp}, {"player", key}, {"name", name}};
}

// Made once: the simulation of a few thousand frames takes a moment.
const MadeRun& sampleRun() {
    // The tests share this run and count on its numbers: 3000 frames is written into expected
    // replies and into the header line one test edits, and 1234567 is the seed the first test
    // expects back. Change them together.
    static const MadeRun run = makeRun(1234567, 3000, 1);
    return run;
}

// Follows one run through its whole life: accepted as pending, settled by a worker, then seen by
// id, on the open board and as a file. The database is new, so this run can only have rank 1.
TEST_P(ServerApiOn, AnUploadIsPendingThenVerifiedWithTheServersOwnScore) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const MadeRun& run = sampleRun();

    // The client's claims are not what the board keeps: the score comes from the simulation.
    json body = upload(run.text, playerKey(1), "Ayşe");
    // A field the client has no say in. The score checked below is the one makeRun got from the
    // simulation, so a server that believed this claim would fail there.
    body["score"] = 999999999;
    const Reply accepted = board.post("/api/runs", body);
    ASSERT_EQ(accepted.status, 202) << accepted.text;
    EXPECT_EQ(accepted.body["status"], "pending");
    const std::string id = accepted.body["id"];
    EXPECT_EQ(accepted.header("Location"), "/api/runs/" + id);

    // The 202 says only that the upload was taken; the verdict comes from a worker later, so the
    // fields of a verified run are read from the settled reply.
    const Reply verified = board.settled(id);
    ASSERT_EQ(verified.status, 200) << verified.text;
    EXPECT_EQ(verified.body["status"], "verified") << verified.text;
    EXPECT_EQ(verified.body["score"], run.score);
    EXPECT_EQ(verified.body["frames"], 3000);
    EXPECT_EQ(verified.body["ended"], run.destroyed ? "destroyed" : "survived");
    if (run.destroyed) {
        EXPECT_EQ(verified.body["destroyed_frame"], run.destroyedFrame);
    }
    EXPECT_EQ(verified.body["seed"], 1234567);
    EXPECT_EQ(verified.body["board"], "open");
    EXPECT_EQ(verified.body["name"], "Ayşe");
    EXPECT_EQ(verified.body["rank"], 1);
    EXPECT_TRUE(verified.body["reason"].is_null());

    const Reply open = board.get("/api/boards/open");
    ASSERT_EQ(open.status, 200);
    ASSERT_EQ(open.body["entries"].size(), 1u);
    EXPECT_EQ(open.body["entries"][0]["id"], id);
    EXPECT_EQ(open.body["entries"][0]["score"], run.score);
    EXPECT_EQ(open.body["entries"][0]["rank"], 1);

    // The file as sent, for Watch and download, cacheable for good.
    const Reply file = board.get("/runs/" + id + ".zrp");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.text, run.text);
    EXPECT_EQ(file.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_NE(file.header("Cache-Control").find("immutable"), std::string::npos);

    // A file of the first format, which only game 0.5 wrote, is read as of that version.
    const MadeRun older = makeRun(77, 1500, 2);
    // Only the header is rewritten. It names no game version, so the server has to derive that
    // from the format number. The run has another seed and length than the sample, or it would be
    // answered as a duplicate.
    const std::string formatOne =
        withFirstLine(older.text, "zantoria replay 1 seed " + std::to_string(older.seed));
    // Makes sure the header really was replaced: the first 19 characters reach past the format
    // number to the s of "seed".
    ASSERT_EQ(formatOne.substr(0, 19), "zantoria replay 1 s");
    const Reply oldFormat = board.post("/api/runs", upload(formatOne, playerKey(2)));
    ASSERT_EQ(oldFormat.status, 202) << oldFormat.text;
    EXPECT_EQ(board.settled(oldFormat.body["id"]).body["score"], older.score);
}

TEST(ServerApi, AMadeRunIsOneTheReplayToolPlaysWithoutADesync) {
    // The runs the tests send are real recordings: the replay tool, which runs the whole
    // program, finds every check of one equal.
    const std::string path = testsupport::scratchPath("made.zrp");
    {
        // Opened in binary mode so the bytes reach the tool exactly as made, without newline
        // translation.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(sampleRun().text.data(), 1, sampleRun().text.size(), file);
        std::fclose(file);
    }
    // The binary's path is a string literal from the build, joined to its neighbours by the
    // compiler. The single quotes keep paths with spaces whole in the shell.
    const std::string command = "'" ZT_REPLAY_BINARY "' '" + path + "' >/dev/null";
    // std::system gives a wait status, which is 0 only when the tool exited by itself with code 0;
    // a crash or a failing code gives something else.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Three edits to one valid run show the two places where a bad run is stopped: on reading the
// upload (400, no id) or when a worker plays it (202, then refused at a given frame).
TEST_P(ServerApiOn, EditedRunsAreRefused) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const MadeRun& run = sampleRun();
    // The second line of the input: a few frames in, so every check after it differs.
    const size_t firstEnd = run.input.find('\n');
    // The text between the first two newlines. For "12 L\n7 R\n" these are at 4 and 8, so 3
    // characters from 5 are taken: "7 R".
    const std::string secondLine =
        run.input.substr(firstEnd + 1, run.input.find('\n', firstEnd + 1) - firstEnd - 1);
    const std::string count = secondLine.substr(0, secondLine.find(' '));
    const std::string keys = secondLine.substr(secondLine.find(' ') + 1);
    // The result differs from keys in every case: no keys become L, keys with an L become R alone,
    // and keys without one become L. The line's frame count is kept, so the frames still add up
    // and the file is accepted for verification.
    const std::string otherKeys =
        keys == "-" ? "L" : (keys.find('L') != std::string::npos ? "R" : "L");
    const size_t lastCheck = run.text.rfind("check ");
    const std::string lastCheckLine =
        run.text.substr(lastCheck, run.text.find('\n', lastCheck) - lastCheck);
    std::string editedDigest = lastCheckLine;
    // Swaps the last character for another digit, so the line still reads as a check but its value
    // is wrong.
    editedDigest.back() = editedDigest.back() == '0' ? '1' : '0';

    struct Case {
        const char* what;
        std::string zrp;
        int status;           // of the upload
        uint64_t checkFrame;  // of the refusal, 0 where the upload itself is refused
    };
    // A key changed near the start is expected to show at frame 1000. The edited final check is
    // found only at 3000, because everything before it still agrees. With "frames 2999" the input
    // lines still add up to 3000, which is seen on reading, so that upload never becomes a run.
    const Case cases[] = {
        {"one key changed", withLineReplaced(run.text, secondLine, count + " " + otherKeys), 202,
         1000},
        {"the last check edited", withLineReplaced(run.text, lastCheckLine, editedDigest), 202,
         3000},
        {"the frame count edited", withLineReplaced(run.text, "frames 3000", "frames 2999"), 400,
         0},
    };
    // Each case is sent by a player of its own (11, 12, 13), so the outcome of one cannot affect
    // the next through a shared player.
    int player = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = board.post("/api/runs", upload(c.zrp, playerKey(++player)));
        ASSERT_EQ(reply.status, c.status) << reply.text;
        // An upload refused outright has no id to follow, only an error message.
        if (c.status != 202) {
            EXPECT_FALSE(reply.body.value("error", "").empty());
            continue;
        }
        const Reply refused = board.settled(reply.body["id"]);
        EXPECT_EQ(refused.body["status"], "refused") << refused.text;
        EXPECT_EQ(refused.body["check_frame"], c.checkFrame) << refused.text;
        // The text meant for people has to name the same frame as the check_frame field.
        EXPECT_NE(refused.body.value("reason", "").find(std::to_string(c.checkFrame)),
                  std::string::npos);
        EXPECT_TRUE(refused.body["score"].is_null());
    }
    // No refused run reaches a board.
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), 0u);
}

// A duplicate is answered 409 with the id of the run already held, so the sender can still find
// it. Sending it under another key must not create a second run or move it to that player.
TEST_P(ServerApiOn, TheSameFileTwiceIsOneRun) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const Reply first = board.post("/api/runs", upload(sampleRun().text, playerKey(1)));
    ASSERT_EQ(first.status, 202);
    // Even from another player.
    // The same play is the same run, whatever else of the file differs.
    std::string crlf;
    // Rewrites the file with Windows line ends: "a\nb" becomes "a\r\nb", all other characters
    // stay.
    for (char c : sampleRun().text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The same bytes, the file with a comment line added, and the file with other line ends. The
    // last two differ in bytes but not in play, so comparing whole files would not be enough to
    // recognise them.
    const std::string again[] = {sampleRun().text, sampleRun().text + "# sent again\n", crlf};
    for (const std::string& text : again) {
        const Reply second = board.post("/api/runs", upload(text, playerKey(2)));
        EXPECT_EQ(second.status, 409) << second.text;
        EXPECT_EQ(second.body["id"], first.body["id"]);
        EXPECT_FALSE(second.body.value("error", "").empty());
    }
    // Waits for the verdict first: a pending run is on no board, so counting earlier could find
    // none.
    board.settled(first.body["id"]);
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), 1u);
}

// Two servers are killed over one database, the first with runs waiting, the second right after it
// accepted a long one. A third must then finish all five, which holds only if a run is stored
// before its 202 is sent.
TEST_P(ServerApiOn, RunsAcceptedBeforeAKillAreVerifiedAfterTheRestart) {
    const std::string database = scratchDatabase();
    std::vector<std::string> ids;
    std::vector<int64_t> scores;
    {
        // No workers: every run stays pending until the kill.
        ServerProcess server(serverArgs(database, {"--workers", "0"}));
        ASSERT_TRUE(server.running());
        BoardClient board(server.port());
        // Each run has its own seed and its own player. Equal runs would be answered 409, and
        // since a board lists a player once, a shared key would make the final count too small.
        for (int i = 0; i < 4; ++i) {
            const MadeRun run =
                makeRun(500 + static_cast<uint32_t>(i), 1200, static_cast<uint32_t>(i));
            const Reply reply = board.post("/api/runs", upload(run.text, playerKey(100 + i)));
            ASSERT_EQ(reply.status, 202) << reply.text;
            ids.push_back(reply.body["id"]);
            scores.push_back(run.score);
        }
        EXPECT_EQ(board.get("/api/runs/" + ids[0]).body["status"], "pending");
        // Ends the process with kill, not with the orderly stop, so nothing can be saved on the
        // way out.
        server.kill();
    }
    {
        // Killed while a worker verifies: the claim it held goes with it (on a shared database,
        // once its lease ends).
        ServerProcess server(serverArgs(database, {"--workers", "1", "--lease", "2"}));
        ASSERT_TRUE(server.running());
        BoardClient board(server.port());
        // With 30000 frames the simulation lasts long enough that the kill is likely to land while
        // the worker is busy. The run must be verified after the restart whether or not a worker
        // had begun it.
        const MadeRun run = makeRun(999, 30000, 9);
        const Reply reply = board.post("/api/runs", upload(run.text, playerKey(199)));
        ASSERT_EQ(reply.status, 202) << reply.text;
        server.kill();
        ids.push_back(reply.body["id"]);
        scores.push_back(run.score);
    }
    ServerProcess restarted(serverArgs(database));
    ASSERT_TRUE(restarted.running());
    BoardClient board(restarted.port());
    // settled must outlast the lease of the killed worker where the database still holds its
    // claim. The scores were kept when the runs were made, so they do not depend on any server.
    for (size_t i = 0; i < ids.size(); ++i) {
        const Reply run = board.settled(ids[i]);
        EXPECT_EQ(run.body["status"], "verified") << run.text;
        EXPECT_EQ(run.body["score"], scores[i]);
    }
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), ids.size());
}

// A stop that comes the moment the server says where it listens, before it accepts, still ends
// it (the gap is short: a hundred starts meet it at least once on a loaded machine).
TEST(ServerApi, SigtermRightAfterTheStartEndsTheServer) {
    const std::string database = scratchDatabase();
    for (int i = 0; i < 100; ++i) {
        ServerProcess server(serverArgs(database));
        ASSERT_TRUE(server.running());
        // No request is sent in between, so the stop follows the start as closely as possible. A
        // result of 0 means an orderly exit, not death by the signal.
        EXPECT_EQ(server.stop(), 0) << server.errors();
    }
}

// A clock offset that puts a server at noon (UTC) of a day some way ahead, whatever the time now:
// the day's tests then never meet a real midnight.
int64_t noonOffsetSeconds() {
    // Dividing drops the time of day, then ten days and twelve hours are added. For now = 1000000
    // the day is 11, the target is 21 * 86400 + 43200 = 1857600, and the offset is 857600. Noon
    // leaves twelve hours to midnight on either side.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    return (now / 86400 + 10) * 86400 + 43200 - now;
}

std::vector<std::string> clockArgs(int64_t offsetSeconds) {
    return {"--clock-offset", std::to_string(offsetSeconds)};
}

// Three servers take turns on one database with their clocks a day before, at noon and an hour
// after noon. Tokens are given by the first two and spent at the third, so a token has to stay
// valid over a restart.
TEST_P(ServerApiOn, TheDailyChallengeRanksOneRealTimeAttemptPerPlayerAndDay) {
    const std::string database = scratchDatabase();
    // Computed once and used for all three servers. Computed anew for each, the offsets would
    // drift against each other by the time that passes between the starts.
    const int64_t noon = noonOffsetSeconds();
    const std::string key = playerKey(7);
    json first;
    json second;
    json yesterday;
    {
        // The day before, then the day itself: tokens given at noon.
        ServerProcess earlier(serverArgs(database, clockArgs(noon - 86400)));
        ASSERT_TRUE(earlier.running());
        yesterday =
            BoardClient(earlier.port()).post("/api/daily/start", json{{"player", key}}).body;
    }
    ServerProcess server(serverArgs(database, clockArgs(noon)));
    ASSERT_TRUE(server.running());
    {
        BoardClient board(server.port());
        const Reply started = board.post("/api/daily/start", json{{"player", key}});
        ASSERT_EQ(started.status, 200) << started.text;
        first = started.body;
        EXPECT_TRUE(first["ranked"].get<bool>());
        // The date and the T take 11 characters, so what remains is the time: the day ends at
        // midnight UTC.
        EXPECT_EQ(first["ends_at"].get<std::string>().substr(11), "00:00:00.000Z");
        EXPECT_NE(first["seed"], yesterday["seed"]);
        // A second start the same day is no second ranked attempt.
        second = board.post("/api/daily/start", json{{"player", key}}).body;
        // The second token is still usable, for the same seed, but a run sent with it is not
        // ranked, as one of the cases further down shows.
        EXPECT_FALSE(second["ranked"].get<bool>());
        EXPECT_EQ(second["seed"], first["seed"]);

        // Sent at once: 200 frames take 5.7 s at the least.
        const MadeRun quick = makeRun(first["seed"], 200, 3);
        // The token was given a moment ago, so too little time has passed to have played the run.
        // The refusal must not use up the attempt: the same token is ranked later on.
        json body = upload(quick.text, key);
        body["token"] = first["token"];
        const Reply tooFast = board.post("/api/runs", body);
        EXPECT_EQ(tooFast.status, 422) << tooFast.text;
        EXPECT_NE(tooFast.text.find("real time"), std::string::npos);
    }
    server.stop();

    // An hour later, the same day.
    ServerProcess later(serverArgs(database, clockArgs(noon + 3600)));
    // The hour between the two clocks lets the real-time check pass without sleeping: runs of 200
    // to 220 frames need only a few seconds.
    ASSERT_TRUE(later.running());
    BoardClient board(later.port());
    const uint32_t seed = first["seed"];
    struct Case {
        const char* what;
        MadeRun run;
        json token;
        std::string key;
        int status;
        const char* board;  // of the verified run
        bool ranked;
    };
    // The order matters. The refused cases come before the ranked attempt and so show that they do
    // not spend it; the two unranked ones come after and show that it is spent. Each accepted run
    // has its own input seed, as an equal run would be answered 409 whatever its token.
    const Case cases[] = {
        {"without a token: the open board", makeRun(seed, 200, 4), json(), key, 202, "open", true},
        {"yesterday's token", makeRun(yesterday["seed"], 200, 5), yesterday["token"], key, 422, "",
         false},
        {"another player's token", makeRun(seed, 200, 6), first["token"], playerKey(8), 422, "",
         false},
        {"the day's seed not played", makeRun(seed + 1, 200, 7), first["token"], key, 422, "",
         false},
        {"a token with its seed changed", makeRun(seed, 200, 8), withSeedOfToken(first["token"], 1),
         key, 422, "", false},
        {"the ranked attempt", makeRun(seed, 200, 9), first["token"], key, 202, "daily", true},
        {"its token again", makeRun(seed, 210, 10), first["token"], key, 202, "daily", false},
        {"the second start's token", makeRun(seed, 220, 11), second["token"], key, 202, "daily",
         false},
    };
    std::string rankedId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json body = upload(c.run.text, c.key);
        // A null token stands for none: the field is left out, and the run goes to the open board
        // although it plays the day's seed.
        if (!c.token.is_null()) body["token"] = c.token;
        const Reply reply = board.post("/api/runs", body);
        ASSERT_EQ(reply.status, c.status) << reply.text;
        if (c.status != 202) {
            EXPECT_FALSE(reply.body.value("error", "").empty());
            continue;
        }
        const Reply run = board.settled(reply.body["id"]);
        EXPECT_EQ(run.body["status"], "verified") << run.text;
        EXPECT_EQ(run.body["board"], c.board);
        EXPECT_EQ(run.body["ranked"], c.ranked);
        if (std::string(c.board) == "daily" && c.ranked) rankedId = reply.body["id"];
    }
    const Reply daily = board.get("/api/boards/daily");
    ASSERT_EQ(daily.status, 200);
    EXPECT_EQ(daily.body["day"], first["day"]);
    // Three runs were verified for the daily board, but only the ranked attempt may be listed.
    ASSERT_EQ(daily.body["entries"].size(), 1u) << daily.text;
    EXPECT_EQ(daily.body["entries"][0]["id"], rankedId);
    // Yesterday's board is its own, and empty.
    EXPECT_EQ(board.get("/api/boards/daily?day=" + yesterday["day"].get<std::string>())
                  .body["entries"]
                  .size(),
              0u);
}

// The requests that carry a run use the same run and player as the valid upload at the end. That
// upload must get 202; a 409 would mean one of the refused requests had left its run behind.
TEST_P(ServerApiOn, HostileRequestsGetAnErrorOfTheirKindAndChangeNothing) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const std::string run = sampleRun().text;
    // Starts from a valid upload and overrides the given fields, so each case is wrong in one
    // respect only. With {} nothing is overridden and the upload stays valid.
    const auto body = [&](json fields) {
        json out = upload(run, playerKey(1));
        for (auto& [k, v] : fields.items()) out[k] = v;
        return out.dump();
    };
    std::string notUtf8 = body({{"name", "x"}});
    // The bad bytes are put in after dump(), which throws on strings that are not UTF-8. The
    // quotes are part of the search, so the name's value is what gets replaced.
    notUtf8.replace(notUtf8.find("\"x\""), 3, "\"\xff\xfe\"");
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // 413 is for size, 400 for requests or files that cannot be read, and 422 for those that read
    // well but cannot be accepted. The oversized body is a valid one behind 307200 spaces, which
    // JSON allows, so only its length can be the reason.
    const Case cases[] = {
        {"oversized", std::string(300 * 1024, ' ') + body({}), 413},
        {"not UTF-8", notUtf8, 400},
        {"not JSON", "zrp=" + run, 400},
        {"a JSON array", "[1, 2]", 400},
        {"cut short", body({}).substr(0, 100), 400},
        {"no run", json{{"player", playerKey(1)}}.dump(), 400},
        {"a run that is a number", body({{"zrp", 5}}), 400},
        {"a short player key", body({{"player", "abc"}}), 400},
        {"an uppercase key", body({{"player", std::string(64, 'A')}}), 400},
        {"a name with markup", body({{"name", "<img src=x onerror=alert(1)>"}}), 400},
        {"a name with a control character", body({{"name", "bell\u0007"}}), 400},
        {"a name too long", body({{"name", std::string(21, 'n')}}), 400},
        {"a file the reader refuses",
         body({{"zrp", "zantoria replay 1 seed 5\n10 Q\nframes 10\n"}}), 400},
        {"another format version", body({{"zrp", "zantoria replay 9 seed 5\n10 -\nframes 10\n"}}),
         400},
        {"another game version",
         body({{"zrp", withFirstLine(run, "zantoria replay 2 seed " +
                                              std::to_string(sampleRun().seed) + " game 0.4")}}),
         422},
        {"a run too long", body({{"zrp", makeRun(1, 216001, 1).text}}), 422},
        {"a run without its last check", body({{"zrp", run.substr(0, run.rfind("check "))}}), 422},
        {"a garbled token", body({{"token", "x.y"}}), 422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = board.post("/api/runs", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.text.substr(0, 300);
        EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string())
            << reply.text.substr(0, 300);
        EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    }
    // Nothing above was kept.
    EXPECT_EQ(board.get("/api/runs/1").status, 404);

    struct Get {
        std::string path;
        int status;
    };
    // Each path is wrong in its own way: the twenty-digit id does not fit in 64 bits, February 30
    // has the form of a date but is none, and the cursors are incomplete or end in a letter. All
    // must get a JSON error, not a 500.
    for (const Get& g :
         {Get{"/api/runs/abc", 404}, Get{"/api/runs/99999999999999999999", 404},
          Get{"/api/players/0123456789abcdef", 404}, Get{"/api/nothing", 404},
          Get{"/api/boards/open?limit=0", 400}, Get{"/api/boards/open?limit=x", 400},
          Get{"/api/boards/open?after=1.2.3", 400}, Get{"/api/boards/open?after=1.2.3.x", 400},
          Get{"/api/boards/daily?day=2027-02-30", 400},
          Get{"/api/boards/daily?day=%27%3B%20DROP%20TABLE%20runs", 400}, Get{"/runs/1.zrp", 404},
          Get{"/../../etc/passwd", 404}, Get{"/no-such-page.html", 404}}) {
        SCOPED_TRACE(g.path);
        const Reply reply = board.get(g.path);
        EXPECT_EQ(reply.status, g.status) << reply.text;
        EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string()) << reply.text;
    }
    // Every page says where its script may come from, and none may be inline.
    for (const char* path : {"/board", "/board/board.js", "/api/boards/open", "/nothing"}) {
        // The policy is checked on a page, a script, a JSON reply and a 404 alike, since the
        // header has to come with errors too.
        const std::string policy = board.get(path).header("Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << path;
        EXPECT_EQ(policy.find("unsafe-inline'; img"), std::string::npos) << path;
        EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos) << path;
    }
    // The board still works after all that.
    EXPECT_EQ(board.post("/api/runs", body({})).status, 202);
}

TEST(ServerApi, TooManyRequestsAreAnsweredWithWhenToTryAgain) {
    {
        ServerProcess server(serverArgs(scratchDatabase(), {"--player-limit", "2"}));
        ASSERT_TRUE(server.running());
        BoardClient board(server.port());
        for (int i = 0; i < 2; ++i) {
            const Reply start = board.post("/api/daily/start", json{{"player", playerKey(1)}});
            EXPECT_EQ(start.status, 200) << start.text;
        }
        // The two daily starts have used up the player's two requests, so this is the third. The
        // limit counts a player's requests together, not for each path. The same run sent by
        // another player next gets 202, so the limited upload was not stored.
        const Reply limited = board.post("/api/runs", upload(sampleRun().text, playerKey(1)));
        EXPECT_EQ(limited.status, 429) << limited.text;
        // stoi throws on an empty header, which also fails the test.
        EXPECT_GE(std::stoi(limited.header("Retry-After")), 1);
        // Another player is not held back by the first.
        EXPECT_EQ(board.post("/api/runs", upload(sampleRun().text, playerKey(2))).status, 202);
    }
    ServerProcess server(serverArgs(scratchDatabase(), {"--address-limit", "5"}));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    int limited = 0;
    for (int i = 0; i < 8; ++i) {
        const Reply reply = board.get("/api/boards/open");
        if (reply.status == 429) {
            ++limited;
            EXPECT_GE(std::stoi(reply.header("Retry-After")), 1);
            EXPECT_TRUE(reply.body["error"].is_string());
        } else {
            EXPECT_EQ(reply.status, 200);
        }
    }
    // Of eight requests five pass and three are limited. The exact count holds as long as no
    // allowance comes back while the loop runs, so keep the requests quick and few.
    EXPECT_EQ(limited, 3);
}

// Follows one player through a public id, a list of bests and a change of name, then reads the
// board page by page. The other two players are there to give the board more than one page.
TEST_P(ServerApiOn, APlayersNameAndBestsFollowTheirKeyAndPagesFollowTheirCursor) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const std::string key = playerKey(5);
    std::vector<json> runs;
    // Only the first run belongs to key; the other two go to players 61 and 62. Seeds, lengths and
    // inputs all differ, so no run is taken for a copy of another.
    for (uint32_t i = 0; i < 3; ++i) {
        const MadeRun run = makeRun(40 + i, 1000 + 100 * i, i);
        const Reply reply = board.post(
            "/api/runs", upload(run.text, i == 0 ? key : playerKey(60 + static_cast<int>(i))));
        ASSERT_EQ(reply.status, 202) << reply.text;
        runs.push_back(board.settled(reply.body["id"]).body);
    }
    // The public id is the first 16 digits of the key's SHA-256, never the key.
    const std::string id = runs[0]["player"];
    ASSERT_EQ(id.size(), 16u);
    // The start of the key has the same form as a public id, so this would succeed if ids were cut
    // from the key itself.
    EXPECT_EQ(board.get("/api/players/" + key.substr(0, 16)).status, 404);
    const Reply player = board.get("/api/players/" + id);
    ASSERT_EQ(player.status, 200) << player.text;
    EXPECT_EQ(player.body["name"], "tester");
    ASSERT_EQ(player.body["bests"].size(), 1u);
    EXPECT_EQ(player.body["bests"][0]["board"], "open");
    EXPECT_EQ(player.body["bests"][0]["id"], runs[0]["id"]);
    // The rank depends on the simulated scores, so it is compared with the rank the run itself
    // reports instead of a fixed number.
    EXPECT_EQ(player.body["bests"][0]["rank"],
              board.get("/api/runs/" + runs[0]["id"].get<std::string>()).body["rank"]);

    // A new name relabels the player's runs.
    const Reply renamed =
        board.post("/api/runs", upload(makeRun(99, 500, 9).text, key, "  Renamed  "));
    ASSERT_EQ(renamed.status, 202);
    board.settled(renamed.body["id"]);
    // The new name came with a later upload, with blanks around it. The older run shows it
    // trimmed, so the name belongs to the player and is not copied into each run.
    EXPECT_EQ(board.get("/api/runs/" + runs[0]["id"].get<std::string>()).body["name"], "Renamed");

    // Page by page, one entry a page: every entry once, in rank order.
    std::vector<json> seen;
    std::string after;
    // The first page is asked for without a cursor, the next ones with the one from the reply,
    // until next is null. The bound of ten ends the loop if the cursor never does; the count after
    // it then tells.
    for (int page = 0; page < 10; ++page) {
        const Reply reply =
            board.get("/api/boards/open?limit=1" + (after.empty() ? "" : "&after=" + after));
        ASSERT_EQ(reply.status, 200) << reply.text;
        for (const json& entry : reply.body["entries"]) seen.push_back(entry);
        if (reply.body["next"].is_null()) break;
        after = reply.body["next"];
    }
    // Four runs have been verified but they come from three players, and the board lists each
    // player once.
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        // The rank counts over the whole board: the only entry of the second page must say 2, not
        // 1. Equal scores are allowed to follow each other.
        EXPECT_EQ(seen[i]["rank"], static_cast<int>(i) + 1);
        if (i > 0) {
            EXPECT_GE(seen[i - 1]["score"], seen[i]["score"]);
        }
    }
}

TEST(ServerApi, ServesItsBoardPageAndTheSiteItIsGivenWithoutInlineScript) {
    const std::string site = testsupport::scratchPath("site");
    std::filesystem::create_directories(site + "/icons");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the server starts. The hidden file and the one beside the site folder exist
    // so that serving them by mistake would show.
    std::ofstream(site + "/index.html") << "<!DOCTYPE html><title>game</title>";
    std::ofstream(site + "/icons/ship.png") << "png";
    std::ofstream(site + "/.hidden") << "secret";
    std::ofstream(testsupport::scratchPath("outside.txt")) << "outside";
    ServerProcess server(serverArgs(scratchDatabase(), {"--site", site}));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());

    // The site has no such page, so this comes from the server itself, which must go on serving it
    // when a site is given.
    const Reply page = board.get("/board");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    // The ids the page's checks rely on.
    for (const char* id : {"daily-rows", "open-rows", "countdown", "daily-day", "own-daily-rank",
                           "own-open-rank", "status", "daily-more", "open-more"})
        EXPECT_NE(page.text.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    // Scripts only from files: none inline, no handler attributes.
    for (size_t at = page.text.find("<script"); at != std::string::npos;
         at = page.text.find("<script", at + 1)) {
        // The tag's text up to its closing bracket. Its src has to begin with a slash, which rules
        // out both inline scripts and relative paths.
        const std::string tag = page.text.substr(at, page.text.find('>', at) - at);
        EXPECT_NE(tag.find(" src=\"/"), std::string::npos) << tag;
    }
    for (size_t at = page.text.find(" on"); at != std::string::npos;
         at = page.text.find(" on", at + 1)) {
        // Reads the letters after " on" and looks at what follows. " onclick=" ends at an equals
        // sign and fails; " on the" has no letter right after it and " once " ends at a space, so
        // plain text passes. The cast is needed because isalpha is undefined for negative values.
        size_t end = at + 3;
        while (end < page.text.size() && std::isalpha(static_cast<unsigned char>(page.text[end])))
            ++end;
        EXPECT_FALSE(end > at + 3 && end < page.text.size() && page.text[end] == '=')
            << page.text.substr(at, 20);
    }
    const Reply script = board.get("/board/board.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(script.text.find("innerHTML"), std::string::npos);

    const Reply game = board.get("/");
    EXPECT_EQ(game.status, 200);
    EXPECT_EQ(game.text, "<!DOCTYPE html><title>game</title>");
    EXPECT_NE(game.header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(game.header("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(board.get("/icons/ship.png").header("Content-Type"), "image/png");
    for (const char* path : {"/.hidden", "/icons/../../outside.txt", "/%2e%2e/outside.txt",
                             "/icons/", "/missing.js"}) {
        const Reply refused = board.get(path);
        EXPECT_EQ(refused.status, 404) << path << ": " << refused.text;
        // Catches the file's content in the reply, and also an error message that repeats the
        // requested path.
        EXPECT_EQ(refused.text.find("outside"), std::string::npos) << path;
    }
}

// The test program opens the server's database file itself and holds its lock, which works only
// with SQLite, so this is a plain test and not one for both backends.
TEST(ServerApi, AnUnavailableDatabaseIsAnsweredWith503AndThenRecovers) {
    const std::string database = scratchDatabase();
    ServerProcess server(serverArgs(database));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    // Another process holds the database's write lock past the server's wait for it.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
    // The server's own workers write now and then (their claims): wait for one to finish.
    sqlite3_busy_timeout(holder, 5000);
    // IMMEDIATE takes the write lock now; a plain BEGIN would wait until the first write and block
    // nobody. Nothing is changed under the lock, so the COMMIT below only releases it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Reply busy = board.post("/api/runs", upload(sampleRun().text, playerKey(1)));
    EXPECT_EQ(busy.status, 503) << busy.text;
    // An absent header is read as 0 and fails the comparison, instead of making stoi throw.
    EXPECT_GE(std::stoi(busy.header("Retry-After").empty() ? "0" : busy.header("Retry-After")), 1);
    EXPECT_TRUE(busy.body["error"].is_string());
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    // Once it is free, the same run is taken: the refused upload left nothing behind.
    const Reply taken = board.post("/api/runs", upload(sampleRun().text, playerKey(1)));
    ASSERT_EQ(taken.status, 202) << taken.text;
    EXPECT_EQ(board.settled(taken.body["id"]).body["status"], "verified");
}

#if ZT_POSTGRES
// A server that only verifies, over the database a server with no workers of its own fills;
// the URI's password is never printed.
TEST(ServerApiOnPostgres, AServerThatOnlyVerifiesTakesTheRunsOthersAccepted) {
    ZT_NEED_POSTGRES();
    PostgresCluster& cluster = sharedCluster();
    ASSERT_TRUE(cluster.running());
    const std::string uri = cluster.uri(cluster.createDatabase("verify_only"));
    // The test's server trusts loopback, so any password does.
    const std::string withPassword =
        "postgresql://zantoria:hunter2@" + uri.substr(uri.find('@') + 1);
    ServerProcess web(serverArgs(withPassword, {"--workers", "0"}));
    ASSERT_TRUE(web.running());
    BoardClient board(web.port());
    std::vector<std::pair<std::string, int64_t>> accepted;
    for (uint32_t i = 0; i < 3; ++i) {
        const MadeRun run = makeRun(300 + i, 900, i);
        const Reply reply =
            board.post("/api/runs", upload(run.text, playerKey(30 + static_cast<int>(i))));
        ASSERT_EQ(reply.status, 202) << reply.text;
        accepted.emplace_back(reply.body["id"], run.score);
    }
    // Nothing can verify the run yet, so pending is certain here and not a matter of timing.
    EXPECT_EQ(board.get("/api/runs/" + accepted[0].first).body["status"], "pending");

    // Started without --listen, and so not through serverArgs. It opens no port and reports 0; the
    // runs are followed through the web server, and the database is what links the two.
    ServerProcess verifier({"--verify-only", "--database", withPassword, "--workers", "2"});
    ASSERT_TRUE(verifier.running());
    EXPECT_EQ(verifier.port(), 0);
    EXPECT_NE(verifier.firstLine().find("zantoria:***@127.0.0.1"), std::string::npos)
        << verifier.firstLine();
    for (const auto& [id, score] : accepted) {
        const Reply run = board.settled(id);
        EXPECT_EQ(run.body["status"], "verified") << run.text;
        EXPECT_EQ(run.body["score"], score);
    }
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), accepted.size());
    // Both processes' error output is searched, as well as the line the verifier printed on
    // starting, where the password must appear masked.
    for (const std::string& output : {web.errors(), verifier.errors(), verifier.firstLine()})
        EXPECT_EQ(output.find("hunter2"), std::string::npos) << output;
    EXPECT_EQ(verifier.stop(), 0);
}

// The database stopped under a running server: every request is answered 503 with when to try
// again (never a 500, never held), and once the database is back the server reconnects by
// itself and takes the run it had to refuse.
TEST(ServerApiOnPostgres, TheDatabaseAwayIsAnswered503AndTheServerReconnects) {
    ZT_NEED_POSTGRES();
    // A cluster of the test's own, because it is stopped below; stopping the shared one would take
    // the database away from other tests.
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.running());
    ServerProcess server(serverArgs(cluster.uri(cluster.createDatabase("away"))));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const MadeRun first = makeRun(11, 800, 1);
    const MadeRun second = makeRun(12, 800, 2);
    const Reply accepted = board.post("/api/runs", upload(first.text, playerKey(1)));
    ASSERT_EQ(accepted.status, 202) << accepted.text;
    const std::string id = accepted.body["id"];
    ASSERT_EQ(board.settled(id).body["status"], "verified");

    ASSERT_TRUE(cluster.stop());
    // The requests are kept as functions so that they are sent inside the loop, after the stop and
    // once in each round. They capture by reference, so they must not outlive the board and runs
    // above.
    struct Request {
        const char* what;
        std::function<Reply()> send;
    };
    const Request requests[] = {
        {"an upload", [&] { return board.post("/api/runs", upload(second.text, playerKey(2))); }},
        {"a run", [&] { return board.get("/api/runs/" + id); }},
        {"a board", [&] { return board.get("/api/boards/open"); }},
        {"a day's start",
         [&] {
             return board.post("/api/daily/start", json{{"player", playerKey(3)}});
         }},
        {"a player",
         [&] {
             // The inner request fails as well while the database is away. Its error body has no
             // player, so the zeros stand in and the outer path still has the form of a player's
             // id.
             return board.get(
                 "/api/players/" +
                 board.get("/api/runs/" + id).body.value("player", "0000000000000000"));
         }},
    };
    // The second round asks again after every request has failed once, so a server that gives up
    // or answers differently after its first failure is found out.
    for (int round = 0; round < 2; ++round) {
        for (const Request& request : requests) {
            SCOPED_TRACE(request.what);
            const Reply reply = request.send();
            EXPECT_EQ(reply.status, 503) << reply.text;
            EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string()) << reply.text;
            const std::string retry = reply.header("Retry-After");
            EXPECT_GE(retry.empty() ? 0 : std::stoi(retry), 1);
        }
    }

    ASSERT_TRUE(cluster.start());
    Reply taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Tries at least once and goes on only while the answer is 503; any other status ends the loop
    // and is judged below. Had a refused attempt stored the run after all, the next would get 409
    // and fail there. The steady clock keeps the deadline free of changes to the system time.
    do {
        taken = board.post("/api/runs", upload(second.text, playerKey(2)));
        if (taken.status != 503) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(taken.status, 202) << taken.text << server.errors();
    EXPECT_EQ(board.settled(taken.body["id"]).body["status"], "verified");
    // The run verified before the outage is still there, next to the one taken after it.
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), 2u);
}
#else
// A build without the PostgreSQL backend refuses a PostgreSQL database in one line, serving or
// only verifying, and never takes the URI for a SQLite file's name.
TEST(ServerApiWithoutPostgres, APostgresDatabaseIsRefusedInOneLine) {
    // The server runs inside this folder, so a URI taken for a relative file name would leave
    // something in it. The error output goes to a file outside, or the folder would never be
    // empty.
    const std::string folder = testsupport::scratchPath("no-postgres");
    std::filesystem::create_directories(folder);
    const std::string errors = testsupport::scratchPath("no-postgres.err");
    // Once as a serving server, once as one that only verifies. The shell empties the error file
    // on each pass, so the lines counted belong to that pass.
    for (const char* only : {"", " --verify-only"}) {
        SCOPED_TRACE(only);
        // Bounded: a server that took the URI for a file would listen until stopped.
        const std::string command = "cd '" + folder +
                                    "' && timeout 60 '" ZT_SERVER_BINARY
                                    "' --listen 127.0.0.1:0 --database "
                                    "postgresql://zantoria@127.0.0.1:1/board" +
                                    std::string(only) + " >/dev/null 2>'" + errors + "'";
        // The wait status of the shell. When the time runs out, timeout exits with 124, so the 1
        // expected below tells a refusal from a server that kept running.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string said = testsupport::readFile(errors);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("no PostgreSQL backend"), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}
#endif

}  // namespace
}  // namespace zt::servertest
