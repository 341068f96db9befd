// The PostgreSQL backend: every statement of it is in this file. Several servers share one
// database, so nothing here is kept in the process but connections: the verification queue is
// claimed with FOR UPDATE SKIP LOCKED under a lease, a board entry is changed under a
// transaction lock of its own (board, player), the schema is migrated under an advisory lock,
// and the secret is a row of the database.
//
// Each call takes a connection from a small pool for the length of the call. A connection that
// breaks is dropped, and the call throws StorageUnavailable (the API answers 503); the next call
// connects again, no sooner than a backoff that doubles up to a few seconds while the database
// stays away.

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "server/crypto.h"
#include "server/storage.h"

namespace zt::server {

namespace {

// The schema, one step per entry, as the SQLite backend's: a step once landed is never edited.
// board_entries holds each player's best run on each board with rank_score the score negated,
// so the board's order is one ascending row value an index pages through; the three count
// tables keep how many entries hold each score band (1000 points), each score, and each score
// with each frame count, so a rank is a sum of a few hundred counts, never a walk.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE players (
    id BIGSERIAL PRIMARY KEY,
    key_hash BYTEA NOT NULL UNIQUE,
    public_id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE runs (
    id BIGSERIAL PRIMARY KEY,
    digest BYTEA NOT NULL UNIQUE,
    player_id BIGINT NOT NULL REFERENCES players(id),
    zrp TEXT NOT NULL,
    seed BIGINT NOT NULL,
    frames BIGINT NOT NULL,
    day TEXT,
    ranked BOOLEAN NOT NULL DEFAULT FALSE,
    submitted_at BIGINT NOT NULL,
    status SMALLINT NOT NULL DEFAULT 0,
    claimed_by TEXT,
    claimed_until BIGINT,
    score BIGINT,
    destroyed BOOLEAN,
    reason TEXT,
    check_frame BIGINT,
    verified_at BIGINT
);
CREATE INDEX runs_pending ON runs(id) WHERE status = 0;
CREATE TABLE daily_attempts (
    player_id BIGINT NOT NULL REFERENCES players(id),
    day TEXT NOT NULL,
    issued_at BIGINT NOT NULL,
    run_id BIGINT REFERENCES runs(id),
    PRIMARY KEY (player_id, day)
);
CREATE TABLE board_entries (
    board TEXT NOT NULL,
    player_id BIGINT NOT NULL REFERENCES players(id),
    run_id BIGINT NOT NULL REFERENCES runs(id),
    rank_score BIGINT NOT NULL,
    frames BIGINT NOT NULL,
    submitted_at BIGINT NOT NULL,
    PRIMARY KEY (board, player_id)
);
CREATE INDEX board_order ON board_entries(board, rank_score, frames, submitted_at, run_id);
CREATE INDEX board_player ON board_entries(player_id);
CREATE TABLE board_band_counts (
    board TEXT NOT NULL, band BIGINT NOT NULL, n BIGINT NOT NULL,
    PRIMARY KEY (board, band)
);
CREATE TABLE board_score_counts (
    board TEXT NOT NULL, score BIGINT NOT NULL, n BIGINT NOT NULL,
    PRIMARY KEY (board, score)
);
CREATE TABLE board_frame_counts (
    board TEXT NOT NULL, score BIGINT NOT NULL, frames BIGINT NOT NULL, n BIGINT NOT NULL,
    PRIMARY KEY (board, score, frames)
);
CREATE TABLE server_secret (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value BYTEA NOT NULL
);
)sql",
    // The frame the ship was destroyed on, which verification finds besides that it was.
    R"sql(
ALTER TABLE runs ADD COLUMN destroyed_frame BIGINT;
)sql",
};

constexpr int64_t kBand = 1000;
// The advisory lock every server takes while it migrates: any number fixed for the board.
constexpr int64_t kMigrationLock = 0x7a6e7472;  // "zntr"

