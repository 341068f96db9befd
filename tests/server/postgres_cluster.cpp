/*
 * Runs a private PostgreSQL server for tests. The constructor finds the binaries, has initdb
 * create a data folder, then launches postgres on a loopback port and polls until it accepts
 * connections. Both programs go through spawn, which gives up root for nobody and ties the child's
 * life to the test. pid_ carries the state: it is positive only while a started server has not
 * been reaped, and start, stop and the destructor go by it. Each query opens a libpq connection of
 * its own and closes it again.
 */
#include "tests/server/postgres_cluster.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace zt::servertest {

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr const char* kUser = "zantoria";

// Debian's packages keep each major version's programs in /usr/lib/postgresql/N/bin; the newest
// installed is taken, else whatever pg_config names.
std::string findBinaries() {
    // With an error code passed in, a missing folder gives an empty iteration instead of an
    // exception, and the search falls through to pg_config.
    std::error_code ignored;
    std::string best;
    int bestVersion = -1;
    for (const fs::directory_entry& entry :
         fs::directory_iterator("/usr/lib/postgresql", ignored)) {
        const std::string name = entry.path().filename().string();
        const fs::path bin = entry.path() / "bin";
        // std::stoi below would throw on a name without digits. The empty check is needed because
        // all_of is true for an empty range.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        if (!fs::exists(bin / "initdb", ignored) || !fs::exists(bin / "postgres", ignored))
            continue;
        // Versions are compared as numbers: as text, "9" would rank above "15".
        if (std::stoi(name) > bestVersion) {
            bestVersion = std::stoi(name);
            best = bin.string();
        }
    }
    if (!best.empty()) return best;
    if (std::FILE* pipe = popen("pg_config --bindir 2>/dev/null", "r")) {
        char line[4096] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        std::string bin = read ? line : "";
        while (!bin.empty() && std::isspace(static_cast<unsigned char>(bin.back()))) bin.pop_back();
        if (!bin.empty() && fs::exists(fs::path(bin) / "initdb", ignored) &&
            fs::exists(fs::path(bin) / "postgres", ignored))
            return bin;
    }
    return {};
}

// The search, which may start a process, runs once; an empty result is remembered too.
const std::string& binaries() {
    static const std::string bin = findBinaries();
    return bin;
}

// PostgreSQL refuses to run as root: the cluster is nobody's then.
bool asRoot() {
    return geteuid() == 0;
}

const char* setprivPath() {
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return nullptr;
}

// found is kept apart from the ids because their default, 0, is root's own and can't stand for a
// missing user.
struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false;
};

Nobody nobody() {
    Nobody who;
    if (const passwd* entry = getpwnam("nobody")) {
        who.uid = entry->pw_uid;
        who.gid = entry->pw_gid;
        who.found = true;
    }
    return who;
}

// Starts argv with its output appended to log, as nobody when the tests run as root; the child
// is killed when the test process ends.
pid_t spawn(std::vector<std::string> argv, const std::string& folder, const std::string& log) {
    if (asRoot()) {
        const Nobody who = nobody();
        // The death signal is set after the identity changes, which would clear it.
        std::vector<std::string> prefix{setprivPath(),
                                        "--reuid=" + std::to_string(who.uid),
                                        "--regid=" + std::to_string(who.gid),
                                        "--clear-groups",
                                        "--pdeathsig",
                                        "KILL",
                                        "--"};
        // setpriv replaces itself with the program after "--", so the pid that fork returns is
        // still the one to signal and wait for.
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
    }
    // execv needs a null-terminated array of pointers. They point into argv's own strings, so they
    // are collected only after the prefix is inserted, which may move those strings.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The log is opened before setpriv changes the identity, so it is opened with the test's
        // own rights. O_CLOEXEC closes the originals at exec, while the copies made by dup2 stay
        // open.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves without running the parent's exit handlers
        // or flushing its copied buffers; 126 means the setup failed, 127 that the program did not
        // start.
        _exit(127);
    }
    return pid;
}

// The child's exit status, or -1 when it had to be killed after the bound.
int waitBounded(pid_t pid, std::chrono::seconds bound) {
    const auto deadline = steady_clock::now() + bound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // A killed child still has to be reaped, or it would stay as a zombie; this wait
            // blocks until it is gone.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning, so another process may take the port first; launch tries
// again for that reason. The result is 0 on failure.
int freeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (sock >= 0) close(sock);
    return port;
}

// A file that cannot be opened reads as empty text, so a failure message can be built even when no
// log was written.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// spawn relies on this check having passed: as root it builds a string from setprivPath(), which
// must not be null, and takes nobody's ids without looking at found.
std::optional<std::string> postgresMissing() {
    if (binaries().empty())
        return std::string(
            "no PostgreSQL server here (Debian's postgresql package: scripts/install-deps.sh)");
    if (asRoot() && (setprivPath() == nullptr || !nobody().found))
        return std::string("running as root without setpriv or a user nobody to run PostgreSQL as");
    return std::nullopt;
}

bool runningInCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

PostgresCluster::PostgresCluster() : PostgresCluster(Settings{}) {}

// A failure at any stage is recorded and leaves pid_ at -1; the object still exists and can be
// destroyed as usual.
PostgresCluster::PostgresCluster(Settings settings) : settings_(settings), bin_(binaries()) {
    if (postgresMissing()) {
        ADD_FAILURE() << *postgresMissing();
        return;
    }
    if (!make()) return;
    launch();
}

PostgresCluster::~PostgresCluster() {
    stop();
}

