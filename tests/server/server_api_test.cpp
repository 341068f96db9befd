// The server end to end: a real zantoria-server on a loopback port over a SQLite file in the
// test's scratch folder, sent runs made by the game's simulation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/server/board_client.h"
#include "tests/server/run_maker.h"
#include "tests/server/server_process.h"
#include "tests/support/scratch_folder.h"

namespace zt::servertest {
namespace {

std::string scratchDatabase() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return testsupport::scratchPath(std::string(info->test_suite_name()) + "." + info->name() +
                                    ".sqlite");
}

std::vector<std::string> serverArgs(const std::string& database,
                                    std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--database",
                                  database,   "--workers",   "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

json upload(const std::string& zrp, const std::string& key, const std::string& name = "tester") {
    return json{{"zrp", zrp}, {"player", key}, {"name", name}};
}

// Made once: the simulation of a few thousand frames takes a moment.
const MadeRun& sampleRun() {
    static const MadeRun run = makeRun(1234567, 3000, 1);
    return run;
}

TEST(ServerApi, AnUploadIsPendingThenVerifiedWithTheServersOwnScore) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const MadeRun& run = sampleRun();

    // The client's claims are not what the board keeps: the score comes from the simulation.
    json body = upload(run.text, playerKey(1), "Ayşe");
    body["score"] = 999999999;
    const Reply accepted = board.post("/api/runs", body);
    ASSERT_EQ(accepted.status, 202) << accepted.text;
    EXPECT_EQ(accepted.body["status"], "pending");
    const std::string id = accepted.body["id"];
    EXPECT_EQ(accepted.header("Location"), "/api/runs/" + id);

    const Reply verified = board.settled(id);
    ASSERT_EQ(verified.status, 200) << verified.text;
    EXPECT_EQ(verified.body["status"], "verified") << verified.text;
    EXPECT_EQ(verified.body["score"], run.score);
    EXPECT_EQ(verified.body["frames"], 3000);
    EXPECT_EQ(verified.body["ended"], run.destroyed ? "destroyed" : "survived");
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
}

TEST(ServerApi, AMadeRunIsOneTheReplayToolPlaysWithoutADesync) {
    // The runs the tests send are real recordings: the replay tool, which runs the whole
    // program, finds every check of one equal.
    const std::string path = testsupport::scratchPath("made.zrp");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(sampleRun().text.data(), 1, sampleRun().text.size(), file);
        std::fclose(file);
    }
    const std::string command = "'" ZT_REPLAY_BINARY "' '" + path + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(ServerApi, EditedRunsAreRefused) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const MadeRun& run = sampleRun();
    // The second line of the input: a few frames in, so every check after it differs.
    const size_t firstEnd = run.input.find('\n');
    const std::string secondLine =
        run.input.substr(firstEnd + 1, run.input.find('\n', firstEnd + 1) - firstEnd - 1);
    const std::string count = secondLine.substr(0, secondLine.find(' '));
    const std::string keys = secondLine.substr(secondLine.find(' ') + 1);
    const std::string otherKeys =
        keys == "-" ? "L" : (keys.find('L') != std::string::npos ? "R" : "L");
    const size_t lastCheck = run.text.rfind("check ");
    const std::string lastCheckLine =
        run.text.substr(lastCheck, run.text.find('\n', lastCheck) - lastCheck);
    std::string editedDigest = lastCheckLine;
    editedDigest.back() = editedDigest.back() == '0' ? '1' : '0';

    struct Case {
        const char* what;
        std::string zrp;
        int status;           // of the upload
        uint64_t checkFrame;  // of the refusal, 0 where the upload itself is refused
    };
    const Case cases[] = {
        {"one key changed", withLineReplaced(run.text, secondLine, count + " " + otherKeys), 202,
         1000},
        {"the last check edited", withLineReplaced(run.text, lastCheckLine, editedDigest), 202,
         3000},
        {"the frame count edited", withLineReplaced(run.text, "frames 3000", "frames 2999"), 400,
         0},
    };
    int player = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = board.post("/api/runs", upload(c.zrp, playerKey(++player)));
        ASSERT_EQ(reply.status, c.status) << reply.text;
        if (c.status != 202) {
            EXPECT_FALSE(reply.body.value("error", "").empty());
            continue;
        }
        const Reply refused = board.settled(reply.body["id"]);
        EXPECT_EQ(refused.body["status"], "refused") << refused.text;
        EXPECT_EQ(refused.body["check_frame"], c.checkFrame) << refused.text;
        EXPECT_NE(refused.body.value("reason", "").find(std::to_string(c.checkFrame)),
                  std::string::npos);
        EXPECT_TRUE(refused.body["score"].is_null());
    }
    // No refused run reaches a board.
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), 0u);
}

TEST(ServerApi, TheSameFileTwiceIsOneRun) {
    ServerProcess server(serverArgs(scratchDatabase()));
    ASSERT_TRUE(server.running());
    BoardClient board(server.port());
    const Reply first = board.post("/api/runs", upload(sampleRun().text, playerKey(1)));
    ASSERT_EQ(first.status, 202);
    // Even from another player.
    const Reply second = board.post("/api/runs", upload(sampleRun().text, playerKey(2)));
    EXPECT_EQ(second.status, 409) << second.text;
    EXPECT_EQ(second.body["id"], first.body["id"]);
    EXPECT_FALSE(second.body.value("error", "").empty());
    board.settled(first.body["id"]);
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), 1u);
}

TEST(ServerApi, RunsAcceptedBeforeAKillAreVerifiedAfterTheRestart) {
    const std::string database = scratchDatabase();
    std::vector<std::string> ids;
    std::vector<int64_t> scores;
    {
        // No workers: every run stays pending until the kill.
        ServerProcess server(serverArgs(database, {"--workers", "0"}));
        ASSERT_TRUE(server.running());
        BoardClient board(server.port());
        for (int i = 0; i < 4; ++i) {
            const MadeRun run =
                makeRun(500 + static_cast<uint32_t>(i), 1200, static_cast<uint32_t>(i));
            const Reply reply = board.post("/api/runs", upload(run.text, playerKey(100 + i)));
            ASSERT_EQ(reply.status, 202) << reply.text;
            ids.push_back(reply.body["id"]);
            scores.push_back(run.score);
        }
        EXPECT_EQ(board.get("/api/runs/" + ids[0]).body["status"], "pending");
        server.kill();
    }
    {
        // Killed while a worker verifies: the claim it held goes with it.
        ServerProcess server(serverArgs(database, {"--workers", "1"}));
        ASSERT_TRUE(server.running());
        BoardClient board(server.port());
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
    for (size_t i = 0; i < ids.size(); ++i) {
        const Reply run = board.settled(ids[i]);
        EXPECT_EQ(run.body["status"], "verified") << run.text;
        EXPECT_EQ(run.body["score"], scores[i]);
    }
    EXPECT_EQ(board.get("/api/boards/open").body["entries"].size(), ids.size());
}

}  // namespace
}  // namespace zt::servertest