namespace sql {
const char kMigrationsTable[] =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
    "applied_at BIGINT NOT NULL)";
const char kLockMigrations[] = "SELECT pg_advisory_lock($1::bigint)";
const char kUnlockMigrations[] = "SELECT pg_advisory_unlock($1::bigint)";
const char kVersion[] = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
const char kRecordVersion[] =
    "INSERT INTO schema_migrations (version, applied_at) VALUES ($1::int, "
    "(extract(epoch from now()) * 1000)::bigint)";
const char kMakeSecret[] =
    "INSERT INTO server_secret (id, value) VALUES (1, $1::bytea) ON CONFLICT (id) DO NOTHING";
const char kSecret[] = "SELECT value FROM server_secret WHERE id = 1";
const char kFindDigest[] = "SELECT id FROM runs WHERE digest = $1::bytea";
const char kPendingCount[] = "SELECT COUNT(*) FROM runs WHERE status = 0";
const char kAddPlayer[] =
    "INSERT INTO players (key_hash, public_id, name, created_at) VALUES ($1::bytea, $2, $3, "
    "$4::bigint) ON CONFLICT (key_hash) DO NOTHING";
const char kFindPlayer[] = "SELECT id FROM players WHERE key_hash = $1::bytea";
const char kRenamePlayer[] = "UPDATE players SET name = $2 WHERE id = $1::bigint";
const char kAttempt[] =
    "SELECT issued_at, run_id IS NULL FROM daily_attempts WHERE player_id = $1::bigint AND "
    "day = $2 FOR UPDATE";
const char kTakeAttempt[] =
    "UPDATE daily_attempts SET run_id = $3::bigint WHERE player_id = $1::bigint AND day = $2";
const char kAddAttempt[] =
    "INSERT INTO daily_attempts (player_id, day, issued_at) VALUES ($1::bigint, $2, $3::bigint) "
    "ON CONFLICT (player_id, day) DO NOTHING RETURNING issued_at";
const char kAddRun[] =
    "INSERT INTO runs (digest, player_id, zrp, seed, frames, day, submitted_at) VALUES "
    "($1::bytea, $2::bigint, $3, $4::bigint, $5::bigint, $6, $7::bigint) "
    "ON CONFLICT (digest) DO NOTHING RETURNING id";
const char kRankRun[] = "UPDATE runs SET ranked = TRUE WHERE id = $1::bigint";
const char kClaim[] =
    "UPDATE runs SET claimed_by = $1, claimed_until = $3::bigint WHERE id = ("
    "SELECT id FROM runs WHERE status = 0 AND (claimed_until IS NULL OR claimed_until < "
    "$2::bigint) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, zrp";
// Claims and verdicts are committed without waiting for the disk: one lost in a crash of the
// database leaves its run claimed, so it is claimed again when the lease ends and verified again
// to the same verdict (verification is deterministic). The run itself, which a 202 promises, is
// committed durably. So the count rows many verdicts share are held for microseconds, not for a
// flush each, and verdicts are not bound by the disk's flushes one at a time.
const char kAsyncCommit[] = "SET LOCAL synchronous_commit = off";
const char kClaimHolder[] =
    "SELECT claimed_by, status, player_id, COALESCE(day, ''), ranked, submitted_at FROM runs "
    "WHERE id = $1::bigint FOR UPDATE";
const char kFinish[] =
    "UPDATE runs SET status = $2::smallint, score = $3::bigint, frames = $4::bigint, "
    "destroyed = $5::boolean, reason = $6, check_frame = $7::bigint, verified_at = $8::bigint, "
    "destroyed_frame = $9::bigint, claimed_by = NULL, claimed_until = NULL WHERE id = $1::bigint";
// Two servers may verify two runs of one player at once: the entry and its counts change under
// a lock of that board and player, held to the end of the transaction.
const char kLockEntry[] = "SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2::text))";
const char kEntry[] =
    "SELECT rank_score, frames, submitted_at, run_id FROM board_entries "
    "WHERE board = $1 AND player_id = $2::bigint";
const char kPutEntry[] =
    "INSERT INTO board_entries (board, player_id, run_id, rank_score, frames, submitted_at) "
    "VALUES ($1, $2::bigint, $3::bigint, $4::bigint, $5::bigint, $6::bigint) "
    "ON CONFLICT (board, player_id) DO UPDATE SET run_id = excluded.run_id, "
    "rank_score = excluded.rank_score, frames = excluded.frames, "
    "submitted_at = excluded.submitted_at";
const char kCountBand[] =
    "INSERT INTO board_band_counts AS c (board, band, n) VALUES ($1, $2::bigint, $3::bigint) "
    "ON CONFLICT (board, band) DO UPDATE SET n = c.n + excluded.n";
const char kCountScore[] =
    "INSERT INTO board_score_counts AS c (board, score, n) VALUES ($1, $2::bigint, $3::bigint) "
    "ON CONFLICT (board, score) DO UPDATE SET n = c.n + excluded.n";
const char kCountFrames[] =
    "INSERT INTO board_frame_counts AS c (board, score, frames, n) VALUES ($1, $2::bigint, "
    "$3::bigint, $4::bigint) ON CONFLICT (board, score, frames) DO UPDATE SET n = c.n + "
    "excluded.n";
const char kRank[] =
    "SELECT 1"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_band_counts WHERE board = $1 AND band > "
    "$2::bigint)"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_score_counts"
    "    WHERE board = $1 AND score > $3::bigint AND score < ($2::bigint + 1) * 1000)"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_frame_counts"
    "    WHERE board = $1 AND score = $3::bigint AND frames < $4::bigint)"
    " + (SELECT COUNT(*) FROM board_entries WHERE board = $1 AND rank_score = -$3::bigint"
    "    AND frames = $4::bigint AND (submitted_at, run_id) < ($5::bigint, $6::bigint))";
// A page and the rank of its first row, in one statement and so from one snapshot: the ranks
// match the rows, for one round trip.
#define ZT_PAGE(AFTER)                                                                            \
    "WITH page AS (SELECT e.rank_score, e.frames, e.submitted_at, e.run_id, p.name, p.public_id " \
    "FROM board_entries e JOIN players p ON p.id = e.player_id WHERE e.board = $1 " AFTER         \
    " ORDER BY e.rank_score, e.frames, e.submitted_at, e.run_id LIMIT $2::bigint), "              \
    "first AS (SELECT -rank_score AS score, frames, submitted_at, run_id FROM page "              \
    "ORDER BY rank_score, frames, submitted_at, run_id LIMIT 1) "                                 \
    "SELECT page.*, (SELECT 1"                                                                    \
    " + (SELECT COALESCE(SUM(n), 0) FROM board_band_counts WHERE board = $1"                      \
    "    AND band > f.score / 1000)"                                                              \
    " + (SELECT COALESCE(SUM(n), 0) FROM board_score_counts WHERE board = $1"                     \
    "    AND score > f.score AND score < (f.score / 1000 + 1) * 1000)"                            \
    " + (SELECT COALESCE(SUM(n), 0) FROM board_frame_counts WHERE board = $1"                     \
    "    AND score = f.score AND frames < f.frames)"                                              \
    " + (SELECT COUNT(*) FROM board_entries WHERE board = $1 AND rank_score = -f.score"           \
    "    AND frames = f.frames AND (submitted_at, run_id) < (f.submitted_at, f.run_id))"          \
    " FROM first f) FROM page ORDER BY rank_score, frames, submitted_at, run_id"
const char kPageTop[] = ZT_PAGE("");
const char kPageAfter[] = ZT_PAGE(
    "AND (e.rank_score, e.frames, e.submitted_at, e.run_id) > ($3::bigint, $4::bigint, "
    "$5::bigint, $6::bigint)");
#undef ZT_PAGE
const char kRun[] =
    "SELECT r.id, r.status, COALESCE(r.day, ''), r.ranked, COALESCE(r.score, 0), r.frames, "
    "COALESCE(r.destroyed, FALSE), p.name, p.public_id, r.seed, COALESCE(r.reason, ''), "
    "COALESCE(r.check_frame, 0), r.submitted_at, COALESCE(r.destroyed_frame, 0) FROM runs r "
    "JOIN players p ON p.id = "
    "r.player_id WHERE r.id = $1::bigint";
const char kRunFile[] = "SELECT zrp FROM runs WHERE id = $1::bigint";
const char kPlayer[] = "SELECT id, public_id, name FROM players WHERE public_id = $1";
const char kPlayerEntries[] =
    "SELECT board, rank_score, frames, submitted_at, run_id FROM board_entries "
    "WHERE player_id = $1::bigint ORDER BY board = 'open' DESC, board DESC LIMIT 31";
}  // namespace sql