bool PostgresCluster::make() {
    // The count is shared by all clusters of the process, so each one gets a folder of its own.
    static int clusters = 0;
    folder_ = testsupport::scratchPath("postgres-" + std::to_string(++clusters));
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        ADD_FAILURE() << "cannot make " << folder_ << ": " << error.message();
        return false;
    }
    if (asRoot()) {
        // nobody may pass through the scratch folder to a folder of its own, and see nothing
        // else there.
        const Nobody who = nobody();
        // Mode 0711 lets other users pass through the scratch folder but not list it. The
        // cluster's folder changes owner because initdb, running as nobody, has to create its data
        // folder inside.
        if (chmod(testsupport::scratchFolder().c_str(), 0711) != 0 ||
            chown(folder_.c_str(), who.uid, who.gid) != 0) {
            ADD_FAILURE() << "cannot hand " << folder_ << " to nobody";
            return false;
        }
    }
    const std::string log = folder_ + "/initdb.log";
    const pid_t pid = spawn(
        {bin_ + "/initdb", "--pgdata=" + folder_ + "/data", std::string("--username=") + kUser,
         "--auth=trust", "--no-sync", "--encoding=UTF8", "--locale=C"},
        folder_, log);
    if (waitBounded(pid, std::chrono::seconds(60)) != 0) {
        ADD_FAILURE() << "initdb failed:\n" << readFile(log);
        return false;
    }
    return true;
}

bool PostgresCluster::launch() {
    // port_ is 0 until the first launch picks one. A restart keeps the port, so URIs handed out
    // earlier stay valid, and gets one attempt; a first start gets up to five, each with a newly
    // chosen port.
    const bool samePort = port_ != 0;
    for (int attempt = 0; attempt < (samePort ? 1 : 5); ++attempt) {
        if (!samePort) port_ = freeLoopbackPort();
        std::vector<std::string> args{
            bin_ + "/postgres",
            "-D",
            folder_ + "/data",
            "-c",
            "listen_addresses=127.0.0.1",
            "-c",
            "port=" + std::to_string(port_),
            "-c",
            "unix_socket_directories=" + folder_,
            "-c",
            "max_connections=" + std::to_string(settings_.maxConnections)};
        if (!settings_.durable) {
            for (const char* setting :
                 {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
                args.push_back("-c");
                args.push_back(setting);
            }
        }
        pid_ = spawn(args, folder_, folder_ + "/server.log");
        const std::string ping = "host=127.0.0.1 port=" + std::to_string(port_) +
                                 " dbname=postgres user=" + kUser + " connect_timeout=2";
        const auto deadline = steady_clock::now() + std::chrono::seconds(30);
        while (steady_clock::now() < deadline) {
            // PQping reports OK only once the server accepts connections, so a process that is
            // merely running does not count as started.
            if (PQping(ping.c_str()) == PQPING_OK) return true;
            int status = 0;
            // An early exit is noticed here, and the child reaped, so the next attempt begins at
            // once instead of after the 30 seconds.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // gone: the port was taken meanwhile, most likely
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The server is alive but did not answer in time. It is killed and reaped before another
        // attempt uses the same data folder.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ADD_FAILURE() << "PostgreSQL did not start:\n" << log();
    return false;
}

bool PostgresCluster::stop() {
    // Nothing to stop counts as success, which lets the destructor run after an explicit stop.
    if (pid_ <= 0) return true;
    // SIGINT: a fast shutdown, every session ended and the data written out.
    kill(pid_, SIGINT);
    const bool clean = waitBounded(pid_, std::chrono::seconds(30)) == 0;
    // Cleared after an unclean stop as well: waitBounded has reaped the child either way, and its
    // pid may be reused by another process.
    pid_ = -1;
    return clean;
}

bool PostgresCluster::start() {
    if (pid_ > 0) return true;
    return !folder_.empty() && launch();
}

std::string PostgresCluster::uri(const std::string& database) const {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
           database;
}

// The name is lowercased, since PostgreSQL folds unquoted names to lower case and the URI must
// match. It is cut to 40 characters, prefix included, before the number is added, so long hints
// stay distinct: "My-Test" as the first database gives "t_my_test_1".
std::string PostgresCluster::createDatabase(const std::string& hint) {
    std::string name = "t_";
    for (char c : hint) {
        const unsigned char u = static_cast<unsigned char>(c);
        name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
    }
    name = name.substr(0, 40) + "_" + std::to_string(++databases_);
    query("postgres", "CREATE DATABASE " + name);
    return name;
}

std::optional<std::string> PostgresCluster::query(const std::string& database,
                                                  const std::string& sql) {
    // PQconnectdb returns an object even when connecting fails; it holds the error message and
    // still has to be released with PQfinish.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(uri(database).c_str()),
                                                      &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to " << database << ": " << PQerrorMessage(conn.get());
        return std::nullopt;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn.get());
        return std::nullopt;
    }
    // No value therefore means a failure, already recorded, or simply no rows. An SQL NULL is
    // different: PQgetvalue gives an empty string for it.
    if (status != PGRES_TUPLES_OK || PQntuples(result.get()) == 0) return std::nullopt;
    return std::string(PQgetvalue(result.get(), 0, 0));
}

std::string PostgresCluster::log() const {
    return readFile(folder_ + "/server.log");
}

// Built on the first call and destroyed at normal program exit, when the destructor shuts the
// server down.
PostgresCluster& sharedCluster() {
    static PostgresCluster cluster;
    return cluster;
}

}  // namespace zt::servertest
