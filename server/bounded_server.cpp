#include "server/bounded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace zt::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One connection's bytes, read through a buffer, each request's reading held to its budget and
// its deadlines. Once a bound is passed the stream reads and writes nothing more and the
// connection is closed after the request at hand.
class BoundedStream final : public httplib::Stream {
  public:
    BoundedStream(int sock, const ConnectionLimits& limits, const std::atomic<socket_t>& listening)
        : sock_(sock), limits_(limits), listening_(listening) {}

    // A new request starts on this connection: its head gets the budget and the time of a head.
    void startRequest() {
        budget_ = limits_.headBytes;
        readBy_ = SteadyClock::now() + std::chrono::seconds(limits_.headSeconds);
        writeBy_.reset();
        closeAfter_ = false;
    }
    // The head is read: the body may be as long as the board reads and take the time of a body.
    void headRead() {
        budget_ = limits_.bodyBytes;
        readBy_ = SteadyClock::now() + std::chrono::seconds(limits_.bodySeconds);
    }
    void closeAfterThisRequest() { closeAfter_ = true; }
    bool closeAfter() const { return closeAfter_ || broken_; }
    bool broken() const { return broken_; }
    bool buffered() const { return begin_ < end_; }

    // Whether a next request starts within the idle time.
    bool waitForRequest() const {
        return buffered() || waitSliced(POLLIN, SteadyClock::now() +
                                                    std::chrono::seconds(limits_.idleSeconds)) > 0;
    }

    bool is_readable() const override { return buffered() || waitReadable(); }
    bool is_writable() const override { return waitWritable(); }

    ssize_t read(char* ptr, size_t size) override {
        if (broken_ || size == 0) return -1;
        if (!buffered()) {
            if (!waitReadable()) return -1;
            const ssize_t got = ::recv(sock_, buffer_, sizeof buffer_, 0);
            if (got <= 0) return got;
            begin_ = 0;
            end_ = static_cast<size_t>(got);
        }
        size_t n = std::min(size, end_ - begin_);
        if (n > budget_) {
            // More than the request may hold: what came within it is the last this reads.
            broken_ = true;
            if (budget_ == 0) return -1;
            n = budget_;
        }
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        budget_ -= n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (broken_) return -1;
        if (!writeBy_)
            writeBy_ = SteadyClock::now() + std::chrono::seconds(limits_.responseSeconds);
        if (!waitWritable()) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            nameOf(address, length, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            nameOf(address, length, ip, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    static void nameOf(const sockaddr_storage& address, socklen_t length, std::string& ip,
                       int& port) {
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                          service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    // Waits for the socket within the per-read time and the deadline at hand; a deadline
    // passed breaks the stream. 1: ready, 0: timed out, -1: failed.
    int waitFor(short events, int milliseconds) const {
        pollfd entry{sock_, events, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, milliseconds);
        } while (ready < 0 && errno == EINTR);
        if (ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) == 0) return 0;
        return ready > 0 ? 1 : ready;
    }
    // Waits in short slices, so a stopping server is not held by its slow connections.
    // 1: ready, 0: timed out, -1: failed or the server stops.
    int waitSliced(short events, SteadyClock::time_point until) const {
        while (listening_ != INVALID_SOCKET) {
            const auto left = until - SteadyClock::now();
            if (left <= SteadyClock::duration::zero()) return 0;
            const int slice = static_cast<int>(std::min<int64_t>(
                100, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
            const int ready = waitFor(events, slice);
            if (ready != 0) return ready;
        }
        return -1;
    }
    bool waitUntil(short events, SteadyClock::time_point deadline) const {
        const auto until =
            std::min(deadline, SteadyClock::now() + std::chrono::seconds(limits_.readSeconds));
        if (until <= SteadyClock::now() || waitSliced(events, until) <= 0) {
            broken_ = true;
            return false;
        }
        return true;
    }
    bool waitReadable() const { return !broken_ && waitUntil(POLLIN, readBy_); }
    bool waitWritable() const {
        return !broken_ &&
               waitUntil(POLLOUT, writeBy_.value_or(SteadyClock::now() +
                                                    std::chrono::seconds(limits_.responseSeconds)));
    }

    int sock_;
    const ConnectionLimits& limits_;
    const std::atomic<socket_t>& listening_;  // INVALID_SOCKET once the server stops
    char buffer_[4096];
    size_t begin_ = 0;
    size_t end_ = 0;
    size_t budget_ = 0;
    SteadyClock::time_point readBy_{};
    std::optional<SteadyClock::time_point> writeBy_;
    bool closeAfter_ = false;
    mutable bool broken_ = false;
};

// The connection this thread serves: the pre-routing check reaches its stream through it.
thread_local BoundedStream* servedStream = nullptr;

bool digitsOnly(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// What the head says of the body, checked before the library reads any of it: a status to
// refuse it with, or 0 to read it.
int bodyRefusal(const httplib::Request& req, size_t most) {
    if (req.has_header("Transfer-Encoding")) return 411;
    const std::string encoding = req.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity") return 415;
    if (req.has_header("Content-Length")) {
        const std::string length = req.get_header_value("Content-Length");
        if (req.get_header_value_count("Content-Length") != 1 || !digitsOnly(length)) return 400;
        return std::stoull(length) > most ? 413 : 0;
    }
    // A body without a length runs to the connection's end.
    const bool carriesBody =
        req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "PRI";
    return carriesBody ? 411 : 0;
}

}  // namespace

BoundedServer::BoundedServer(ConnectionLimits limits) : limits_(limits) {
    set_read_timeout(limits_.readSeconds);
    set_write_timeout(limits_.readSeconds);
    set_keep_alive_timeout(limits_.idleSeconds);
    set_payload_max_length(limits_.bodyBytes);
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (servedStream != nullptr) servedStream->headRead();
        const int refusal = bodyRefusal(req, limits_.bodyBytes);
        if (refusal == 0) return HandlerResponse::Unhandled;
        // The body is left unread, so the connection cannot carry another request.
        if (servedStream != nullptr) servedStream->closeAfterThisRequest();
        res.status = refusal;
        res.set_header("Connection", "close");
        return HandlerResponse::Handled;
    });
}

bool BoundedServer::widenBacklog() {
    return ::listen(svr_sock_, SOMAXCONN) == 0;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    bool served = false;
    {
        BoundedStream stream(sock, limits_, svr_sock_);
        servedStream = &stream;
        for (size_t count = keep_alive_max_count_; count > 0; --count) {
            if (!stream.waitForRequest()) break;
            stream.startRequest();
            bool closed = false;
            served = process_request(stream, count == 1, closed, nullptr);
            if (!served || closed || stream.closeAfter()) break;
        }
        servedStream = nullptr;
        if (stream.closeAfter() && !stream.broken()) {
            // The answer to a refused body is sent before the body that follows it is read:
            // closed with those bytes unread, the connection would be reset and the answer
            // lost, so a little of them is read first (bounded in bytes and time).
            ::shutdown(sock, SHUT_WR);
            char sink[4096];
            size_t drained = 0;
            pollfd entry{sock, POLLIN, 0};
            const auto until = SteadyClock::now() + std::chrono::seconds(2);
            while (drained < limits_.bodyBytes && SteadyClock::now() < until &&
                   ::poll(&entry, 1, 200) > 0) {
                const ssize_t got = ::recv(sock, sink, sizeof sink, 0);
                if (got <= 0) break;
                drained += static_cast<size_t>(got);
            }
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace zt::server
