// The game's client of the board: the player's key and name as kept on disk, the server's URL,
// and zantoria-board --submit against a real zantoria-server on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/board/board_run.h"
#include "tests/server/run_maker.h"
#include "tests/server/server_process.h"
#include "tools/board/board_client.h"
#include "tools/board/player.h"

namespace zt::boardtest {
namespace {

namespace fs = std::filesystem;

// A folder of the running test's own.
std::string testFolder() {
    // There is a current test only while one runs, so this can't be called from a static
    // initialiser. Calls within one test give the same folder, which is why tests that need
    // several add a name of their own below it.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterised tests contain slashes, which would turn one folder into several
    // nested ones.
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string folder = testsupport::scratchPath(name);
    fs::create_directories(folder);
    return folder;
}

TEST(PlayerKey, IsMadeOnceForTheUserAloneAndNeverReplaced) {
    // Neither `config` nor `zantoria` exists yet: making the key has to make its folders as well.
    const fs::path folder = fs::path(testFolder()) / "config" / "zantoria";
    std::string key;
    std::string error;
    ASSERT_TRUE(board::playerKey(folder, key, error)) << error;
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    struct stat info {};
    ASSERT_EQ(::stat((folder / "player").c_str(), &info), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file ends in a newline that is not part of the key: 65 bytes on disk for the 64 digits
    // returned.
    EXPECT_EQ(readFile((folder / "player").string()), key + "\n");
    std::string again;
    ASSERT_TRUE(board::playerKey(folder, again, error)) << error;
    EXPECT_EQ(again, key);
    // Another user's folder gets a key of its own.
    std::string other;
    ASSERT_TRUE(board::playerKey(fs::path(testFolder()) / "other", other, error)) << error;
    EXPECT_NE(other, key);

    // A file that holds no key is said, and left as it is.
    writeFile((folder / "player").string(), "not a key\n");
    std::string bad;
    // The damaged file makes the call fail instead of being replaced by a new key, since a new key
    // would make the user a different player to the board.
    EXPECT_FALSE(board::playerKey(folder, bad, error));
    EXPECT_NE(error.find("is not 64 hexadecimal digits"), std::string::npos) << error;
    EXPECT_EQ(readFile((folder / "player").string()), "not a key\n");
}

// The order that decides a name: one given with --name, then the kept one, then ZT_PLAYER_NAME,
// then the login name. The steps below depend on each other, as each finds the file the one before
// left.
TEST(PlayerName, IsAskedOnceAndKeptBesideTheKey) {
    const fs::path folder = fs::path(testFolder()) / "zantoria";
    std::string name;
    std::string error;
    ::setenv("ZT_PLAYER_NAME", "From The Environment", 1);
    ASSERT_TRUE(board::playerName(folder, std::nullopt, name, error)) << error;
    EXPECT_EQ(name, "From The Environment");
    EXPECT_EQ(readFile((folder / "name").string()), "From The Environment\n");
    // Kept: the environment no longer decides.
    ::setenv("ZT_PLAYER_NAME", "Another", 1);
    ASSERT_TRUE(board::playerName(folder, std::nullopt, name, error)) << error;
    EXPECT_EQ(name, "From The Environment");
    // --name changes it, and the change is kept.
    ASSERT_TRUE(board::playerName(folder, std::string("Ace"), name, error)) << error;
    EXPECT_EQ(name, "Ace");
    ASSERT_TRUE(board::playerName(folder, std::nullopt, name, error)) << error;
    EXPECT_EQ(name, "Ace");
    // With nothing kept and no variable, the login name.
    ::unsetenv("ZT_PLAYER_NAME");
    // A new folder is needed here: in the first one the kept "Ace" would win before the login name
    // was tried.
    const fs::path fresh = fs::path(testFolder()) / "fresh";
    ASSERT_TRUE(board::playerName(fresh, std::nullopt, name, error)) << error;
    // The login name differs between machines, so only its presence can be checked.
    EXPECT_FALSE(name.empty());
}

// What passes is http or https, a host and an optional port, with a single closing slash dropped
// from the result. Everything else must fail with a message that shows the accepted form.
TEST(ServerUrl, TakesARootAndRefusesTheRest) {
    struct Case {
        const char* url;
        const char* root;  // nullptr: refused
    };
    // The refused ports 0 and 65536 lie just outside the valid range of 1 to 65535. The last entry
    // holds a line break, which would otherwise carry a header line of its own into the request.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://board.example.org/", "http://board.example.org"},
        {"https://board.example.org:8443", "https://board.example.org:8443"},
        {"127.0.0.1:8080", nullptr},
        {"ftp://host", nullptr},
        {"http://", nullptr},
        {"http://host:0", nullptr},
        {"http://host:65536", nullptr},
        {"http://host/path", nullptr},
        {"http://user@host", nullptr},
        {"http://host\r\nX: y", nullptr},
    };
    for (const Case& c : cases) {
        std::string root;
        std::string error;
        const bool ok = board::parseServerUrl(c.url, root, error);
        EXPECT_EQ(ok, c.root != nullptr) << c.url;
        if (c.root != nullptr) {
            EXPECT_EQ(root, c.root) << c.url;
        } else {
            EXPECT_NE(error.find("http://HOST[:PORT]"), std::string::npos) << error;
        }
    }
}

std::vector<std::string> serverArgs(const std::string& folder) {
    // Port 0 lets the system pick a free port, so tests ask server.port() for the real one. The
    // database lies in the test's folder, so each test starts with a board of its own.
    return {"--listen", "127.0.0.1:0", "--database", folder + "/board.sqlite", "--workers", "1"};
}

const servertest::MadeRun& sampleRun() {
    // Made at the first call and shared by the tests after it. The 2000 matters to the refusals
    // below, where the board is expected to name check frame 2000 as the one that differs.
    static const servertest::MadeRun run = servertest::makeRun(424242, 2000, 3);
    return run;
}

TEST(BoardSubmit, SendsARunToTheOpenBoardAndPrintsItsRank) {
    const std::string home = testFolder();
    servertest::ServerProcess server(serverArgs(home));
    ASSERT_TRUE(server.running());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    // The space in the name is deliberate: the path must come through the shell and the client in
    // one piece.
    const std::string file = home + "/my run.zrp";
    writeFile(file, sampleRun().text);

    const BoardRun run =
        runBoard(home, "--submit '" + file + "' --server " + url + " --name 'Test Pilot'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    long long score = -1;
    long long rank = -1;
    // sscanf returns the number of values it stored, so 2 means score and rank were read. It
    // doesn't report whether the text after the second number matched; the comparison of the whole
    // line below covers that.
    ASSERT_EQ(std::sscanf(run.out.c_str(), "zantoria: score %lld, rank %lld on the open board",
                          &score, &rank),
              2)
        << run.out;
    // The 6 skips "/runs/" itself, and the id ends before ".zrp": "/runs/12.zrp" gives "12".
    const size_t idStart = run.out.rfind("/runs/") + 6;
    const std::string id = run.out.substr(idStart, run.out.find(".zrp", idStart) - idStart);
    // The line is built again from the parts just read and compared whole, so any extra or missing
    // text fails.
    EXPECT_EQ(run.out, "zantoria: score " + std::to_string(score) + ", rank " +
                           std::to_string(rank) + " on the open board: " + url +
                           "/board (the run: " + url + "/runs/" + id + ".zrp)\n");
    EXPECT_EQ(score, sampleRun().score);
    servertest::BoardClient board(server.port());
    // The printed rank is checked against the board's own list. listedRank gives -1 for a run that
    // isn't on the first page, which would fail here as well.
    EXPECT_EQ(rank, listedRank(board, "/api/boards/open", id));
    const servertest::Reply stored = board.get("/api/runs/" + id);
    EXPECT_EQ(stored.body.value("name", ""), "Test Pilot");
    // The key the client made is the one the run is under, and the name was kept beside it.
    EXPECT_EQ(readFile(home + "/config/zantoria/name"), "Test Pilot\n");

    // Sent again, it is the same run, and says so with its rank.
    const BoardRun again = runBoard(home, "--submit '" + file + "' --server " + url);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, run.out);
}

TEST(BoardSubmit, AServerThatCannotBeReachedIsOneLineAndTheRunStays) {
    const std::string home = testFolder();
    int port = 0;
    {
        // A port that was free a moment ago and has nobody on it now.
        servertest::ServerProcess server(serverArgs(home));
        // The port is copied out because the server ends with this block.
        port = server.port();
    }
    const std::string file = home + "/kept.zrp";
    writeFile(file, sampleRun().text);
    const BoardRun run =
        runBoard(home, "--submit '" + file + "' --server http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // rfind with position 0 looks only at the start, so a result of 0 means "begins with". The
    // reason in brackets after it is left open, since its wording depends on the system.
    EXPECT_EQ(run.err.rfind("zantoria: cannot reach the board at http://127.0.0.1:" +
                                std::to_string(port) + " (",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("; the run stays in '" + file + "'\n"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(file), sampleRun().text);
}

// Without the day's seed there is no daily run to play: one line, and nothing started or kept.
TEST(BoardDaily, AServerThatCannotBeReachedIsOneLineBeforeAnyPlay) {
    const std::string home = testFolder();
    int port = 0;
    {
        servertest::ServerProcess server(serverArgs(home));
        port = server.port();
    }
    // SDL's dummy driver opens no window, so the test needs no display even if play were to start.
    const BoardRun run = runBoard(home, "--daily --server http://127.0.0.1:" + std::to_string(port),
                                  "SDL_VIDEODRIVER=dummy");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("zantoria: cannot reach the board at http://127.0.0.1:", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // runBoard puts the data folder under `home`, so this is where a recorded run would have been
    // kept.
    EXPECT_FALSE(fs::exists(home + "/data/zantoria/replays"));
}

// The exit status tells two kinds of refusal apart. 2 is for what the client finds wrong by
// itself: a file that is no replay, a malformed server address, no mode given. 1 is for a run or a
// name that the board turned down.
TEST(BoardSubmit, RefusalsAreOneLine) {
    const std::string home = testFolder();
    servertest::ServerProcess server(serverArgs(home));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string message;  // a part of the one line
    };
    const std::string tampered = home + "/tampered.zrp";
    // The last check's digest edited: the board's own replay differs there.
    const std::string& text = sampleRun().text;
    const size_t lastCheck = text.rfind("check ");
    // The line is taken without its newline, so the replacement leaves the line structure of the
    // file as it was.
    const std::string checkLine = text.substr(lastCheck, text.find('\n', lastCheck) - lastCheck);
    std::string edited = checkLine;
    // The last character always changes: a '0' becomes '1', and anything else becomes '0'.
    edited.back() = edited.back() == '0' ? '1' : '0';
    writeFile(tampered, servertest::withLineReplaced(text, checkLine, edited));
    const std::string notARun = home + "/notes.zrp";
    writeFile(notARun, "10 F\nframes 10\n");
    const Case cases[] = {
        {"Tampered", "--submit '" + tampered + "' --server " + url, 1,
         "(check frame 2000); it stays in \'" + tampered + "\'"},
        {"NotARun", "--submit '" + notARun + "' --server " + url, 2, "not a replay file"},
        {"BadServer", "--submit '" + tampered + "' --server localhost:8080", 2,
         "http://HOST[:PORT]"},
        {"NoMode", "--server " + url, 2, "usage: zantoria --daily"},
        {"BadName", "--submit '" + tampered + "' --server " + url + " --name '<b>x</b>'", 1,
         "answered 400: "},
    };
    for (const Case& c : cases) {
        const BoardRun run = runBoard(home, c.args);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err << run.out;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

// A board that answers in shapes its API never gives (a day that climbs out of the replays
// folder, an id that splits a request, a run file elsewhere, escape sequences): the client takes
// none of it into a file name, a request or the player's terminal.
TEST(BoardClientTest, TakesOnlyTheShapesTheBoardsApiGives) {
    httplib::Server hostile;
    // A terminal sequence that would set the window title if it were printed as it is.
    const std::string escape = "\x1b]0;owned\x07";
    hostile.Post("/api/daily/start", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"day": "../../../escaped", "seed": 7, "token": "t"})",
                        "application/json");
    });
    hostile.Post("/api/runs", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        // In a raw string the \r\n stays as JSON escapes. The client's parser turns them into a
        // real line break, so the id it has to judge is one that would split a request line.
        res.set_content(R"({"id": "1\r\nX-Injected: yes", "status": "pending"})",
                        "application/json");
    });
    hostile.Get("/api/runs/5", [&](const httplib::Request&, httplib::Response& res) {
        nlohmann::json body{{"status", "verified"},
                            {"board", "daily"},
                            {"day", escape},
                            {"file", "/../../etc/passwd"},
                            {"score", 10}};
        res.set_content(body.dump(), "application/json");
    });
    // Binding before the thread starts makes the port known here, and listening needs a thread of
    // its own because it blocks until the server is stopped.
    const int port = hostile.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { hostile.listen_after_bind(); });
    while (!hostile.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        board::BoardClient client("http://127.0.0.1:" + std::to_string(port));
        board::DailyStart start;
        board::Failure failure;
        // The key is well formed, 64 hexadecimal digits, so the failure can only come from the
        // reply.
        EXPECT_FALSE(client.startDaily(std::string(64, 'a'), start, failure));
        EXPECT_NE(failure.message.find("gave no day"), std::string::npos) << failure.message;

        std::string id;
        EXPECT_FALSE(client.submitRun("zrp", std::string(64, 'a'), "", std::nullopt, id, failure));
        EXPECT_EQ(id, "");

        board::RunState state;
        // Unlike the two calls above, this one succeeds: the status is usable, and just the day
        // and the file with impossible shapes are left empty.
        ASSERT_TRUE(client.runState("5", state, failure)) << failure.message;
        EXPECT_EQ(state.status, "verified");
        EXPECT_EQ(state.day, "");
        EXPECT_EQ(state.file, "");
    }
    // Stopping comes first: it makes the listening call return, and join would wait forever
    // without it.
    hostile.stop();
    serving.join();
}

}  // namespace
}  // namespace zt::boardtest
