// The SQLite backend: every statement of it is in this file. One connection writes (SQLite has
// one writer at a time, so the others would only wait on its lock); reads take a connection of
// their own from a small pool, which WAL mode lets read beside the writer.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "server/crypto.h"
#include "server/storage.h"

namespace zt::server {

namespace {

// The schema, one step per entry; a database records the steps it has taken and takes the rest
// in order when it is opened. A step once landed is never edited: a change is a new step.
//
// board_entries holds each player's best run on each board; rank_score is the score negated, so
// the board's order (score descending, then frames, submission and id ascending) is one
// ascending row value that an index answers pages of, without OFFSET. The three count tables
// keep how many entries of a board hold each score band (1000 points), each score and each score
// with each frame count, so a rank is a sum of a few hundred counts and a count of exact ties,
// never a walk over the entries ahead.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE players (
    id INTEGER PRIMARY KEY,
    key_hash BLOB NOT NULL UNIQUE,
    public_id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    digest BLOB NOT NULL UNIQUE,
    player_id INTEGER NOT NULL REFERENCES players(id),
    zrp TEXT NOT NULL,
    seed INTEGER NOT NULL,
    frames INTEGER NOT NULL,
    day TEXT,
    ranked INTEGER NOT NULL DEFAULT 0,
    submitted_at INTEGER NOT NULL,
    status INTEGER NOT NULL DEFAULT 0,
    claimed_by TEXT,
    claimed_until INTEGER,
    score INTEGER,
    destroyed INTEGER,
    reason TEXT,
    check_frame INTEGER,
    verified_at INTEGER
);
CREATE INDEX runs_pending ON runs(id) WHERE status = 0;
CREATE TABLE daily_attempts (
    player_id INTEGER NOT NULL REFERENCES players(id),
    day TEXT NOT NULL,
    issued_at INTEGER NOT NULL,
    run_id INTEGER REFERENCES runs(id),
    PRIMARY KEY (player_id, day)
);
CREATE TABLE board_entries (
    board TEXT NOT NULL,
    player_id INTEGER NOT NULL REFERENCES players(id),
    run_id INTEGER NOT NULL REFERENCES runs(id),
    rank_score INTEGER NOT NULL,
    frames INTEGER NOT NULL,
    submitted_at INTEGER NOT NULL,
    PRIMARY KEY (board, player_id)
);
CREATE INDEX board_order ON board_entries(board, rank_score, frames, submitted_at, run_id);
CREATE INDEX board_player ON board_entries(player_id);
CREATE TABLE board_band_counts (
    board TEXT NOT NULL, band INTEGER NOT NULL, n INTEGER NOT NULL,
    PRIMARY KEY (board, band)
);
CREATE TABLE board_score_counts (
    board TEXT NOT NULL, score INTEGER NOT NULL, n INTEGER NOT NULL,
    PRIMARY KEY (board, score)
);
CREATE TABLE board_frame_counts (
    board TEXT NOT NULL, score INTEGER NOT NULL, frames INTEGER NOT NULL, n INTEGER NOT NULL,
    PRIMARY KEY (board, score, frames)
);
)sql",
    // The frame the ship was destroyed on, which verification finds besides that it was.
    R"sql(
ALTER TABLE runs ADD COLUMN destroyed_frame INTEGER;
)sql",
};

// kRank repeats this width as the literal 1000 and the stored band counts were made with it, so it
// cannot change alone. A score of 4250 falls in band 4.
constexpr int64_t kBand = 1000;