// A parameter of a statement: text, or bytes (BYTEA, sent in binary), or NULL.
struct Param {
    std::string value;
    bool binary = false;
    bool null = false;
    Param(std::string text) : value(std::move(text)) {}  // NOLINT: the common case reads plainly
    Param(const char* text) : value(text) {}             // NOLINT
    Param(int64_t number) : value(std::to_string(number)) {}  // NOLINT
    static Param bytes(std::string raw) {
        Param param(std::move(raw));
        param.binary = true;
        return param;
    }
    static Param none() {
        Param param("");
        param.null = true;
        return param;
    }
};

// One statement's result, cleared when it goes.
class Result {
  public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(result_); }
    bool isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<size_t>(PQgetlength(result_, row, column)));
    }
    int64_t integer(int row, int column) const {
        return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
    }
    bool boolean(int row, int column) const { return PQgetvalue(result_, row, column)[0] == 't'; }
    // BYTEA in text form: \x and hexadecimal digits.
    std::string bytes(int row, int column) const {
        std::string raw;
        const std::string text = this->text(row, column);
        if (text.rfind("\\x", 0) != 0 || !bytesOfHex(std::string_view(text).substr(2), raw))
            throw StorageUnavailable("database: a byte string that is not hexadecimal");
        return raw;
    }

    PGresult* raw() const { return result_; }

  private:
    PGresult* result_;
};

