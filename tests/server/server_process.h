#pragma once
// A real zantoria-server for a test: started on a free loopback port over a database in the
// test's scratch folder, stopped (or killed) by the test, its output kept.

#include <sys/types.h>

#include <string>
#include <vector>

namespace zt::servertest {

class ServerProcess {
  public:
    // Starts the server with these arguments and waits for its listening line (or, with
    // --verify-only, the line saying what it verifies); the port is the one it printed. A server
    // that does not come up fails the test.
    explicit ServerProcess(std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }  // 0 for a server that only verifies
    // What it printed first: where it listens, or what it verifies.
    const std::string& firstLine() const { return firstLine_; }
    bool running() const { return pid_ > 0; }

    // SIGTERM and wait (a test failure past 10 s); the exit status (-1 when it died of a signal).
    int stop();
    // SIGKILL and wait: the server gets no moment to tidy up.
    void kill();
    // What it wrote on standard error so far.
    std::string errors() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string firstLine_;
    std::string errPath_;
};

}  // namespace zt::servertest
