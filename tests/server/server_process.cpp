/*
 * Runs a child process with its standard output on a pipe and its standard error in a scratch
 * file. The constructor forks, then reads the pipe until the first newline to learn the port, so a
 * constructed object is normally ready for requests. pid_ is the shared state: above zero means a
 * child still to be reaped, and stop() and kill() both reset it to -1.
 */
#include "tests/server/server_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_folder.h"

namespace zt::servertest {

ServerProcess::ServerProcess(std::vector<std::string> args) {
    static std::atomic<int> count{0};
    // The process id and the counter keep names apart between test programs and within one.
    errPath_ = testsupport::scratchPath("server-" + std::to_string(getpid()) + "-" +
                                        std::to_string(++count) + ".err");
    int out[2];
    // Close-on-exec keeps both pipe ends out of the server; the dup2 copy on its standard output
    // lacks the flag and survives.
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    args.insert(args.begin(), ZT_SERVER_BINARY);
    std::vector<char*> argv;
    // These pointers reach into args, which must not change from here until execv.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies (a timeout, an interrupt) takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With the parent's write end closed, a server that dies early ends the read at once instead
    // of using up the deadline.
    close(out[1]);
    // The first line says where it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{out[0], POLLIN, 0};
        // Short waits let the loop recheck the deadline.
        if (poll(&wait, 1, 200) <= 0) continue;
        char buffer[256];
        const ssize_t count = read(out[0], buffer, sizeof buffer);
        if (count <= 0) break;
        line.append(buffer, static_cast<size_t>(count));
    }
    close(out[0]);
    firstLine_ = line.substr(0, line.find('\n'));
    if (firstLine_.find("zantoria-server: verifying the runs of ") == 0) return;
    const std::string marker = "listening on http://127.0.0.1:";
    const size_t at = line.find(marker);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the server did not come up: " << line << errors();
        kill();
        return;
    }
    // stoi stops at the first non-digit, so "8123\n" gives 8123.
    port_ = std::stoi(line.substr(at + marker.size()));
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) stop();
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    // A server that does not end on SIGTERM fails the test rather than hanging it.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the server did not end on SIGTERM";
            kill();
            return -1;
        }
        usleep(2000);
    }
    // Once reaped, the id may be reused, so later calls must not signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::errors() const {
    std::ifstream in(errPath_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zt::servertest