// The SQLSTATE of a failed statement's class: "08" is a connection's, "57" the server going
// away (an administrator's shutdown among them), "23" a constraint.
std::string stateOf(PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

class Connection {
  public:
    explicit Connection(const std::string& conninfo) : conn_(connect(conninfo)) {
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            std::string message = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            std::replace(message.begin(), message.end(), '\n', ' ');
            throw StorageUnavailable("cannot connect to the database: " + message);
        }
        exec("SET client_min_messages = warning");
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool broken() const { return broken_ || PQstatus(conn_) != CONNECTION_OK; }

    // Runs one statement with its parameters bound; throws StorageUnavailable on failure,
    // marking the connection broken when it was the connection that failed.
    Result exec(const char* text, const std::vector<Param>& params = {}) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Param& param : params) {
            values.push_back(param.null ? nullptr : param.value.data());
            lengths.push_back(static_cast<int>(param.value.size()));
            formats.push_back(param.binary ? 1 : 0);
        }
        Result result(PQexecParams(conn_, text, static_cast<int>(params.size()), nullptr,
                                   values.data(), lengths.data(), formats.data(), 0));
        const ExecStatusType status =
            result.raw() != nullptr ? PQresultStatus(result.raw()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        fail(result);
    }

    [[noreturn]] void fail(const Result& result) {
        lastState_ = stateOf(result.raw());
        if (lastState_.empty() || lastState_.rfind("08", 0) == 0 ||
            lastState_.rfind("57", 0) == 0 || PQstatus(conn_) != CONNECTION_OK)
            broken_ = true;
        std::string message = PQerrorMessage(conn_);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        std::replace(message.begin(), message.end(), '\n', ' ');
        throw StorageUnavailable("database: " + message);
    }

    // Runs a script of several statements, without parameters (the schema's steps).
    void script(const char* text) {
        Result result(PQexec(conn_, text));
        if (result.raw() != nullptr && PQresultStatus(result.raw()) == PGRES_COMMAND_OK) return;
        fail(result);
    }

    // The last failure came of another transaction met at the same moment (a deadlock, a
    // serialization failure, a unique row added by another server): the transaction may be
    // tried again from its start.
    bool retryable() const {
        return !broken() && (lastState_.rfind("40", 0) == 0 || lastState_ == "23505");
    }

  private:
    // The URI's own settings win over these defaults: a database that does not answer is given
    // up on after a few seconds rather than holding a request.
    static PGconn* connect(const std::string& conninfo) {
        const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* const values[] = {"5", "zantoria-server", conninfo.c_str(), nullptr};
        return PQconnectdbParams(keywords, values, 1);
    }

    PGconn* conn_;
    bool broken_ = false;
    std::string lastState_;
};

