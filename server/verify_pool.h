#pragma once
// The verification workers: a bounded number of threads that claim pending runs from the
// storage's queue, verify them and store the verdict. The queue is the database's, so a run
// accepted before a crash is verified after the next start.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage.h"

namespace zt::server {

using Clock = std::function<int64_t()>;

class VerifyPool {
  public:
    // A claim lasts leaseMs; a run longer than that to verify is not one the board takes.
    VerifyPool(Storage& storage, Clock clock, unsigned workers, int64_t leaseMs = 60000);
    ~VerifyPool();
    VerifyPool(const VerifyPool&) = delete;
    VerifyPool& operator=(const VerifyPool&) = delete;

    // A run was queued: a waiting worker takes it now.
    void wake();

  private:
    void work(unsigned index);
    void finish(int64_t id, const std::string& worker, const Verdict& verdict, int64_t claimedAt);

    Storage& storage_;
    Clock clock_;
    int64_t leaseMs_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    uint64_t wakes_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zt::server
