#pragma once
// Token buckets, one per key (a client address, a player key's hash): each holds up to burst
// tokens and gains perMinute of them a minute; a request takes one or waits.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zt::server {

class RateLimiter {
  public:
    // perMinute 0: no limit.
    explicit RateLimiter(double perMinute) : perMinute_(perMinute), burst_(perMinute) {}

    // True when the key has a token (taken); else false with the seconds until it has one.
    bool take(const std::string& key, int64_t nowMs, int64_t& retryAfterSeconds);

  private:
    struct Bucket {
        double tokens = 0;
        int64_t at = 0;
    };
    // Full buckets are forgotten once this many keys are kept, so the table stays bounded.
    static constexpr size_t kPruneAt = 1 << 16;

    double perMinute_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace zt::server