// A transaction on one connection: committed by commit(), else rolled back.
class Transaction {
  public:
    enum Begun { kAlreadyBegun };
    explicit Transaction(Connection& connection) : connection_(connection) {
        connection_.exec("BEGIN");
    }
    Transaction(Connection& connection, Begun) : connection_(connection) {}
    ~Transaction() {
        if (done_ || connection_.broken()) return;
        try {
            connection_.exec("ROLLBACK");
        } catch (const StorageUnavailable&) {
            // The connection is marked broken and will not be used again.
        }
    }
    void commit() {
        connection_.exec("COMMIT");
        done_ = true;
    }

  private:
    Connection& connection_;
    bool done_ = false;
};

class PostgresStorage final : public Storage {
  public:
    explicit PostgresStorage(std::string conninfo) : conninfo_(std::move(conninfo)) {
        Lease lease(*this);
        migrate(lease.connection());
    }

    std::string secret() override {
        std::lock_guard lock(secretMutex_);
        if (!secret_.empty()) return secret_;
        Lease lease(*this);
        Connection& db = lease.connection();
        // Made by whichever server asks first; every other reads the same row.
        db.exec(sql::kMakeSecret, {Param::bytes(randomBytes(32))});
        const Result row = db.exec(sql::kSecret);
        if (row.rows() != 1) throw StorageUnavailable("database: the secret is missing");
        secret_ = row.bytes(0, 0);
        return secret_;
    }

    // Other servers may hold claims of their own: a dead one's end with their leases.
    void recoverClaims() override {}

    SubmitResult submitRun(const NewRun& run, int64_t maxPending) override {
        return write([&](Connection& db) -> SubmitResult {
            Transaction transaction(db);
            {
                const Result found = db.exec(sql::kFindDigest, {Param::bytes(run.digest)});
                if (found.rows() > 0) return {SubmitResult::Kind::Duplicate, found.integer(0, 0)};
            }
            {
                const Result count = db.exec(sql::kPendingCount);
                if (count.integer(0, 0) >= maxPending) return {SubmitResult::Kind::QueueFull, 0};
            }
            const int64_t playerId = playerFor(
                db, run.keyHash, run.publicId,
                run.name.value_or("player " + run.publicId.substr(0, 4)), run.submittedAt);
            if (run.name) db.exec(sql::kRenamePlayer, {playerId, *run.name});
            const Result added = db.exec(
                sql::kAddRun, {Param::bytes(run.digest), playerId, run.zrp,
                               static_cast<int64_t>(run.seed), static_cast<int64_t>(run.frames),
                               run.day.empty() ? Param::none() : run.day, run.submittedAt});
            if (added.rows() == 0) {
                // The same file came in through another server a moment ago.
                const Result found = db.exec(sql::kFindDigest, {Param::bytes(run.digest)});
                transaction.commit();
                return {SubmitResult::Kind::Duplicate, found.rows() > 0 ? found.integer(0, 0) : 0};
            }
            const int64_t id = added.integer(0, 0);
            if (!run.day.empty()) {
                // The day's attempt ranks the first run that carries its token, and only that
                // one: its row stays locked until this transaction ends.
                const Result attempt = db.exec(sql::kAttempt, {playerId, run.day});
                if (attempt.rows() > 0 && attempt.integer(0, 0) == run.tokenIssuedAt &&
                    attempt.boolean(0, 1)) {
                    db.exec(sql::kTakeAttempt, {playerId, run.day, id});
                    db.exec(sql::kRankRun, {id});
                }
            }
            transaction.commit();
            return {SubmitResult::Kind::Accepted, id};
        });
    }

    std::optional<PendingRun> claimRun(const std::string& worker, int64_t now,
                                       int64_t leaseMs) override {
        Lease lease(*this);
        Connection& db = lease.connection();
        Transaction transaction(db);
        db.exec(sql::kAsyncCommit);
        const Result claimed = db.exec(sql::kClaim, {worker, now, now + leaseMs});
        transaction.commit();
        if (claimed.rows() == 0) return std::nullopt;
        return PendingRun{claimed.integer(0, 0), claimed.text(0, 1)};
    }

