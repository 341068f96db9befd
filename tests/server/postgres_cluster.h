#pragma once
// A PostgreSQL server of the test's own: Debian's postgresql binaries, a cluster made by initdb in
// the test's scratch folder, the postmaster a child of the test listening on a free loopback port
// (its socket in the scratch folder too), run as nobody when the tests run as root. It dies with
// the thread that started it (so start it from one that outlives it, as the test's own does),
// whatever ends the test.
//
// Where the binaries are missing a test skips, saying why; under CI (CI=true) it fails instead,
// since CI installs them.

#include <sys/types.h>

#include <optional>
#include <string>

namespace zt::servertest {

// Why no cluster can be made here (no binaries, no way to drop root), or nothing when one can.
std::optional<std::string> postgresMissing();
bool runningInCi();

#define ZT_NEED_POSTGRES()                                                                    \
    do {                                                                                      \
        if (const std::optional<std::string> missing = ::zt::servertest::postgresMissing()) { \
            if (::zt::servertest::runningInCi()) FAIL() << *missing;                          \
            GTEST_SKIP() << *missing;                                                         \
        }                                                                                     \
    } while (false)

class PostgresCluster {
  public:
    struct Settings {
        // Off for tests: fsync and synchronous commit cost time and guard against power loss,
        // which no test makes. On for benchmarks, which measure what an operator would run.
        bool durable = false;
        int maxConnections = 300;
    };

    // Makes the cluster and starts it; a failure is a test failure (running() false).
    PostgresCluster();
    explicit PostgresCluster(Settings settings);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }

    // A new, empty database, named after hint (made plain: letters, digits, _) and unique.
    std::string createDatabase(const std::string& hint);
    std::string uri(const std::string& database) const;

    // Runs statements on the database; the first row's first value of the last, or nothing
    // when it gave no row. A failure is a test failure.
    std::optional<std::string> query(const std::string& database, const std::string& sql);

    // A fast shutdown (connections ended, the data kept), bounded; then the same cluster on the
    // same port again.
    bool stop();
    bool start();

    // The server's log, for a failure's message.
    std::string log() const;

  private:
    bool make();
    bool launch();

    Settings settings_;
    std::string folder_;  // the cluster's own, in the scratch folder
    std::string bin_;
    pid_t pid_ = -1;
    int port_ = 0;
    int databases_ = 0;
};

// One cluster for the whole test program, made on first use (each test takes a database of its
// own in it).
PostgresCluster& sharedCluster();

}  // namespace zt::servertest
