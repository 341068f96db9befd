// The server's connections as a hostile client holds them: bodies the library would read whole,
// heads without end, and clients that trickle or say nothing. Raw sockets on loopback, since a
// well-behaved HTTP client cannot send these.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "tests/server/board_client.h"
#include "tests/server/server_process.h"
#include "tests/support/scratch_folder.h"

namespace zt::servertest {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::vector<std::string> serverArgs(const std::string& name) {
    return {"--listen", "127.0.0.1:0", "--database", testsupport::scratchPath(name), "--workers",
            "1"};
}

class RawConnection {
  public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Sends as much of the text as the server takes; false once it takes no more.
    bool send(const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Everything the server sends until it closes (or the bound passes).
    std::string answer(int seconds = 20) {
        std::string out;
        const auto until = SteadyClock::now() + std::chrono::seconds(seconds);
        while (SteadyClock::now() < until) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    // Whether the server has closed its side (a read gives the end, or the connection is reset).
    bool closedByServer() {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) return false;
        char byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

  private:
    int fd_;
    bool connected_ = false;
};

int statusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// Bodies not bounded by a declared length are refused from their head, before the library reads
// (or inflates) them whole: the answer comes while most of the body is still unsent.
TEST(ServerConnections, BodiesWithoutABoundedLengthAreRefusedFromTheirHead) {
    ServerProcess server(serverArgs("bodies.sqlite"));
    ASSERT_TRUE(server.running());
    const std::string head =
        "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunk, 411},
        {"chunked beside a small length",
         head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + chunk, 411},
        {"compressed", head + "Content-Encoding: gzip\r\nContent-Length: 1000\r\n\r\n", 415},
        {"no length", head + "\r\n" + std::string(1000, 'a'), 411},
        {"a length too large", head + "Content-Length: 99999999999\r\n\r\n" + chunk, 413},
        {"a negative length", head + "Content-Length: -1\r\n\r\n", 400},
        {"two lengths", head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        connection.send(c.request);
        const std::string answer = connection.answer();
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
        EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer.substr(0, 400);
    }
    EXPECT_EQ(BoardClient(server.port()).get("/api/boards/open").status, 200);
}

// A head larger than any request of the board's is cut off where it passes the bound, not
// read to its end: the server stops taking bytes long before 32 MiB.
TEST(ServerConnections, AnEndlessHeadIsCutOff) {
    ServerProcess server(serverArgs("head.sqlite"));
    ASSERT_TRUE(server.running());
    const std::string lineStart = "GET /api/boards/open HTTP/1.1\r\nHost: x\r\nX-Long: ";
    const std::string manyLines = [] {
        std::string lines;
        for (int i = 0; i < 64; ++i) lines += "X-Many: " + std::string(1000, 'm') + "\r\n";
        return lines;
    }();
    for (const std::string& piece : {std::string(1 << 20, 'a'), manyLines}) {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        bool taken = connection.send(lineStart.substr(0, lineStart.size() - 8));
        size_t sent = 0;
        while (taken && sent < (32u << 20)) {
            taken = connection.send(piece);
            sent += piece.size();
        }
        EXPECT_FALSE(taken) << "the server read " << sent << " bytes of one head";
    }
    EXPECT_EQ(BoardClient(server.port()).get("/api/boards/open").status, 200);
}

// Connections that trickle their head a byte at a time, and more that say nothing, outnumber
// the threads a plain server of the library would have: a normal client is still answered at
// once, and each slow one is closed once its head's time is up.
TEST(ServerConnections, SlowAndSilentClientsDoNotHoldTheBoard) {
    ServerProcess server(serverArgs("slow.sqlite"));
    ASSERT_TRUE(server.running());
    std::vector<std::unique_ptr<RawConnection>> slow;
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 150; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->connected());
    }
    for (int i = 0; i < 30; ++i) silent.push_back(std::make_unique<RawConnection>(server.port()));
    const std::string head =
        "GET /api/boards/open HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(1000, 's') +
        "\r\n\r\n";
    const auto start = SteadyClock::now();
    size_t next = 0;
    const auto trickle = [&] {
        for (auto& connection : slow) connection->send(head.substr(next, 1));
        ++next;
    };
    trickle();
    {
        httplib::Client client("127.0.0.1", server.port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        const httplib::Result normal = client.Get("/api/boards/open");
        ASSERT_TRUE(normal) << "a normal client was not answered";
        EXPECT_EQ(normal->status, 200);
    }
    // The slow heads would take over 500 s; their time is up well within 30.
    size_t closed = 0;
    while (closed < slow.size() && SteadyClock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        trickle();
        closed = 0;
        for (auto& connection : slow) closed += connection->closedByServer() ? 1 : 0;
    }
    EXPECT_EQ(closed, slow.size());
    for (auto& connection : silent) EXPECT_TRUE(connection->closedByServer());
}

// A stop is not held by clients still sending: a body trickled a byte at a time would keep its
// connection's thread within its time for a minute, past the bound a stop gets.
TEST(ServerConnections, SlowClientsDoNotHoldTheServersStop) {
    ServerProcess server(serverArgs("stop.sqlite"));
    ASSERT_TRUE(server.running());
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send("POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{");
    }
    std::atomic<bool> stopped{false};
    std::thread trickle([&] {
        while (!stopped) {
            for (auto& connection : slow) connection->send(" ");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(server.stop(), 0);
    stopped = true;
    trickle.join();
}

}  // namespace
}  // namespace zt::servertest
