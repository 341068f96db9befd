/*
 * Serves the board over HTTP: it checks uploaded runs and queues them for verification, hands out
 * daily tokens, and answers with boards, players, run files and web pages. Api::mount registers
 * the routes, and each handler runs inside Handlers::guarded, where a thrown Refusal becomes a
 * JSON error, so handlers can stop at the first failed check. A run comes in through submitRun, is
 * stored as pending and is left to the verify pool; clients follow its progress through showRun.
 * Handlers keep no state between requests: what lasts sits in Storage, and the two rate limiters
 * in Api are shared by the requests.
 */
#include "server/api.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/board_page.h"
#include "server/crypto.h"
#include "server/daily.h"
#include "server/names.h"
#include "server/verifier.h"

namespace zt::server {

namespace {

using nlohmann::json;

// Pages of our own run no script but their own files and load nothing from elsewhere.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// The game's site: its own scripts, its WebAssembly, workers, and the style sheet in its page.
constexpr const char* kSitePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; worker-src 'self' blob:; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";
// The error handler in mount compares the Content-Type with this exact text to tell whether a JSON
// answer is already in place, so JSON responses must go out with this constant.
constexpr const char* kJson = "application/json; charset=utf-8";

// Sets the headers shared by JSON answers, run files, pages and site files; only the policy
// differs between them. Because of nosniff, browsers hold to the declared content type, so a wrong
// type can stop a script or style sheet from loading.
void common(httplib::Response& res, const char* policy) {
    res.set_header("Content-Security-Policy", policy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "same-origin");
}

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    common(res, kPagePolicy);
    // Statuses, ranks and errors change from one request to the next, so caches must not keep
    // them.
    res.set_header("Cache-Control", "no-store");
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD; the default
    // handler would throw here and turn the answer into a 500.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

void sendError(httplib::Response& res, int status, const std::string& message,
               int64_t retryAfter = 0) {
    // A retryAfter of 0 means that no waiting time is known, and the header is left out.
    if (retryAfter > 0) res.set_header("Retry-After", std::to_string(retryAfter));
    sendJson(res, status, json{{"error", message}});
}

// Exits a handler with an error response.
struct Refusal {
    // HTTP status of the answer, sent together with the message by guarded.
    int status;
    std::string message;
    // Value for the Retry-After header, in seconds; 0 sends none.
    int64_t retryAfter = 0;
};

// Gives a JSON object or throws a 400. Parsing runs with exceptions turned off, so bad syntax
// comes back as a discarded value and is refused here instead of reaching the 500 handler. Arrays
// and bare values are refused too, since the field lookups that follow expect an object.
json parseBody(const httplib::Request& req) {
    if (!isUtf8(req.body)) throw Refusal{400, "The body is not UTF-8 text."};
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw Refusal{400, "The body is not a JSON object."};
    return body;
}

// A field that is absent and one that is null both give nullopt; any other type than a string is a
// 400. An empty string counts as present and is returned, so callers must judge it themselves.
std::optional<std::string> optionalString(const json& body, const char* field) {
    const auto found = body.find(field);
    if (found == body.end() || found->is_null()) return std::nullopt;
    if (!found->is_string())
        throw Refusal{400, std::string("The field \"") + field + "\" is not a string."};
    return found->get<std::string>();
}

// Only absence and null are refused here; an empty string passes on to the caller's own checks.
std::string requiredString(const json& body, const char* field) {
    std::optional<std::string> value = optionalString(body, field);
    if (!value) throw Refusal{400, std::string("The field \"") + field + "\" is missing."};
    return *value;
}

// The hash identifies the player to the rate limiter and the storage, while publicId is the part
// shown to others. Handlers pass these two on and not the key itself.
struct PlayerKey {
    std::string hash;
    std::string publicId;
};

// The key is 64 lowercase hexadecimal digits; the server keeps only the SHA-256 of that text,
// whose first 16 digits are the player's public id.
PlayerKey playerKeyOf(const std::string& key) {
    const bool wellFormed =
        key.size() == 64 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!wellFormed) throw Refusal{400, "The player key is not 64 lowercase hexadecimal digits."};
    // The hash is taken over the 64 characters as text, not over the 32 bytes they spell; changing
    // that would give existing players new ids.
    const std::string hash = sha256(key);
    return {hash, hexOf(hash).substr(0, 16)};
}

// Accepts 1 to most decimal digits and no sign, space or point. Callers pass 18 for ids because
// the largest such number, 999999999999999999, still fits an int64_t, while 19 digits may not.
bool digitsOnly(const std::string& text, size_t most) {
    return !text.empty() && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The text must have passed digitsOnly with at most 18 digits; otherwise stoll can throw, which
// guarded does not catch.
int64_t numberOf(const std::string& text) {
    return std::stoll(text);
}

// A board cursor: "score.frames.submitted.id" of the last row of a page.
std::string cursorOf(const BoardPosition& p) {
    return std::to_string(p.score) + "." + std::to_string(p.frames) + "." +
           std::to_string(p.submittedAt) + "." + std::to_string(p.runId);
}

// Reverses cursorOf: "5000.1200.1700000000.42" gives score 5000, frames 1200, submission time
// 1700000000 and run id 42. Anything else gives nullopt.
std::optional<BoardPosition> positionOf(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '.');) parts.push_back(part);
    // getline yields no empty part after a final dot, so "1.2.3.4." would also split into four
    // parts and has to be caught by its last character. Empty text gives no parts and fails the
    // size test first, so back() is not called on it.
    if (parts.size() != 4 || text.back() == '.') return std::nullopt;
    for (const std::string& part : parts) {
        if (!digitsOnly(part, 18)) return std::nullopt;
    }
    return BoardPosition{numberOf(parts[0]), numberOf(parts[1]), numberOf(parts[2]),
                         numberOf(parts[3])};
}