    bool finishRun(int64_t id, const std::string& worker, const Verdict& verdict,
                   int64_t now) override {
        return write([&](Connection& db) {
            Transaction transaction(db);
            db.exec(sql::kAsyncCommit);
            const Result holder = db.exec(sql::kClaimHolder, {id});
            if (holder.rows() == 0 || holder.isNull(0, 0) || holder.text(0, 0) != worker ||
                holder.integer(0, 1) != 0)
                return false;
            const int64_t playerId = holder.integer(0, 2);
            const std::string day = holder.text(0, 3);
            const bool ranked = holder.boolean(0, 4);
            const int64_t submittedAt = holder.integer(0, 5);
            db.exec(sql::kFinish,
                    {id, int64_t{verdict.verified ? 1 : 2}, verdict.score,
                     static_cast<int64_t>(verdict.frames), verdict.destroyed ? "true" : "false",
                     verdict.reason, static_cast<int64_t>(verdict.checkFrame), now,
                     static_cast<int64_t>(verdict.destroyedFrame)});
            if (verdict.verified) {
                const BoardPosition position{verdict.score, static_cast<int64_t>(verdict.frames),
                                             submittedAt, id};
                enter(db, BoardKey::open(), playerId, position);
                if (ranked && !day.empty()) enter(db, BoardKey::daily(day), playerId, position);
            }
            transaction.commit();
            return true;
        });
    }

    int64_t pendingCount() override {
        Lease lease(*this);
        return lease.connection().exec(sql::kPendingCount).integer(0, 0);
    }

    std::optional<RunView> run(int64_t id) override {
        Lease lease(*this);
        const Result row = lease.connection().exec(sql::kRun, {id});
        if (row.rows() == 0) return std::nullopt;
        RunView view;
        view.id = row.integer(0, 0);
        const int64_t status = row.integer(0, 1);
        view.status = status == 0   ? RunStatus::Pending
                      : status == 1 ? RunStatus::Verified
                                    : RunStatus::Refused;
        view.day = row.text(0, 2);
        view.ranked = row.boolean(0, 3);
        view.score = row.integer(0, 4);
        view.frames = static_cast<uint64_t>(row.integer(0, 5));
        view.destroyed = row.boolean(0, 6);
        view.name = row.text(0, 7);
        view.playerId = row.text(0, 8);
        view.seed = static_cast<uint32_t>(row.integer(0, 9));
        view.reason = row.text(0, 10);
        view.checkFrame = static_cast<uint64_t>(row.integer(0, 11));
        view.submittedAt = row.integer(0, 12);
        view.destroyedFrame = static_cast<uint64_t>(row.integer(0, 13));
        return view;
    }

    std::optional<std::string> runFile(int64_t id) override {
        Lease lease(*this);
        const Result row = lease.connection().exec(sql::kRunFile, {id});
        if (row.rows() == 0) return std::nullopt;
        return row.text(0, 0);
    }

    bool startDaily(const std::string& keyHash, const std::string& publicId,
                    const std::string& defaultName, const std::string& day,
                    int64_t issuedAt) override {
        return write([&](Connection& db) {
            Transaction transaction(db);
            const int64_t playerId = playerFor(db, keyHash, publicId, defaultName, issuedAt);
            // First when this start made the day's attempt: two starts in one millisecond share
            // their time, so the time alone cannot tell.
            const bool first = db.exec(sql::kAddAttempt, {playerId, day, issuedAt}).rows() == 1;
            transaction.commit();
            return first;
        });
    }

    std::vector<BoardRow> boardPage(const BoardKey& board,
                                    const std::optional<BoardPosition>& after, int limit) override {
        Lease lease(*this);
        Connection& db = lease.connection();
        const Result page =
            after ? db.exec(sql::kPageAfter, {board.name, int64_t{limit}, -after->score,
                                              after->frames, after->submittedAt, after->runId})
                  : db.exec(sql::kPageTop, {board.name, int64_t{limit}});
        std::vector<BoardRow> rows;
        for (int i = 0; i < page.rows(); ++i) {
            BoardRow row;
            row.position = {-page.integer(i, 0), page.integer(i, 1), page.integer(i, 2),
                            page.integer(i, 3)};
            row.name = page.text(i, 4);
            row.playerId = page.text(i, 5);
            rows.push_back(std::move(row));
        }
        if (!rows.empty()) {
            const int64_t first = page.integer(0, 6);
            for (size_t i = 0; i < rows.size(); ++i) rows[i].rank = first + static_cast<int64_t>(i);
        }
        return rows;
    }

