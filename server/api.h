#pragma once
// The board's HTTP face: the JSON API under /api/, the runs' files, the /board page and the web
// build's site, with the limits every request meets on the way in.

#include <cstdint>
#include <memory>
#include <string>

#include "server/rate_limit.h"
#include "server/storage.h"
#include "server/verify_pool.h"

namespace httplib {
class Server;
}

namespace zt::server {

struct ApiSettings {
    uint64_t maxFrames = 216000;
    int64_t maxPending = 10000;     // runs waiting beyond this: 503
    double addressPerMinute = 600;  // API requests per client address
    double playerPerMinute = 30;    // uploads and daily starts per player key
    std::string site;               // the web build's site folder; empty: none
};

// The largest request body read.
inline constexpr size_t kMaxBodyBytes = 256 * 1024;

class Api {
  public:
    Api(Storage& storage, VerifyPool& pool, Clock clock, ApiSettings settings);
    // Puts the routes, the error handler and the body limit on the server.
    void mount(httplib::Server& server);

  private:
    struct Handlers;
    Storage& storage_;
    VerifyPool& pool_;
    Clock clock_;
    ApiSettings settings_;
    std::string secret_;
    RateLimiter byAddress_;
    RateLimiter byPlayer_;
};

}  // namespace zt::server
