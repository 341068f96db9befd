#include "server/verify_pool.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "server/crypto.h"
#include "server/verifier.h"

namespace zt::server {

VerifyPool::VerifyPool(Storage& storage, Clock clock, unsigned workers, int64_t leaseMs)
    : storage_(storage), clock_(std::move(clock)), leaseMs_(leaseMs), name_(hexOf(randomBytes(8))) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this, i] { work(i); });
}

VerifyPool::~VerifyPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void VerifyPool::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wakeUp_.notify_one();
}

// A verdict the database could not take is kept and offered again while the claim lasts, so a
// database that restarts costs no verification; once the lease ends another server takes the run.
void VerifyPool::finish(int64_t id, const std::string& worker, const Verdict& verdict,
                        int64_t claimedAt) {
    for (;;) {
        try {
            storage_.finishRun(id, worker, verdict, clock_());
            return;
        } catch (const StorageUnavailable& error) {
            std::fprintf(stderr, "zantoria-server: verification: %s\n", error.what());
        }
        std::unique_lock lock(mutex_);
        if (wakeUp_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stopping_; }) ||
            clock_() + 250 >= claimedAt + leaseMs_)
            return;
    }
}

void VerifyPool::work(unsigned index) {
    const std::string worker = name_ + "/" + std::to_string(index);
    uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            seen = wakes_;
        }
        std::optional<PendingRun> pending;
        try {
            const int64_t claimedAt = clock_();
            pending = storage_.claimRun(worker, claimedAt, leaseMs_);
            if (pending) {
                // The length was checked when it came in, against the limit of that time.
                const Admission admission =
                    admitRun(pending->zrp, std::numeric_limits<uint64_t>::max());
                Verdict verdict;
                if (admission.ok) {
                    verdict = verifyRun(admission.file);
                } else {
                    verdict.reason = admission.error;
                }
                finish(pending->id, worker, verdict, claimedAt);
                continue;
            }
        } catch (const StorageUnavailable& error) {
            std::fprintf(stderr, "zantoria-server: verification: %s\n", error.what());
        }
        // Nothing to claim (or the database is away): wait for a new run, and look again now
        // and then for claims whose lease has run out.
        std::unique_lock lock(mutex_);
        wakeUp_.wait_for(lock, std::chrono::seconds(1),
                         [&] { return stopping_ || wakes_ != seen; });
    }
}

}  // namespace zt::server
