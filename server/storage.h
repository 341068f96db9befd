#pragma once
// What the board keeps, behind one small interface: players, runs and their verification queue,
// the boards and the daily attempts. A backend holds all of its SQL in one file
// (sqlite_storage.cpp) and applies its numbered migrations when it opens.
//
// Times are milliseconds since the epoch, from the server's clock. Byte strings (digests, key
// hashes, the secret) are raw bytes in std::string. Every call is safe from any thread. A backend
// that cannot reach its database throws StorageUnavailable, which the API answers with 503.
//
// Verification work is claimed with a lease: claimRun hands one pending run to a worker until the
// lease ends, and finishRun stores the verdict, updates the boards and releases the claim in one
// transaction, only while the claim is still the worker's. So a run is verified exactly once, and
// one whose worker died is claimed again once its lease has ended.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt::server {

class StorageUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class RunStatus { Pending, Verified, Refused };

// A board: "open", or "daily:YYYY-MM-DD" for one day's.
struct BoardKey {
    std::string name;
    static BoardKey open() { return {"open"}; }
    static BoardKey daily(const std::string& day) { return {"daily:" + day}; }
};

// An accepted upload, before verification. The text has been parsed already; its seed and
// frames are what the file says, kept for display while it waits.
struct NewRun {
    std::string digest;   // what makes it the run it is (runDigest): the same run twice is one
    std::string keyHash;  // SHA-256 of the player key
    std::string publicId;
    std::optional<std::string> name;  // a valid display name, given with this upload
    std::string zrp;
    uint32_t seed = 0;
    uint64_t frames = 0;
    std::string day;  // a daily run's day (its token's); empty for the open board
    // A daily run's token: the attempt it started. The run is ranked when this is the player's
    // attempt of that day and no run has taken it yet.
    int64_t tokenIssuedAt = 0;
    int64_t submittedAt = 0;
};

struct SubmitResult {
    enum class Kind { Accepted, Duplicate, QueueFull } kind = Kind::Accepted;
    int64_t id = 0;  // the new run, or the one already there
};

struct PendingRun {
    int64_t id = 0;
    std::string zrp;
};

// What verification found: the server's own figures, never the client's.
struct Verdict {
    bool verified = false;
    int64_t score = 0;  // as the HUD shows it
    uint64_t frames = 0;
    bool destroyed = false;
    uint64_t destroyedFrame = 0;  // the frame the ship was destroyed on, 0 when it survived
    std::string reason;           // why it was refused
    uint64_t checkFrame = 0;      // the first check frame that differs, 0 for none
};

struct RunView {
    int64_t id = 0;
    RunStatus status = RunStatus::Pending;
    std::string day;  // empty: the open board
    bool ranked = false;
    int64_t score = 0;
    uint64_t frames = 0;
    bool destroyed = false;
    uint64_t destroyedFrame = 0;
    std::string name;
    std::string playerId;
    uint32_t seed = 0;
    std::string reason;
    uint64_t checkFrame = 0;
    int64_t submittedAt = 0;
};

// Where an entry stands: the board's order is score descending, then frames, then submission,
// then id, so positions are unique.
struct BoardPosition {
    int64_t score = 0;
    int64_t frames = 0;
    int64_t submittedAt = 0;
    int64_t runId = 0;
};

// Whether a stands before b in the board's order: what every backend keeps a player's best by.
inline bool ahead(const BoardPosition& a, const BoardPosition& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.frames != b.frames) return a.frames < b.frames;
    if (a.submittedAt != b.submittedAt) return a.submittedAt < b.submittedAt;
    return a.runId < b.runId;
}

struct BoardRow {
    int64_t rank = 0;
    BoardPosition position;
    std::string name;
    std::string playerId;
};

// A player's entry on one board, with its rank there.
struct PlayerBest {
    std::string board;  // a BoardKey name
    BoardRow row;
};

struct PlayerView {
    std::string publicId;
    std::string name;
    std::vector<PlayerBest> bests;  // the open board first, then the days, latest first
};

class Storage {
  public:
    virtual ~Storage() = default;

    // The server's secret for daily seeds and tokens: made once, on first use, and kept.
    virtual std::string secret() = 0;

    // Called once at start: a backend that only one server uses gives back the claims a killed
    // process left, so its runs are verified at once; a shared one leaves them to their leases.
    virtual void recoverClaims() = 0;

    // Stores a run as pending (and the player, and the name when given), unless the same file is
    // there already or maxPending runs wait.
    virtual SubmitResult submitRun(const NewRun& run, int64_t maxPending) = 0;

    // The oldest pending run not claimed by a live lease, claimed by worker until now + leaseMs.
    virtual std::optional<PendingRun> claimRun(const std::string& worker, int64_t now,
                                               int64_t leaseMs) = 0;
    // Stores the verdict and ranks a verified run; false (and nothing changed) when the claim is
    // no longer the worker's.
    virtual bool finishRun(int64_t id, const std::string& worker, const Verdict& verdict,
                           int64_t now) = 0;
    virtual int64_t pendingCount() = 0;

    virtual std::optional<RunView> run(int64_t id) = 0;
    virtual std::optional<std::string> runFile(int64_t id) = 0;

    // Records that the player started the day's challenge at issuedAt (making the player, named
    // defaultName, when new). True when this is the player's first start of that day: the ranked
    // attempt, which a run must then carry the token of.
    virtual bool startDaily(const std::string& keyHash, const std::string& publicId,
                            const std::string& defaultName, const std::string& day,
                            int64_t issuedAt) = 0;

    // Up to limit rows after the position (from the top without one), ranks included.
    virtual std::vector<BoardRow> boardPage(const BoardKey& board,
                                            const std::optional<BoardPosition>& after,
                                            int limit) = 0;
    // 1 + the entries ahead of the position.
    virtual int64_t rankOf(const BoardKey& board, const BoardPosition& position) = 0;

    virtual std::optional<PlayerView> player(const std::string& publicId) = 0;
};

// Opens (making it when missing) the SQLite database at path, in WAL mode, migrated to the
// newest schema; its secret is kept beside it (path + ".secret", mode 0600). Throws
// StorageUnavailable with a one-line message when it cannot.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path);

// Whether a --database names a PostgreSQL database (a postgresql:// or postgres:// URI) rather
// than a SQLite file.
bool isPostgresDatabase(std::string_view database);

// Connects to the PostgreSQL database the URI names (libpq's own form, so a password may come
// from ~/.pgpass or PGPASSWORD instead of the URI) and migrates it to the newest schema under
// an advisory lock, so servers started together migrate once. Its secret is a row of the
// database, shared by every server on it. Throws StorageUnavailable with a one-line message.
std::unique_ptr<Storage> openPostgresStorage(const std::string& uri);

// The database as a message may name it: a URI's password left out.
std::string databaseForMessages(const std::string& database);

}  // namespace zt::server
