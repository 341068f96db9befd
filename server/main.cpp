// zantoria-server: the board's process. Opens the database, starts the verification workers
// (which first take whatever was left pending), then serves HTTP until SIGINT or SIGTERM.

#include <httplib.h>
#include <sys/socket.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/api.h"
#include "server/bounded_server.h"
#include "server/options.h"
#include "server/storage.h"
#include "server/verify_pool.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "zantoria-server: %s\n", message.c_str());
    return 1;
}

// The web build's site: the one given, else the one installed beside the server's data, else,
// run from the build tree, the web build's of the same source tree.
std::string findSite(const std::optional<std::string>& given, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (given) {
        if (!fs::is_regular_file(fs::path(*given) / "index.html", ignored)) {
            error = "--site " + *given + ": no index.html there";
            return {};
        }
        return *given;
    }
    const fs::path exe = fs::canonical("/proc/self/exe", ignored).parent_path();
    std::vector<fs::path> candidates{exe / ZT_DATA_FROM_BIN / "site"};
    if (fs::equivalent(exe, ZT_BUILD_BIN_DIR, ignored)) candidates.push_back(ZT_BUILD_SITE_DIR);
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate / "index.html", ignored))
            return fs::weakly_canonical(candidate, ignored).string();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zt::server;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    ServerOptions options;
    std::string error;
    if (!parseServerOptions(args, options, error)) return fail(error);
    if (options.help) {
        std::fputs(serverHelp(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.version) {
        std::fputs("zantoria-server " ZT_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const std::string site = findSite(options.site, error);
    if (!error.empty()) return fail(error);

    const std::string database = options.database.value_or(defaultDatabasePath());
    const bool postgres = isPostgresDatabase(database);
    if (options.verifyOnly && !postgres)
        return fail("--verify-only needs a PostgreSQL --database, which other servers share");
    if (!options.database) {
        // The user's own data folder, made when it is not there yet.
        std::error_code made;
        const std::filesystem::path folder = std::filesystem::path(database).parent_path();
        std::filesystem::create_directories(folder, made);
        if (made) return fail("cannot make " + folder.string() + ": " + made.message());
    }

    // Signals are taken by one thread of their own, so no other thread is interrupted.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const int64_t offset = options.clockOffsetMs;
    const Clock clock = [offset] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() +
               offset;
    };
    try {
        std::unique_ptr<Storage> storage =
            postgres ? openPostgresStorage(database) : openSqliteStorage(database);
        storage->recoverClaims();
        const unsigned workers =
            options.workers.value_or(std::max(1u, std::thread::hardware_concurrency()));
        VerifyPool pool(*storage, clock, workers, options.leaseMs);
        if (options.verifyOnly) {
            std::printf("zantoria-server: verifying the runs of %s with %u workers\n",
                        databaseForMessages(database).c_str(), workers);
            std::fflush(stdout);
            int signal = 0;
            sigwait(&stopping, &signal);
            return 0;
        }
        ApiSettings settings;
        settings.maxFrames = options.maxFrames;
        settings.maxPending = options.maxPending;
        settings.addressPerMinute = options.addressPerMinute;
        settings.playerPerMinute = options.playerPerMinute;
        settings.site = site;
        Api api(*storage, pool, clock, settings);

        BoundedServer server;
        // Each open connection holds a thread while it is kept alive, a slow or silent one at
        // most for the bounds of BoundedServer: room for a few hundred of them beside the
        // clients being served.
        server.new_task_queue = [] { return new httplib::ThreadPool(512); };
        api.mount(server);
        int port = options.port;
        if (port == 0) {
            port = server.bind_to_any_port(options.host);
            if (port < 0) return fail("cannot listen on " + options.host);
        } else if (!server.bind_to_port(options.host, port)) {
            return fail("cannot listen on " + options.host + ":" + std::to_string(port));
        }
        if (!server.widenBacklog()) return fail("cannot listen on " + options.host);
        const bool six = options.host.find(':') != std::string::npos;
        std::printf("zantoria-server: listening on http://%s%s%s:%d/\n", six ? "[" : "",
                    options.host.c_str(), six ? "]" : "", port);
        std::printf("zantoria-server: database %s; %s\n", databaseForMessages(database).c_str(),
                    site.empty() ? "no web build's site to serve" : ("site " + site).c_str());
        std::fflush(stdout);

        // stop() does nothing before the server runs, so a signal that comes right after the
        // start waits for it to run (or to have failed) before stopping it.
        std::atomic<bool> over{false};
        std::thread signals([&] {
            int signal = 0;
            sigwait(&stopping, &signal);
            while (!over && !server.is_running())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server.stop();
        });
        const bool served = server.listen_after_bind();
        over = true;
        // Ended by a signal or a failure: either way the signal thread must come back.
        if (!served) pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
        return served ? 0 : fail("the server stopped on an error");
    } catch (const StorageUnavailable& failure) {
        return fail(failure.what());
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