    int64_t rankOf(const BoardKey& board, const BoardPosition& position) override {
        Lease lease(*this);
        return rank(lease.connection(), board, position);
    }

    std::optional<PlayerView> player(const std::string& publicId) override {
        Lease lease(*this);
        Connection& db = lease.connection();
        db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Transaction done(db, Transaction::kAlreadyBegun);
        const Result found = db.exec(sql::kPlayer, {publicId});
        if (found.rows() == 0) return std::nullopt;
        PlayerView view;
        const int64_t playerId = found.integer(0, 0);
        view.publicId = found.text(0, 1);
        view.name = found.text(0, 2);
        const Result entries = db.exec(sql::kPlayerEntries, {playerId});
        for (int i = 0; i < entries.rows(); ++i) {
            PlayerBest best;
            best.board = entries.text(i, 0);
            best.row.position = {-entries.integer(i, 1), entries.integer(i, 2),
                                 entries.integer(i, 3), entries.integer(i, 4)};
            best.row.name = view.name;
            best.row.playerId = view.publicId;
            view.bests.push_back(std::move(best));
        }
        for (PlayerBest& best : view.bests)
            best.row.rank = rank(db, BoardKey{best.board}, best.row.position);
        done.commit();
        return view;
    }

  private:
    // A connection from the pool for one call; a broken one is dropped when it comes back.
    class Lease {
      public:
        explicit Lease(PostgresStorage& storage) : storage_(storage) {
            connection_ = storage_.take();
        }
        ~Lease() { storage_.give(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& connection() { return *connection_; }

      private:
        PostgresStorage& storage_;
        std::unique_ptr<Connection> connection_;
    };

    // An idle connection, else a new one while fewer than kMaxConnections are open, else the
    // next one handed back (waited for a bounded time: a request never hangs on the pool).
    std::unique_ptr<Connection> take() {
        {
            std::unique_lock lock(poolMutex_);
            if (!poolFreed_.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return !idle_.empty() || open_ < kMaxConnections; }))
                throw StorageUnavailable("every connection to the database is busy");
            if (!idle_.empty()) {
                std::unique_ptr<Connection> connection = std::move(idle_.back());
                idle_.pop_back();
                return connection;
            }
            // While the database is away, a connection is tried no oftener than the backoff.
            if (std::chrono::steady_clock::now() < nextAttempt_)
                throw StorageUnavailable("the database is unavailable");
            ++open_;
        }
        try {
            auto connection = std::make_unique<Connection>(conninfo_);
            std::lock_guard lock(poolMutex_);
            backoff_ = std::chrono::milliseconds(0);
            return connection;
        } catch (const StorageUnavailable&) {
            std::lock_guard lock(poolMutex_);
            --open_;
            backoff_ = std::clamp(backoff_ * 2, std::chrono::milliseconds(100),
                                  std::chrono::milliseconds(4000));
            nextAttempt_ = std::chrono::steady_clock::now() + backoff_;
            poolFreed_.notify_one();
            throw;
        }
    }

    void give(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(poolMutex_);
        if (!connection) return;
        if (connection->broken()) {
            // A broken connection usually means the database restarted: every idle one is as
            // dead, so they go too rather than failing one request each.
            open_ -= 1 + idle_.size();
            idle_.clear();
        } else {
            idle_.push_back(std::move(connection));
        }
        poolFreed_.notify_all();
    }

    // A write transaction, tried again when two servers' transactions met (a deadlock, a
    // serialization failure or a row another added at the same moment).
    template <typename Work>
    std::invoke_result_t<Work&, Connection&> write(Work work) {
        for (int attempt = 1;; ++attempt) {
            Lease lease(*this);
            try {
                return work(lease.connection());
            } catch (const StorageUnavailable&) {
                if (attempt >= kWriteAttempts || !lease.connection().retryable()) throw;
            }
            // Apart a little more each time, and not in step with the transaction it met.
            std::this_thread::sleep_for(std::chrono::microseconds(
                attempt * 1000 + static_cast<int>(randomBytes(1)[0]) * 8));
        }
    }

