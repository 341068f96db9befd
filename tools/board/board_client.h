#pragma once
// What the game says to a scoreboard server (zantoria-server's API, JSON over HTTP): the day's
// challenge, a run sent, a run's state. Each call is one request with bounded waits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Client;
}

namespace zt::board {

inline constexpr char kDefaultServer[] = "http://127.0.0.1:8080";

// "http://HOST[:PORT]" or "https://HOST[:PORT]", a trailing '/' allowed: the server's root. False
// with one line for anything else (a path, a user, a character no host name has).
bool parseServerUrl(std::string_view url, std::string& root, std::string& error);

// Why a call failed: the server could not be reached, or it answered with an error.
struct Failure {
    bool unreachable = false;
    int status = 0;       // the HTTP status of an answer
    std::string message;  // one line, the server's own sentence where it gave one
};

struct DailyStart {
    std::string day;  // YYYY-MM-DD, UTC
    uint32_t seed = 0;
    std::string token;
    bool ranked = true;        // false: the player's ranked attempt of the day is taken
    int64_t secondsLeft = -1;  // until the day ends, by the server's clock; -1 unknown
};

struct RunState {
    std::string id;
    std::string status;  // pending, verified or refused
    std::string board;   // daily or open
    std::string day;     // a daily run's
    int64_t score = 0;
    uint64_t frames = 0;
    std::optional<int64_t> rank;      // on its board; none for an unranked daily run
    std::optional<int64_t> openRank;  // on the open board
    std::string reason;               // a refused run's
    uint64_t checkFrame = 0;
    std::string file;  // the run's file, as a path on the server
};

class BoardClient {
  public:
    explicit BoardClient(const std::string& root);
    ~BoardClient();
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    const std::string& root() const { return root_; }

    bool startDaily(const std::string& playerKey, DailyStart& start, Failure& failure);
    // The run sent; id set on an answer of 202, and on 409 (the same run is there already).
    bool submitRun(const std::string& zrp, const std::string& playerKey, const std::string& name,
                   const std::optional<std::string>& token, std::string& id, Failure& failure);
    bool runState(const std::string& id, RunState& state, Failure& failure);
    // The run's state once it is no longer pending, asking again for at most `seconds`; a run
    // still pending then is returned so.
    bool settledRun(const std::string& id, double seconds, RunState& state, Failure& failure);

  private:
    std::string root_;
    std::unique_ptr<httplib::Client> http_;
};

}  // namespace zt::board
