#pragma once
// The HTTP server the board listens with: cpp-httplib's, with every connection's reading bounded
// in bytes and in time. The library reads a request's head (a header line of any length, any
// number of header lines), a chunked body, a body without a length and a compressed body
// (inflated) whole, each with only a per-read timeout, before a handler sees the request; here a
// request's head and body must arrive within a budget and a deadline, and a body must come as
// plain bytes of a declared length no larger than the board reads.

#include <httplib.h>

#include <cstddef>

namespace zt::server {

struct ConnectionLimits {
    size_t headBytes = 64 * 1024;  // request line and headers together
    size_t bodyBytes = 256 * 1024;
    int headSeconds = 10;      // from a request's first byte to the end of its head
    int bodySeconds = 60;      // from the end of the head to the end of the body
    int responseSeconds = 60;  // writing one response
    int idleSeconds = 5;       // a kept-alive connection waiting for its next request
    int readSeconds = 5;       // any one read or write waiting for the peer
};

class BoundedServer : public httplib::Server {
  public:
    explicit BoundedServer(ConnectionLimits limits = {});
    // The library listens with a backlog of a handful of connections, which a burst of clients
    // overflows (their connections then wait a second for a retry); a second listen() on the
    // bound socket raises it.
    bool widenBacklog();

  private:
    bool process_and_close_socket(socket_t sock) override;
    ConnectionLimits limits_;
};

}  // namespace zt::server