    void migrate(Connection& db) {
        // Servers started together migrate one after another; the later ones find it done.
        db.exec(sql::kLockMigrations, {kMigrationLock});
        try {
            db.exec(sql::kMigrationsTable);
            const int64_t version = db.exec(sql::kVersion).integer(0, 0);
            const int64_t newest = static_cast<int64_t>(std::size(kMigrations));
            if (version > newest) {
                throw StorageUnavailable("the database has schema version " +
                                         std::to_string(version) + ", newer than this server's " +
                                         std::to_string(newest));
            }
            for (int64_t step = version; step < newest; ++step) {
                Transaction transaction(db);
                db.script(kMigrations[step]);
                db.exec(sql::kRecordVersion, {step + 1});
                transaction.commit();
            }
        } catch (...) {
            if (!db.broken()) db.exec(sql::kUnlockMigrations, {kMigrationLock});
            throw;
        }
        db.exec(sql::kUnlockMigrations, {kMigrationLock});
    }

    int64_t playerFor(Connection& db, const std::string& keyHash, const std::string& publicId,
                      const std::string& name, int64_t now) {
        db.exec(sql::kAddPlayer, {Param::bytes(keyHash), publicId, name, now});
        const Result found = db.exec(sql::kFindPlayer, {Param::bytes(keyHash)});
        if (found.rows() == 0) throw StorageUnavailable("database: the player is missing");
        return found.integer(0, 0);
    }

    // The player's entry on the board becomes this run when it is ahead of the one there. The
    // counts change last, netted (an entry that moves within its band leaves the band's count
    // alone) and in one order for every server, so two verdicts never wait on each other's
    // count rows crosswise.
    void enter(Connection& db, const BoardKey& board, int64_t playerId,
               const BoardPosition& position) {
        db.exec(sql::kLockEntry, {board.name, playerId});
        std::optional<BoardPosition> old;
        {
            const Result entry = db.exec(sql::kEntry, {board.name, playerId});
            if (entry.rows() > 0)
                old = BoardPosition{-entry.integer(0, 0), entry.integer(0, 1), entry.integer(0, 2),
                                    entry.integer(0, 3)};
        }
        if (old && !ahead(position, *old)) return;
        db.exec(sql::kPutEntry, {board.name, playerId, position.runId, -position.score,
                                 position.frames, position.submittedAt});
        // (which count, its score or band, its frames) -> the change
        std::map<std::tuple<int, int64_t, int64_t>, int64_t> changes;
        const auto counted = [&](const BoardPosition& p, int64_t delta) {
            changes[{0, p.score / kBand, 0}] += delta;
            changes[{1, p.score, 0}] += delta;
            changes[{2, p.score, p.frames}] += delta;
        };
        if (old) counted(*old, -1);
        counted(position, 1);
        for (const auto& [which, delta] : changes) {
            if (delta == 0) continue;
            const auto& [table, key, frames] = which;
            if (table == 0) db.exec(sql::kCountBand, {board.name, key, delta});
            if (table == 1) db.exec(sql::kCountScore, {board.name, key, delta});
            if (table == 2) db.exec(sql::kCountFrames, {board.name, key, frames, delta});
        }
    }

    int64_t rank(Connection& db, const BoardKey& board, const BoardPosition& position) {
        const Result row =
            db.exec(sql::kRank, {board.name, position.score / kBand, position.score,
                                 position.frames, position.submittedAt, position.runId});
        return row.rows() > 0 ? row.integer(0, 0) : 1;
    }

    // Each server's share of the database's connections (PostgreSQL allows 100 by default).
    static constexpr size_t kMaxConnections = 24;
    static constexpr int kWriteAttempts = 10;

    std::string conninfo_;
    std::mutex poolMutex_;
    std::condition_variable poolFreed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t open_ = 0;  // idle and leased
    std::chrono::milliseconds backoff_{0};
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::mutex secretMutex_;
    std::string secret_;
};

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& uri) {
    return std::make_unique<PostgresStorage>(uri);
}

}  // namespace zt::server