// Statements, named once.
namespace sql {
// An empty table has no maximum; COALESCE turns that NULL into 0, so migrate() starts at the first
// step.
const char kVersion[] = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
const char kRecordVersion[] = "INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)";
const char kBegin[] = "BEGIN IMMEDIATE";
const char kCommit[] = "COMMIT";
const char kRollback[] = "ROLLBACK";
const char kRecoverClaims[] =
    "UPDATE runs SET claimed_by = NULL, claimed_until = NULL WHERE status = 0";
const char kFindDigest[] = "SELECT id FROM runs WHERE digest = ?1";
const char kPendingCount[] = "SELECT COUNT(*) FROM runs WHERE status = 0";
const char kFindPlayer[] = "SELECT id FROM players WHERE key_hash = ?1";
const char kAddPlayer[] =
    "INSERT INTO players (key_hash, public_id, name, created_at) VALUES (?1, ?2, ?3, ?4)";
const char kRenamePlayer[] = "UPDATE players SET name = ?2 WHERE id = ?1";
const char kAttempt[] =
    "SELECT issued_at, run_id FROM daily_attempts WHERE player_id = ?1 AND day = ?2";
const char kTakeAttempt[] =
    "UPDATE daily_attempts SET run_id = ?3 WHERE player_id = ?1 AND day = ?2";
// A second start on the same day keeps the first issue time and changes no row, which startDaily
// reads from the change count.
const char kAddAttempt[] =
    "INSERT INTO daily_attempts (player_id, day, issued_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (player_id, day) DO NOTHING";
const char kAddRun[] =
    "INSERT INTO runs (digest, player_id, zrp, seed, frames, day, ranked, submitted_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7)";
const char kRankRun[] = "UPDATE runs SET ranked = 1 WHERE id = ?1";
// Picks the lowest id among pending runs that are unclaimed or whose lease has passed, and marks
// it in the same statement, so choosing and claiming cannot be split. A lease ending at 5000 still
// holds at 5000 and is free from 5001.
const char kClaim[] =
    "UPDATE runs SET claimed_by = ?1, claimed_until = ?3 WHERE id = ("
    "SELECT id FROM runs WHERE status = 0 AND (claimed_until IS NULL OR claimed_until < ?2) "
    "ORDER BY id LIMIT 1) RETURNING id, zrp";
const char kClaimHolder[] =
    "SELECT claimed_by, status, player_id, day, ranked, submitted_at "
    "FROM runs WHERE id = ?1";
const char kFinish[] =
    "UPDATE runs SET status = ?2, score = ?3, frames = ?4, destroyed = ?5, reason = ?6, "
    "check_frame = ?7, verified_at = ?8, destroyed_frame = ?9, claimed_by = NULL, "
    "claimed_until = NULL WHERE id = ?1";
const char kEntry[] =
    "SELECT rank_score, frames, submitted_at, run_id FROM board_entries "
    "WHERE board = ?1 AND player_id = ?2";
const char kPutEntry[] =
    "INSERT INTO board_entries (board, player_id, run_id, rank_score, frames, submitted_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (board, player_id) DO UPDATE SET "
    "run_id = excluded.run_id, rank_score = excluded.rank_score, frames = excluded.frames, "
    "submitted_at = excluded.submitted_at";
// The delta is signed: 1 adds an entry to the count and -1 takes one off. A count that falls to
// zero stays as a row and adds nothing to the sums.
const char kCountBand[] =
    "INSERT INTO board_band_counts (board, band, n) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (board, band) DO UPDATE SET n = n + excluded.n";
const char kCountScore[] =
    "INSERT INTO board_score_counts (board, score, n) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (board, score) DO UPDATE SET n = n + excluded.n";
const char kCountFrames[] =
    "INSERT INTO board_frame_counts (board, score, frames, n) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (board, score, frames) DO UPDATE SET n = n + excluded.n";
// Adds up separate groups ahead of the position, plus one for itself. For score 4250 with 900
// frames, ?2 is 4: entries in bands 5 and up, then scores 4251 to 4999, then score 4250 with under
// 900 frames, then exact ties with an earlier submission or, at the same time, a lower run id. The
// bounds must not overlap, or an entry would count twice.
const char kRank[] =
    "SELECT 1"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_band_counts WHERE board = ?1 AND band > ?2)"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_score_counts"
    "    WHERE board = ?1 AND score > ?3 AND score < (?2 + 1) * 1000)"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_frame_counts"
    "    WHERE board = ?1 AND score = ?3 AND frames < ?4)"
    " + (SELECT COUNT(*) FROM board_entries WHERE board = ?1 AND rank_score = -?3"
    "    AND frames = ?4 AND (submitted_at, run_id) < (?5, ?6))";
