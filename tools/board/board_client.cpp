/*
 * Talks to a score board over HTTP, with JSON in both directions. Every request passes its result
 * through answer, which separates an unreachable board, a refusal and an accepted JSON object; the
 * methods then check the fields they need before handing them on. parseServerUrl checks and
 * normalises an address into the scheme-and-host form that requests and messages use as their
 * root. A run is sent with submitRun, and the id it yields is what runState asks about and
 * settledRun polls.
 */
#include "tools/board/board_client.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include "tools/replay/user_text.h"

namespace zt::board {

namespace {

using nlohmann::json;
using replay::escaped;
using replay::quote;

// Slashes, spaces, '@' and colons are refused, so a host cannot carry a path, a user name or an
// IPv6 literal.
bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// "2027-01-03T21:04:05.123Z" as seconds since 1970; -1 for another shape.
int64_t utcSeconds(const std::string& text) {
    std::tm parts{};
    int milliseconds = 0;
    // All seven numbers must be read, so a time without a fraction gives -1. The milliseconds are
    // then dropped.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec,
                    &milliseconds) != 7)
        return -1;
    // std::tm counts years from 1900 and months from 0, so January 2027 becomes 127 and 0.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the parts as UTC, where mktime would apply the local time zone.
    return static_cast<int64_t>(timegm(&parts));
}

