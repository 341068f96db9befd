/*
 * Works out a key's refill from the time since its last call, so no timer runs, and holds one
 * mutex for the whole table during each limited call.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace zt::server {

bool RateLimiter::take(const std::string& key, int64_t nowMs, int64_t& retryAfterSeconds) {
    if (perMinute_ <= 0) return true;
    std::lock_guard lock(mutex_);
    const double perMs = perMinute_ / 60000.0;
    if (buckets_.size() >= kPruneAt) {
        std::erase_if(buckets_, [&](const auto& entry) {
            return entry.second.tokens + static_cast<double>(nowMs - entry.second.at) * perMs >=
                   burst_;
        });
    }
    auto [found, made] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
    Bucket& bucket = found->second;
    if (!made && nowMs > bucket.at) {
        bucket.tokens =
            std::min(burst_, bucket.tokens + static_cast<double>(nowMs - bucket.at) * perMs);
        bucket.at = nowMs;
    }
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return true;
    }
    // At 30 a minute with 0.25 tokens left, 0.75 is missing, which takes 1.5 seconds and is
    // reported as 2.
    retryAfterSeconds =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1 - bucket.tokens) / perMs / 1000.0)));
    return false;
}

}  // namespace zt::server