const char kPageTop[] =
    "SELECT e.rank_score, e.frames, e.submitted_at, e.run_id, p.name, p.public_id "
    "FROM board_entries e JOIN players p ON p.id = e.player_id WHERE e.board = ?1 "
    "ORDER BY e.rank_score, e.frames, e.submitted_at, e.run_id LIMIT ?2";
// The strict comparison starts just past the cursor, so the last row of the previous page is not
// sent again. The cursor is a place in the order rather than a row, so it still works when that
// entry has since changed.
const char kPageAfter[] =
    "SELECT e.rank_score, e.frames, e.submitted_at, e.run_id, p.name, p.public_id "
    "FROM board_entries e JOIN players p ON p.id = e.player_id WHERE e.board = ?1 "
    "AND (e.rank_score, e.frames, e.submitted_at, e.run_id) > (?3, ?4, ?5, ?6) "
    "ORDER BY e.rank_score, e.frames, e.submitted_at, e.run_id LIMIT ?2";
const char kRun[] =
    "SELECT r.id, r.status, r.day, r.ranked, r.score, r.frames, r.destroyed, p.name, p.public_id, "
    "r.seed, r.reason, r.check_frame, r.submitted_at, r.destroyed_frame FROM runs r JOIN "
    "players p ON p.id = "
    "r.player_id WHERE r.id = ?1";
const char kRunFile[] = "SELECT zrp FROM runs WHERE id = ?1";
const char kPlayer[] = "SELECT id, public_id, name FROM players WHERE public_id = ?1";
// The comparison gives 1 for a board named open and 0 for others, so descending order puts it
// first. It counts toward the limit, which leaves 30 for the rest.
const char kPlayerEntries[] =
    "SELECT e.board, e.rank_score, e.frames, e.submitted_at, e.run_id FROM board_entries e "
    "WHERE e.player_id = ?1 ORDER BY e.board = 'open' DESC, e.board DESC LIMIT 31";
}  // namespace sql

class Statement;