// What a board answers goes into file names, request paths and the player's terminal, so only
// the shapes its API gives are taken: a day YYYY-MM-DD, an id of digits, a run file /runs/ID.zrp.
bool isDay(const std::string& text) {
    // Only the shape is checked, not the calendar: 2027-99-99 passes.
    if (text.size() != 10) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

// The empty test is needed because all_of is true for an empty range.
bool isId(const std::string& text) {
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A missing field and one of another type both come back as an empty string, so callers need a
// single test.
std::string textOf(const json& body, const char* field) {
    const auto found = body.find(field);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

template <typename Number>
std::optional<Number> numberOf(const json& body, const char* field) {
    const auto found = body.find(field);
    // Fractions and numbers sent as strings count as absent.
    if (found == body.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<Number>();
}

// The answer's JSON, or a failure that says what went wrong.
bool answer(const httplib::Result& result, const std::string& root, json& body, Failure& failure,
            std::initializer_list<int> accepted) {
    // Clears what an earlier request left, so a reused Failure describes this one alone.
    failure = Failure{};
    if (!result) {
        failure.unreachable = true;
        failure.message =
            "cannot reach the board at " + root + " (" + httplib::to_string(result.error()) + ")";
        return false;
    }
    failure.status = result->status;
    // With exceptions turned off, malformed JSON yields a discarded value. That is not an object,
    // so even a 200 with an HTML page ends as a failure below.
    body = json::parse(result->body, nullptr, false);
    for (int status : accepted)
        if (result->status == status && body.is_object()) return true;
    const std::string said = body.is_object() ? textOf(body, "error") : std::string();
    failure.message = "the board at " + root + " answered " + std::to_string(result->status) +
                      (said.empty() ? std::string(" without a reason") : ": " + escaped(said));
    return false;
}

}  // namespace

bool parseServerUrl(std::string_view url, std::string& root, std::string& error) {
    // Set before any check so that every early return carries it; success clears it at the end.
    // root is written only on success.
    error =
        "the server must be given as http://HOST[:PORT] or https://HOST[:PORT], not " + quote(url);
    std::string_view rest = url;
    std::string scheme;
    for (const char* known : {"http://", "https://"}) {
        if (rest.substr(0, std::strlen(known)) == known) {
            scheme = known;
            rest.remove_prefix(scheme.size());
        }
    }
    if (scheme.empty()) return false;
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const size_t colon = rest.rfind(':');
    // Without a colon the position is npos, and substr then takes the whole rest as the host.
    const std::string_view host = rest.substr(0, colon);
    if (host.empty()) return false;
    for (char c : host)
        if (!isHostCharacter(c)) return false;
    if (colon != std::string_view::npos) {
        uint64_t port = 0;
        if (replay::parseDecimal(rest.substr(colon + 1), 65535, port) !=
                replay::DecimalResult::Ok ||
            port == 0)
            return false;
    }
    root = scheme + std::string(rest);
    error.clear();
    return true;
}

BoardClient::BoardClient(const std::string& root)
    : root_(root), http_(std::make_unique<httplib::Client>(root)) {
    // All three timeouts are in seconds.
    http_->set_connection_timeout(5);
    http_->set_read_timeout(20);
    http_->set_write_timeout(20);
}

// Defined here because destroying the unique_ptr needs the complete httplib::Client type.
BoardClient::~BoardClient() = default;

bool BoardClient::startDaily(const std::string& playerKey, DailyStart& start, Failure& failure) {
    json body;
    if (!answer(
            http_->Post("/api/daily/start", json{{"player", playerKey}}.dump(), "application/json"),
            root_, body, failure, {200}))
        return false;
    const std::optional<uint32_t> seed = numberOf<uint32_t>(body, "seed");
    start.day = textOf(body, "day");
    start.token = textOf(body, "token");
    // Tests whether a seed was given, not its value, so seed 0 is valid. On this failure the day
    // and token may already be written to start.
    if (!seed || !isDay(start.day) || start.token.empty()) {
        failure.message = "the board at " + root_ + " gave no day, seed and token";
        return false;
    }
    start.seed = *seed;
    // Ranked unless the board explicitly sends false; a missing or non-boolean field counts as
    // true.
    start.ranked =
        !body.contains("ranked") || !body["ranked"].is_boolean() || body["ranked"].get<bool>();
    const int64_t ends = utcSeconds(textOf(body, "ends_at"));
    const int64_t now = utcSeconds(textOf(body, "server_time"));
    // Both times come from the board, so a wrong clock on the player's machine does not matter. An
    // end 90 seconds after the server's time gives 90; an unreadable time or one already past
    // gives -1.
    start.secondsLeft = ends >= 0 && now >= 0 && ends >= now ? ends - now : -1;
    return true;
}

bool BoardClient::submitRun(const std::string& zrp, const std::string& playerKey,
                            const std::string& name, const std::optional<std::string>& token,
                            std::string& id, Failure& failure) {
    json request{{"zrp", zrp}, {"player", playerKey}};
    if (!name.empty()) request["name"] = name;
    if (token) request["token"] = *token;
    json body;
    // A 409 is taken like a 202 as long as it carries an id; failure.status still tells them
    // apart. The replace handler swaps invalid UTF-8 for the replacement character, where the
    // default would throw.
    const bool accepted = answer(
        http_->Post("/api/runs", request.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json"),
        root_, body, failure, {202, 409});
    if (!accepted) return false;
    id = textOf(body, "id");
    if (!isId(id)) {
        failure.message = "the board at " + root_ + " gave the run no id";
        id.clear();
        return false;
    }
    return true;
}

bool BoardClient::runState(const std::string& id, RunState& state, Failure& failure) {
    json body;
    if (!answer(http_->Get("/api/runs/" + id), root_, body, failure, {200})) return false;
    // Reset only after a good answer, so a failed request leaves the caller's previous state
    // untouched.
    state = RunState{};
    state.id = id;
    state.status = textOf(body, "status");
    state.board = textOf(body, "board");
    state.day = textOf(body, "day");
    if (!isDay(state.day)) state.day.clear();
    state.score = numberOf<int64_t>(body, "score").value_or(0);
    state.frames = numberOf<uint64_t>(body, "frames").value_or(0);
    // Ranks stay empty when absent, while a missing score or frame count becomes 0.
    state.rank = numberOf<int64_t>(body, "rank");
    state.openRank = numberOf<int64_t>(body, "open_rank");
    state.reason = textOf(body, "reason");
    state.checkFrame = numberOf<uint64_t>(body, "check_frame").value_or(0);
    state.file = textOf(body, "file");
    // Only this run's own path is kept: for id 42 that is exactly "/runs/42.zrp".
    if (state.file != "/runs/" + id + ".zrp") state.file.clear();
    return true;
}

// True means the last request succeeded, not that the run settled: when time runs out, the status
// is still "pending" and the caller must look at it. A single failed request ends the wait.
bool BoardClient::settledRun(const std::string& id, double seconds, RunState& state,
                             Failure& failure) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
        if (!runState(id, state, failure)) return false;
        // Checked after the request, so even a wait of 0 seconds asks once.
        if (state.status != "pending" || std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(pause);
        // Pauses grow 50, 100, 200, 400, 800 and then stay at 1000 ms. A pause is not cut short at
        // the deadline, so the wait can overrun it by about a second plus the last request.
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

}  // namespace zt::board