// The id goes out as a string because JavaScript numbers are exact only up to 2^53. Board pages
// and a player's bests share this layout.
json rowJson(const BoardRow& row) {
    return json{{"rank", row.rank},
                {"id", std::to_string(row.position.runId)},
                {"name", row.name},
                {"player", row.playerId},
                {"score", row.position.score},
                {"frames", row.position.frames},
                {"submitted_at", utcTimestamp(row.position.submittedAt)},
                {"file", "/runs/" + std::to_string(row.position.runId) + ".zrp"}};
}

const char* statusName(RunStatus status) {
    switch (status) {
        case RunStatus::Pending:
            return "pending";
        case RunStatus::Verified:
            return "verified";
        case RunStatus::Refused:
            return "refused";
    }
    // Reached only by a value outside the three enumerators; it keeps the function from ending
    // without a result.
    return "pending";
}

// The match is case-sensitive, so "LOGO.PNG" falls through to application/octet-stream. A new kind
// of file in the site needs its line here: nosniff keeps browsers from guessing, and they compile
// WebAssembly while it streams only as application/wasm.
std::string contentTypeOf(const std::filesystem::path& path) {
    const std::string ending = path.extension().string();
    if (ending == ".html") return "text/html; charset=utf-8";
    if (ending == ".js" || ending == ".mjs") return "text/javascript; charset=utf-8";
    if (ending == ".css") return "text/css; charset=utf-8";
    if (ending == ".wasm") return "application/wasm";
    if (ending == ".json") return "application/json";
    if (ending == ".webmanifest") return "application/manifest+json";
    if (ending == ".png") return "image/png";
    if (ending == ".svg") return "image/svg+xml";
    if (ending == ".ico") return "image/x-icon";
    if (ending == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// A path of the site names a file below its folder by plain names: no dot files, no "..", no
// backslashes or other characters a file name of the build would not hold.
bool plainSitePath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    size_t start = 1;
    // The bound includes size() so that the empty part after a final slash is looked at too. For
    // "/" the loop runs once with an empty part that ends at the path's end, and the path passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        // An empty part is allowed only at the very end: "/a/" passes, "/a//b" fails. Testing the
        // first character for a dot refuses ".", ".." and hidden names at once.
        if (part.empty() ? end != path.size() : part.front() == '.') return false;
        if (part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                   "0123456789._-") != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// Nested in Api so that it can reach Api's private members. It holds only a reference, so the Api
// must outlive the server it is mounted on, and its methods must run under guarded because they
// report failures by throwing Refusal.
struct Api::Handlers {
    Api& api;

    // Limits, token times and timestamps all read this one injected clock.
    int64_t now() const { return api.clock_(); }

    // Called first by the handlers of the JSON API, before they parse or query anything. Run
    // files, pages and site files do not draw on this limit.
    void limitAddress(const httplib::Request& req) {
        int64_t retry = 0;
        if (!api.byAddress_.take(req.remote_addr, now(), retry))
            throw Refusal{429, "Too many requests from this address; try again later.", retry};
    }
    // Uploads and daily starts share one allowance per key hash. The key is in the body, so this
    // can only run after parsing.
    void limitPlayer(const PlayerKey& key) {
        int64_t retry = 0;
        if (!api.byPlayer_.take(key.hash, now(), retry))
            throw Refusal{429, "Too many runs from this player; try again later.", retry};
    }

    // Runs a handler, turning its refusals and the database's absence into error responses.
    template <typename Body>
    void guarded(httplib::Response& res, Body&& body) {
        // Handlers only fill in the response object, so an error can still replace the answer at
        // this point. Exceptions other than these two pass on to the exception handler set in
        // mount.
        try {
            body();
        } catch (const Refusal& refusal) {
            sendError(res, refusal.status, refusal.message, refusal.retryAfter);
        } catch (const StorageUnavailable& error) {
            // The cause goes to the server's error output; the client gets only the general
            // message.
            std::fprintf(stderr, "zantoria-server: %s\n", error.what());
            sendError(res, 503, "The board's database is unavailable; try again shortly.", 5);
        }
    }

    // Takes an upload through checks of rising cost: address limit, body fields, player limit,
    // name, the run itself, daily token, then storage. Nothing is stored until all of them pass,
    // and the answer is 202 because verification happens later in the pool.
    void submitRun(const httplib::Request& req, httplib::Response& res) {
        limitAddress(req);
        const json body = parseBody(req);
        const std::string zrp = requiredString(body, "zrp");
        const PlayerKey key = playerKeyOf(requiredString(body, "player"));
        const std::optional<std::string> nameText = optionalString(body, "name");
        const std::optional<std::string> tokenText = optionalString(body, "token");
        // Placed after the fields are read, so a malformed body costs the player nothing, and
        // before the name and run checks, so runs refused there still count.
        limitPlayer(key);

        NewRun run;
        if (nameText) {
            std::string name;
            std::string reason;
            if (!normalizeName(*nameText, name, reason)) throw Refusal{400, reason};
            run.name = name;
        }
        // Text that cannot be read as a run is a 400; a run that reads but is not admitted is a
        // 422.
        const Admission admission = admitRun(zrp, api.settings_.maxFrames);
        if (!admission.ok) throw Refusal{admission.malformed ? 400 : 422, admission.error};
        // Read once, so the token check and the stored submission time agree on the same moment.
        run.submittedAt = now();
        if (tokenText) {
            // startDaily signs with this same secret_. An upload without a token skips this block
            // and keeps an empty day, which showRun reports as the open board.
            const std::optional<DailyToken> token = readToken(api.secret_, *tokenText);
            if (!token) throw Refusal{422, "The daily token is not one this board gave."};
            const std::string problem = dailyRunProblem(*token, key.publicId, admission.file.seed,
                                                        admission.file.frames, run.submittedAt);
            // An empty string means that the run fits its token. The day is copied from the token,
            // not from the clock.
            if (!problem.empty()) throw Refusal{422, problem};
            run.day = token->day;
            run.tokenIssuedAt = token->issuedAt;
        }
        run.digest = runDigest(admission.file);
        run.keyHash = key.hash;
        run.publicId = key.publicId;
        run.zrp = zrp;
        run.seed = admission.file.seed;
        run.frames = admission.file.frames;
        const SubmitResult result = api.storage_.submitRun(run, api.settings_.maxPending);
        const std::string id = std::to_string(result.id);
        switch (result.kind) {
            case SubmitResult::Kind::Duplicate:
                // Sent directly rather than thrown, because a Refusal has no place for the id.
                sendJson(res, 409,
                         json{{"error", "This run is on the board already."}, {"id", id}});
                return;
            case SubmitResult::Kind::QueueFull:
                throw Refusal{503, "Too many runs wait to be verified; try again shortly.", 10};
            case SubmitResult::Kind::Accepted:
                break;
        }
        // Must follow the storing of the run, or the woken pool could look before there is
        // anything to find.
        api.pool_.wake();
        res.set_header("Location", "/api/runs/" + id);
        sendJson(res, 202, json{{"id", id}, {"status", "pending"}, {"url", "/api/runs/" + id}});
    }

    void showRun(const httplib::Request& req, httplib::Response& res) {
        limitAddress(req);
        const std::string idText = req.matches[1];
        // The digit test keeps numberOf from throwing, and an id that is no number gets the same
        // 404 as an unknown one.
        const std::optional<RunView> run =
            digitsOnly(idText, 18) ? api.storage_.run(numberOf(idText)) : std::nullopt;
        if (!run) throw Refusal{404, "There is no such run."};
        // json() is null, so fields not yet known are present with a null value. An open run
        // reports ranked as true; a daily run reports what the storage recorded.
        json out{{"id", std::to_string(run->id)},
                 {"status", statusName(run->status)},
                 {"board", run->day.empty() ? "open" : "daily"},
                 {"day", run->day.empty() ? json() : json(run->day)},
                 {"ranked", run->day.empty() || run->ranked},
                 {"score", json()},
                 {"frames", run->frames},
                 {"ended", json()},
                 {"name", run->name},
                 {"player", run->playerId},
                 {"seed", run->seed},
                 {"reason", json()},
                 {"check_frame", json()},
                 {"submitted_at", utcTimestamp(run->submittedAt)},
                 {"file", "/runs/" + std::to_string(run->id) + ".zrp"}};
        // The score and the ending appear only once the run is verified; the keys destroyed_frame,
        // open_rank and rank are added only then.
        if (run->status == RunStatus::Verified) {
            out["score"] = run->score;
            out["ended"] = run->destroyed ? "destroyed" : "survived";
            out["destroyed_frame"] = run->destroyed ? json(run->destroyedFrame) : json();
            const BoardPosition position{run->score, static_cast<int64_t>(run->frames),
                                         run->submittedAt, run->id};
            // A verified run has a place on the open board even when it was played as a daily run.
            out["open_rank"] = api.storage_.rankOf(BoardKey::open(), position);
            // "rank" is the place on the run's own board: the open rank for an open run, a second
            // query for a ranked daily run, and null for a daily run that is not ranked.
            if (run->day.empty())
                out["rank"] = out["open_rank"];
            else if (run->ranked)
                out["rank"] = api.storage_.rankOf(BoardKey::daily(run->day), position);
            else
                out["rank"] = json();
        } else if (run->status == RunStatus::Refused) {
            out["reason"] = run->reason;
            // A checkFrame of 0 means that no frame is known, and check_frame stays null.
            if (run->checkFrame != 0) out["check_frame"] = run->checkFrame;
        }
        sendJson(res, 200, out);
    }

    void startDaily(const httplib::Request& req, httplib::Response& res) {
        limitAddress(req);
        const json body = parseBody(req);
        const PlayerKey key = playerKeyOf(requiredString(body, "player"));
        limitPlayer(key);
        // One reading of the clock serves the day, the token and both timestamps, so a request at
        // midnight cannot mix two days.
        const int64_t issuedAt = now();
        DailyToken token;
        token.playerId = key.publicId;
        token.day = utcDay(issuedAt);
        // The seed depends only on the secret and the day, so players who start on the same day
        // get the same one.
        token.seed = dailySeed(api.secret_, token.day);
        token.issuedAt = issuedAt;
        // The storage decides whether this start is ranked; the token is given either way. The
        // name passed along is made from the public id, for example "player 3fa9".
        const bool ranked = api.storage_.startDaily(
            key.hash, key.publicId, "player " + key.publicId.substr(0, 4), token.day, issuedAt);
        sendJson(res, 200,
                 json{{"day", token.day},
                      {"seed", token.seed},
                      {"token", signToken(api.secret_, token)},
                      {"ranked", ranked},
                      {"ends_at", utcTimestamp(nextDayStart(issuedAt))},
                      {"server_time", utcTimestamp(issuedAt)}});
    }

    // Serves both board routes. The day defaults to today, and a day parameter is checked even for
    // the open board, which does not use it.
    void showBoard(const httplib::Request& req, httplib::Response& res, bool daily) {
        limitAddress(req);
        const int64_t at = now();
        std::string day = utcDay(at);
        if (req.has_param("day")) {
            day = req.get_param_value("day");
            if (!isDay(day)) throw Refusal{400, "The day is not a date YYYY-MM-DD."};
        }
        int limit = 50;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            // The three-digit cap comes first, so numberOf sees only short numbers. "0" and "201"
            // are refused, while "050" passes as 50.
            if (!digitsOnly(text, 3) || numberOf(text) < 1 || numberOf(text) > 200)
                throw Refusal{400, "The limit is a whole number from 1 to 200."};
            limit = static_cast<int>(numberOf(text));
        }
        // Left empty, it asks for the first page; a cursor asks for the rows after its position.
        std::optional<BoardPosition> after;
        if (req.has_param("after")) {
            after = positionOf(req.get_param_value("after"));
            if (!after) throw Refusal{400, "The cursor is not one a page of this board gave."};
        }
        const BoardKey board = daily ? BoardKey::daily(day) : BoardKey::open();
        const std::vector<BoardRow> rows = api.storage_.boardPage(board, after, limit);
        json entries = json::array();
        for (const BoardRow& row : rows) entries.push_back(rowJson(row));
        // A full page gets a cursor, since more rows may follow. With exactly 50 rows and a limit
        // of 50, the cursor leads to one more page, empty and with a null next. The limit is at
        // least 1, so a full page has a last row to read.
        json out{{"board", daily ? "daily" : "open"},
                 {"entries", entries},
                 {"next", rows.size() == static_cast<size_t>(limit)
                              ? json(cursorOf(rows.back().position))
                              : json()}};
        if (daily) {
            out["day"] = day;
            out["ends_at"] = utcTimestamp(nextDayStart(at));
            out["server_time"] = utcTimestamp(at);
        }
        sendJson(res, 200, out);
    }

    void showPlayer(const httplib::Request& req, httplib::Response& res) {
        limitAddress(req);
        // The route matches only 16 lowercase hexadecimal digits, so the id needs no further check
        // here.
        const std::optional<PlayerView> player = api.storage_.player(req.matches[1]);
        if (!player) throw Refusal{404, "There is no such player."};
        json bests = json::array();
        for (const PlayerBest& best : player->bests) {
            json entry = rowJson(best.row);
            const bool isOpen = best.board == "open";
            entry["board"] = isOpen ? "open" : "daily";
            // Drops the six characters before the day in a daily board's key, the word "daily" and
            // one separator. A change to the key's form must be followed here.
            entry["day"] = isOpen ? json() : json(best.board.substr(6));
            bests.push_back(entry);
        }
        sendJson(res, 200,
                 json{{"id", player->publicId}, {"name", player->name}, {"bests", bests}});
    }

    void runFile(const httplib::Request& req, httplib::Response& res) {
        const std::string idText = req.matches[1];
        const std::optional<std::string> file =
            digitsOnly(idText, 18) ? api.storage_.runFile(numberOf(idText)) : std::nullopt;
        if (!file) throw Refusal{404, "There is no such run."};
        common(res, kPagePolicy);
        // The file under a run's id is treated as fixed, so caches may keep it for a year (365 x
        // 86400 seconds). The 404 above goes through sendJson with no-store, so a missing run is
        // not remembered.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        res.set_content(*file, "text/plain; charset=utf-8");
    }

    void page(httplib::Response& res, const std::string& name) {
        const EmbeddedFile* file = embeddedPageFile(name);
        if (file == nullptr) throw Refusal{404, "There is no such page."};
        common(res, kPagePolicy);
        // Browsers may keep a copy but must ask before using it, so a new build's page shows up on
        // the next visit.
        res.set_header("Cache-Control", "no-cache");
        // The text is a string_view, which need not end in a zero byte, so its size is passed
        // along.
        res.set_content(file->text.data(), file->text.size(), file->contentType);
    }

    void siteFile(const httplib::Request& req, httplib::Response& res) {
        // With no site folder set, everything that reaches this handler is a 404.
        if (api.settings_.site.empty() || !plainSitePath(req.path))
            throw Refusal{404, "There is no such page."};
        std::filesystem::path path = api.settings_.site;
        // The leading slash must go: appending an absolute path with /= would replace the site
        // folder instead of extending it. "/js/app.js" becomes js/app.js below the folder, and
        // only "/" itself stands for an index page.
        path /= req.path == "/" ? std::string("index.html") : req.path.substr(1);
        std::error_code error;
        // The error_code form returns false on a failed lookup instead of throwing, and folders
        // are a 404 as well.
        if (!std::filesystem::is_regular_file(path, error))
            throw Refusal{404, "There is no such page."};
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A failed open leaves in failed without end of file, which is refused here. An empty file
        // sets the fail bit on text, not on in, so it is served as an empty body.
        if (!in && !in.eof()) throw Refusal{404, "There is no such page."};
        common(res, kSitePolicy);
        // The game's worker shares memory with its page only when the page is isolated.
        res.set_header("Cross-Origin-Opener-Policy", "same-origin");
        // Browsers need both headers before they treat the page as isolated. This one also blocks
        // resources from other origins that do not opt in.
        res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        // The game's page asks its own answer for this, to offer the board only where one is.
        res.set_header("X-Zantoria-Server", "board");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(text.str(), contentTypeOf(path));
    }
};

// Members are initialised in the order the class declares them, with settings_ ahead of the
// limiters, which read their rates from it rather than from the moved-from parameter. The secret
// is read once here; storage and pool are kept by reference and must outlive this object.
Api::Api(Storage& storage, VerifyPool& pool, Clock clock, ApiSettings settings)
    : storage_(storage),
      pool_(pool),
      clock_(std::move(clock)),
      settings_(std::move(settings)),
      secret_(storage.secret()),
      byAddress_(settings_.addressPerMinute),
      byPlayer_(settings_.playerPerMinute) {}

// Call it before the server starts listening. Routes are tried in the order they are added, so the
// two catch-all patterns have to stay behind the specific ones.
void Api::mount(httplib::Server& server) {
    auto handlers = std::make_shared<Handlers>(Handlers{*this});
    // Wraps a handler so that it runs under guarded. Each route keeps its own copy of the shared
    // pointer, so the Handlers object lives as long as the routes do.
    const auto route = [handlers](auto member) {
        return [handlers, member](const httplib::Request& req, httplib::Response& res) {
            handlers->guarded(res, [&] { member(*handlers, req, res); });
        };
    };
    // A BoundedServer also compares the declared length with its own bodyBytes before the body is
    // read, so the smaller of the two limits decides.
    server.set_payload_max_length(kMaxBodyBytes);
    // Answers are small and written in pieces: sent at once, not held for the peer's ack.
    server.set_tcp_nodelay(true);
    // A client keeps its connection for as many requests as it likes while it is busy.
    server.set_keep_alive_max_count(100000);
    server.Post("/api/runs",
                route([](Handlers& h, const auto& req, auto& res) { h.submitRun(req, res); }));
    // The pattern takes any text as the id, so a bad one reaches showRun and gets its "no such
    // run" answer.
    server.Get(R"(/api/runs/([^/]+))",
               route([](Handlers& h, const auto& req, auto& res) { h.showRun(req, res); }));
    server.Post("/api/daily/start",
                route([](Handlers& h, const auto& req, auto& res) { h.startDaily(req, res); }));
    server.Get("/api/boards/daily",
               route([](Handlers& h, const auto& req, auto& res) { h.showBoard(req, res, true); }));
    server.Get("/api/boards/open", route([](Handlers& h, const auto& req, auto& res) {
                   h.showBoard(req, res, false);
               }));
    server.Get(R"(/api/players/([0-9a-f]{16}))",
               route([](Handlers& h, const auto& req, auto& res) { h.showPlayer(req, res); }));
    server.Get(R"(/runs/([^/]+)\.zrp)",
               route([](Handlers& h, const auto& req, auto& res) { h.runFile(req, res); }));
    server.Get("/board",
               route([](Handlers& h, const auto&, auto& res) { h.page(res, "board.html"); }));
    server.Get(R"(/board/(board\.js|board\.css))",
               route([](Handlers& h, const auto& req, auto& res) { h.page(res, req.matches[1]); }));
    // Keeps unknown API paths from falling through to the site's files. A player id of the wrong
    // form ends here too.
    server.Get(R"(/api/.*)", route([](Handlers&, const auto&, auto&) {
                   throw Refusal{404, "There is no such route."};
               }));
    server.Get(R"(/.*)",
               route([](Handlers& h, const auto& req, auto& res) { h.siteFile(req, res); }));
    // What the library answers itself (a body too large, a request it cannot read, a method with
    // no route) is sent as JSON too.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) -> httplib::Server::HandlerResponse {
            // Error answers made by the handlers pass through here as well. Those with a JSON body
            // are left alone; otherwise a 429, for example, would lose its own message to the
            // general one at the end of the list.
            if (res.body.empty() || res.get_header_value("Content-Type") != kJson) {
                const int status = res.status;
                // The 413 text states the size in words, so it has to change together with
                // kMaxBodyBytes.
                const char* message = status == 413   ? "The body is larger than 256 KiB."
                                      : status == 411 ? "The body must come whole with its length."
                                      : status == 415 ? "The body must not be compressed."
                                      : status == 404 ? "There is no such page."
                                      : status == 405 ? "That method is not allowed here."
                                                      : "The request is malformed.";
                sendError(res, status, message);
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // Takes what guarded lets through, and the client sees only this fixed text.
            sendError(res, 500, "The server failed on this request.");
        });
}

}  // namespace zt::server