// Owns one SQLite handle and the statements prepared on it, kept for reuse until it closes.
// NOMUTEX turns off SQLite's own locking of the handle, so one thread at a time may use it: the
// writer is shared under writerMutex_, and a read connection belongs to one Reader at a time.
class Connection {
  public:
    Connection(const std::string& path, bool create) {
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // SQLite usually gives back a handle even when opening fails. The message lives in it,
            // so it is copied before the close.
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageUnavailable("cannot open the database " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_extended_result_codes(db_, 1);
        exec("PRAGMA foreign_keys = ON");
        // Durable against a killed server with one sync per checkpoint rather than per commit.
        exec("PRAGMA synchronous = NORMAL");
    }
    ~Connection() {
        for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Takes text with several statements, such as a migration step, where preparing would take
    // only the first. SQLite allocates the message, so it is copied and freed before the throw.
    void exec(const char* text) {
        char* message = nullptr;
        if (sqlite3_exec(db_, text, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string what = message != nullptr ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StorageUnavailable("database: " + what);
        }
    }

    // The map compares the pointer, not the characters, so text must outlive the connection and be
    // the same constant on each call, as the names in sql are. A temporary string could reuse a
    // freed address and get another text's statement.
    sqlite3_stmt* prepared(const char* text) {
        auto found = statements_.find(text);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
            SQLITE_OK)
            fail();
        statements_.emplace(text, statement);
        return statement;
    }

    [[noreturn]] void fail() {
        throw StorageUnavailable(std::string("database: ") + sqlite3_errmsg(db_));
    }
    sqlite3* handle() { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// One use of a prepared statement: bound by position, stepped, reset when it goes.
class Statement {
  public:
    // Borrows the connection's one statement for this text, so two live Statements with the same
    // text on one connection would disturb each other's bindings and rows. Let one go before
    // making the next.
    Statement(Connection& connection, const char* text)
        : connection_(connection), statement_(connection.prepared(text)) {}
    ~Statement() {
        // The reset ends whatever read the statement still holds open. Its result is ignored
        // because it repeats the error of the last step, which step() has already thrown. A reset
        // keeps the bindings, so they are cleared separately.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, int64_t value) {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Statement& bindText(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before the
        // statement is stepped.
        check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindBlob(int index, const std::string& value) {
        check(sqlite3_bind_blob(statement_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindNull(int index) {
        check(sqlite3_bind_null(statement_, index));
        return *this;
    }

    // True while there is a row.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        connection_.fail();
    }
    void run() {
        while (step()) {
        }
    }

    // NULL reads as 0, which run() relies on for columns that a pending run has not filled; isNull
    // tells the two apart.
    int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    bool isNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string text(int column) {
        // Fetched before the length, since this call may convert the value and
        // sqlite3_column_bytes then counts the converted form. NULL becomes an empty string.
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(bytes),
                                 static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
    }

  private:
    void check(int result) {
        if (result != SQLITE_OK) connection_.fail();
    }
    Connection& connection_;
    sqlite3_stmt* statement_;
};

// A write transaction on the writer connection: committed by commit(), else rolled back.
class Transaction {
  public:
    explicit Transaction(Connection& connection) : connection_(connection) {
        // IMMEDIATE takes the write lock at the start, so what is read inside the transaction
        // still holds when the writes follow. After a plain BEGIN, the later move from reading to
        // writing could fail as busy.
        Statement(connection_, sql::kBegin).run();
    }
    ~Transaction() {
        if (!done_) {
            // Prepared directly because making a Statement can throw, and an exception leaving a
            // destructor ends the program. A failed rollback is ignored for the same reason.
            sqlite3_stmt* rollback = nullptr;
            if (sqlite3_prepare_v2(connection_.handle(), sql::kRollback, -1, &rollback, nullptr) ==
                SQLITE_OK)
                sqlite3_step(rollback);
            sqlite3_finalize(rollback);
        }
    }
    void commit() {
        Statement(connection_, sql::kCommit).run();
        // Reached only when COMMIT succeeds, so a commit that throws is still followed by a
        // rollback.
        done_ = true;
    }

  private:
    Connection& connection_;
    bool done_ = false;
};

// Carries out the Storage calls on one writer and a pool of readers. Database writes hold
// writerMutex_ for the whole call, and those that take several statements also use a Transaction.
// It is declared after the lock, so it commits or rolls back before another thread can use the
// writer. Reads go through a Reader and do not take that mutex.
class SqliteStorage final : public Storage {
  public:
    explicit SqliteStorage(const std::string& path) : path_(path), writer_(path, true) {
        // Set before migrate() begins its transaction, since SQLite cannot switch to WAL inside
        // one. The mode is stored in the database file, so connections opened later find it.
        writer_.exec("PRAGMA journal_mode = WAL");
        migrate();
    }

    // Keeps the decoded bytes after the first success, so later calls touch no file. A missing
    // file is made from 32 random bytes written as 64 hexadecimal digits, then read back like an
    // existing one, so both cases pass the same check.
    std::string secret() override {
        std::lock_guard lock(secretMutex_);
        if (!secret_.empty()) return secret_;
        const std::string file = path_ + ".secret";
        std::string text;
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            // Made once, readable by the server's user alone.
            const std::string made = hexOf(randomBytes(32));
            // O_EXCL refuses to replace a file that appeared since the first open. In that case
            // the digits made here are dropped and the existing file is read below.
            fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                const bool written =
                    ::write(fd, made.data(), made.size()) == static_cast<ssize_t>(made.size()) &&
                    ::fsync(fd) == 0;
                ::close(fd);
                if (!written) throw StorageUnavailable("cannot write the secret " + file);
            } else if (errno != EEXIST) {
                throw StorageUnavailable("cannot make the secret " + file + ": " +
                                         std::strerror(errno));
            }
            fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0)
            throw StorageUnavailable("cannot read the secret " + file + ": " +
                                     std::strerror(errno));
        char buffer[128];
        // The buffer is larger than the 64 digits so that a longer file shows: one with a line
        // break at the end reads as 65 bytes and is refused, not cut short.
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        std::string bytes;
        if (count != 64 || !bytesOfHex(std::string_view(buffer, 64), bytes))
            throw StorageUnavailable("the secret " + file + " is not 64 hexadecimal digits");
        secret_ = bytes;
        return secret_;
    }

    void recoverClaims() override {
        std::lock_guard lock(writerMutex_);
        Statement(writer_, sql::kRecoverClaims).run();
    }

    // Stores a run as pending or reports the one already stored. The duplicate check comes before
    // the queue limit, so sending a run again returns its id even when the queue is full. Both
    // early returns leave the transaction uncommitted, and it rolls back.
    SubmitResult submitRun(const NewRun& run, int64_t maxPending) override {
        std::lock_guard lock(writerMutex_);
        Transaction transaction(writer_);
        {
            Statement found(writer_, sql::kFindDigest);
            found.bindBlob(1, run.digest);
            if (found.step()) return {SubmitResult::Kind::Duplicate, found.integer(0)};
        }
        {
            Statement count(writer_, sql::kPendingCount);
            // Claimed runs still have status 0 and count here. With a limit of 100, a run is
            // accepted while 99 are pending and refused at 100.
            if (count.step() && count.integer(0) >= maxPending)
                return {SubmitResult::Kind::QueueFull, 0};
        }
        // The made-up name serves only a player not seen before. A known player keeps the stored
        // name unless the run brings one, which the rename then applies.
        const int64_t playerId =
            playerFor(run.keyHash, run.publicId,
                      run.name.value_or("player " + run.publicId.substr(0, 4)), run.submittedAt);
        if (run.name) {
            Statement(writer_, sql::kRenamePlayer).bind(1, playerId).bindText(2, *run.name).run();
        }
        Statement add(writer_, sql::kAddRun);
        add.bindBlob(1, run.digest).bind(2, playerId).bindText(3, run.zrp).bind(4, run.seed);
        add.bind(5, static_cast<int64_t>(run.frames)).bind(7, run.submittedAt);
        if (run.day.empty())
            add.bindNull(6);
        else
            add.bindText(6, run.day);
        add.run();
        // Read before anything else is inserted on this connection, since the next insert would
        // replace it.
        const int64_t id = sqlite3_last_insert_rowid(writer_.handle());
        if (!run.day.empty()) {
            // The day's attempt ranks the first run that carries its token, and only that one.
            Statement attempt(writer_, sql::kAttempt);
            attempt.bind(1, playerId).bindText(2, run.day);
            // The token's time must match the stored one and the attempt must be unused. Otherwise
            // the run is still accepted, but it stays unranked and finishRun puts it on no daily
            // board.
            if (attempt.step() && attempt.integer(0) == run.tokenIssuedAt && attempt.isNull(1)) {
                Statement(writer_, sql::kTakeAttempt)
                    .bind(1, playerId)
                    .bindText(2, run.day)
                    .bind(3, id)
                    .run();
                Statement(writer_, sql::kRankRun).bind(1, id).run();
            }
        }
        transaction.commit();
        return {SubmitResult::Kind::Accepted, id};
    }

    // One statement does the work, so no Transaction is needed. With now at 1000 and a lease of
    // 500, the claim holds through 1500; after that another worker may take the run.
    std::optional<PendingRun> claimRun(const std::string& worker, int64_t now,
                                       int64_t leaseMs) override {
        std::lock_guard lock(writerMutex_);
        Statement claim(writer_, sql::kClaim);
        claim.bindText(1, worker).bind(2, now).bind(3, now + leaseMs);
        if (!claim.step()) return std::nullopt;
        // Both columns are copied out before the next step makes them invalid. Running the
        // statement to its end lets a late failure throw, where the reset in ~Statement would drop
        // it.
        PendingRun pending{claim.integer(0), claim.text(1)};
        claim.run();
        return pending;
    }

    bool finishRun(int64_t id, const std::string& worker, const Verdict& verdict,
                   int64_t now) override {
        std::lock_guard lock(writerMutex_);
        Transaction transaction(writer_);
        int64_t playerId = 0;
        std::string day;
        bool ranked = false;
        int64_t submittedAt = 0;
        {
            Statement holder(writer_, sql::kClaimHolder);
            holder.bind(1, id);
            // An unknown id, a claim that names another worker and a run already judged all give
            // false with nothing written. The lease time is not consulted, so a late verdict is
            // accepted while the claim still names this worker.
            if (!holder.step() || holder.text(0) != worker || holder.integer(1) != 0) return false;
            playerId = holder.integer(2);
            day = holder.text(3);
            ranked = holder.integer(4) != 0;
            submittedAt = holder.integer(5);
        }
        Statement finish(writer_, sql::kFinish);
        finish.bind(1, id).bind(2, verdict.verified ? 1 : 2).bind(3, verdict.score);
        finish.bind(4, static_cast<int64_t>(verdict.frames)).bind(5, verdict.destroyed ? 1 : 0);
        finish.bindText(6, verdict.reason).bind(7, static_cast<int64_t>(verdict.checkFrame));
        finish.bind(8, now).bind(9, static_cast<int64_t>(verdict.destroyedFrame));
        finish.run();
        if (verdict.verified) {
            // Uses the stored submission time, not now, so a tie goes to the earlier submission
            // however long verification took.
            const BoardPosition position{verdict.score, static_cast<int64_t>(verdict.frames),
                                         submittedAt, id};
            enter(BoardKey::open(), playerId, position);
            if (ranked && !day.empty()) enter(BoardKey::daily(day), playerId, position);
        }
        transaction.commit();
        return true;
    }

    int64_t pendingCount() override {
        Reader reader(*this);
        Statement count(reader.connection(), sql::kPendingCount);
        return count.step() ? count.integer(0) : 0;
    }

    // Until the verdict, score, destroyed, reason and the check and destruction frames are NULL
    // and read as 0, false or empty, so the status has to be looked at first. The frames column
    // holds the submitted count until the verdict's replaces it.
    std::optional<RunView> run(int64_t id) override {
        Reader reader(*this);
        Statement row(reader.connection(), sql::kRun);
        row.bind(1, id);
        if (!row.step()) return std::nullopt;
        RunView view;
        view.id = row.integer(0);
        const int64_t status = row.integer(1);
        view.status = status == 0   ? RunStatus::Pending
                      : status == 1 ? RunStatus::Verified
                                    : RunStatus::Refused;
        view.day = row.text(2);
        view.ranked = row.integer(3) != 0;
        view.score = row.integer(4);
        view.frames = static_cast<uint64_t>(row.integer(5));
        view.destroyed = row.integer(6) != 0;
        view.name = row.text(7);
        view.playerId = row.text(8);
        view.seed = static_cast<uint32_t>(row.integer(9));
        view.reason = row.text(10);
        view.checkFrame = static_cast<uint64_t>(row.integer(11));
        view.submittedAt = row.integer(12);
        view.destroyedFrame = static_cast<uint64_t>(row.integer(13));
        return view;
    }

    std::optional<std::string> runFile(int64_t id) override {
        Reader reader(*this);
        Statement row(reader.connection(), sql::kRunFile);
        row.bind(1, id);
        if (!row.step()) return std::nullopt;
        return row.text(0);
    }

    // Records when the player's attempt for the day was issued, adding the player if needed.
    // submitRun ranks only a run whose token has that time, so a repeated start returns false and
    // leaves the first token the valid one.
    bool startDaily(const std::string& keyHash, const std::string& publicId,
                    const std::string& defaultName, const std::string& day,
                    int64_t issuedAt) override {
        std::lock_guard lock(writerMutex_);
        Transaction transaction(writer_);
        const int64_t playerId = playerFor(keyHash, publicId, defaultName, issuedAt);
        Statement(writer_, sql::kAddAttempt)
            .bind(1, playerId)
            .bindText(2, day)
            .bind(3, issuedAt)
            .run();
        // First when this start made the day's attempt: two starts in one millisecond share
        // their time, so the time alone cannot tell.
        const bool first = sqlite3_changes(writer_.handle()) == 1;
        transaction.commit();
        return first;
    }

    std::vector<BoardRow> boardPage(const BoardKey& board,
                                    const std::optional<BoardPosition>& after, int limit) override {
        Reader reader(*this);
        Statement page(reader.connection(), after ? sql::kPageAfter : sql::kPageTop);
        page.bindText(1, board.name).bind(2, limit);
        if (after) {
            // Scores are stored negated, so the cursor's is negated too: after 4250, ?3 is -4250,
            // and a score of 4100, stored as -4100, sorts behind it.
            page.bind(3, -after->score).bind(4, after->frames).bind(5, after->submittedAt);
            page.bind(6, after->runId);
        }
        std::vector<BoardRow> rows;
        while (page.step()) {
            BoardRow row;
            row.position = {-page.integer(0), page.integer(1), page.integer(2), page.integer(3)};
            row.name = page.text(4);
            row.playerId = page.text(5);
            rows.push_back(std::move(row));
        }
        if (!rows.empty()) {
            // One rank query serves the whole page. Run ids break the last ties, so no two entries
            // share a place and the rows follow on: if the first is 51st, the third is 51 + 2 =
            // 53rd.
            const int64_t first = rank(reader.connection(), board, rows.front().position);
            for (size_t i = 0; i < rows.size(); ++i) rows[i].rank = first + static_cast<int64_t>(i);
        }
        return rows;
    }

    // The position need not be on the board: the result is one more than the number of entries
    // ahead of it, so it also tells where a run would stand.
    int64_t rankOf(const BoardKey& board, const BoardPosition& position) override {
        Reader reader(*this);
        return rank(reader.connection(), board, position);
    }

    std::optional<PlayerView> player(const std::string& publicId) override {
        Reader reader(*this);
        Statement found(reader.connection(), sql::kPlayer);
        found.bindText(1, publicId);
        if (!found.step()) return std::nullopt;
        PlayerView view;
        const int64_t playerId = found.integer(0);
        view.publicId = found.text(1);
        view.name = found.text(2);
        Statement entries(reader.connection(), sql::kPlayerEntries);
        entries.bind(1, playerId);
        while (entries.step()) {
            PlayerBest best;
            best.board = entries.text(0);
            best.row.position = {-entries.integer(1), entries.integer(2), entries.integer(3),
                                 entries.integer(4)};
            best.row.name = view.name;
            best.row.playerId = view.publicId;
            view.bests.push_back(std::move(best));
        }
        for (PlayerBest& best : view.bests)
            best.row.rank = rank(reader.connection(), BoardKey{best.board}, best.row.position);
        return view;
    }

  private:
    // A read connection from the pool for one call, handed back when it goes.
    class Reader {
      public:
        // Takes an idle connection, or opens one when none is left, so the pool grows with the
        // number of reads under way at once. Callers declare the Reader before their Statements;
        // these are then destroyed first, and the connection goes back with no statement in use.
        explicit Reader(SqliteStorage& storage) : storage_(storage) {
            std::lock_guard lock(storage_.readersMutex_);
            if (!storage_.readers_.empty()) {
                connection_ = std::move(storage_.readers_.back());
                storage_.readers_.pop_back();
            }
            if (!connection_) connection_ = std::make_unique<Connection>(storage_.path_, false);
        }
        ~Reader() {
            std::lock_guard lock(storage_.readersMutex_);
            storage_.readers_.push_back(std::move(connection_));
        }
        Connection& connection() { return *connection_; }

      private:
        SqliteStorage& storage_;
        std::unique_ptr<Connection> connection_;
    };

    // Brings the schema up to date in one transaction. SQLite rolls back table changes too, so a
    // failing step leaves the database at its old version. The version is read under the write
    // lock, so a second server starting meanwhile waits and then sees the steps already taken.
    void migrate() {
        writer_.exec(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
            "applied_at INTEGER NOT NULL)");
        Transaction transaction(writer_);
        int64_t version = 0;
        {
            Statement current(writer_, sql::kVersion);
            if (current.step()) version = current.integer(0);
        }
        const int64_t newest = static_cast<int64_t>(std::size(kMigrations));
        if (version > newest) {
            throw StorageUnavailable("the database " + path_ + " has schema version " +
                                     std::to_string(version) + ", newer than this server's " +
                                     std::to_string(newest));
        }
        // The version is the number of steps taken, and so the index of the next one. At version 1
        // with two steps, index 1 runs and is recorded as version 2.
        for (int64_t step = version; step < newest; ++step) {
            writer_.exec(kMigrations[step]);
            Statement(writer_, sql::kRecordVersion).bind(1, step + 1).bind(2, 0).run();
        }
        transaction.commit();
    }

    // The key hash alone identifies a player; the other arguments are used only for a new row.
    // Callers hold writerMutex_ and an open Transaction, so the same key cannot be added between
    // the lookup and the insert.
    int64_t playerFor(const std::string& keyHash, const std::string& publicId,
                      const std::string& name, int64_t now) {
        {
            Statement found(writer_, sql::kFindPlayer);
            found.bindBlob(1, keyHash);
            if (found.step()) return found.integer(0);
        }
        Statement(writer_, sql::kAddPlayer)
            .bindBlob(1, keyHash)
            .bindText(2, publicId)
            .bindText(3, name)
            .bind(4, now)
            .run();
        return sqlite3_last_insert_rowid(writer_.handle());
    }

    // rank() adds up all three tables, so they must change together and along with the entry
    // itself. The caller's transaction makes that one change.
    void count(const BoardKey& board, const BoardPosition& position, int64_t delta) {
        Statement(writer_, sql::kCountBand)
            .bindText(1, board.name)
            .bind(2, position.score / kBand)
            .bind(3, delta)
            .run();
        Statement(writer_, sql::kCountScore)
            .bindText(1, board.name)
            .bind(2, position.score)
            .bind(3, delta)
            .run();
        Statement(writer_, sql::kCountFrames)
            .bindText(1, board.name)
            .bind(2, position.score)
            .bind(3, position.frames)
            .bind(4, delta)
            .run();
    }

    // The player's entry on the board becomes this run when it is ahead of the one there.
    void enter(const BoardKey& board, int64_t playerId, const BoardPosition& position) {
        std::optional<BoardPosition> old;
        {
            Statement entry(writer_, sql::kEntry);
            entry.bindText(1, board.name).bind(2, playerId);
            if (entry.step())
                old = BoardPosition{-entry.integer(0), entry.integer(1), entry.integer(2),
                                    entry.integer(3)};
        }
        if (old && !ahead(position, *old)) return;
        // The old position's own score and frames say which counts to lower. Going from 4250 to
        // 5100 takes one from band 4 and adds one to band 5; a player new to the board only adds.
        if (old) count(board, *old, -1);
        Statement put(writer_, sql::kPutEntry);
        put.bindText(1, board.name)
            .bind(2, playerId)
            .bind(3, position.runId)
            .bind(4, -position.score);
        put.bind(5, position.frames).bind(6, position.submittedAt);
        put.run();
        count(board, position, 1);
    }

    int64_t rank(Connection& connection, const BoardKey& board, const BoardPosition& position) {
        Statement rank(connection, sql::kRank);
        rank.bindText(1, board.name).bind(2, position.score / kBand).bind(3, position.score);
        rank.bind(4, position.frames).bind(5, position.submittedAt).bind(6, position.runId);
        // The outer SELECT has no FROM, so it gives a row even for an empty board, where the rank
        // is 1.
        return rank.step() ? rank.integer(0) : 1;
    }

    std::string path_;
    // Also covers reading sqlite3_last_insert_rowid and sqlite3_changes, which belong to the
    // connection and could otherwise report another call's write.
    std::mutex writerMutex_;
    Connection writer_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Connection>> readers_;
    std::mutex secretMutex_;
    std::string secret_;
};

}  // namespace

// A database that cannot be opened or has a newer schema throws StorageUnavailable; the result is
// not null.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

}  // namespace zt::server
