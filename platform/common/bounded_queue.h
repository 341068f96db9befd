#pragma once
// A queue of at most a fixed number of items between threads: put waits while it is full, take
// while it is empty, and close ends the waiting for good (put refuses, take gives what is left,
// then nothing). Its room is set aside once, so handing items over never allocates. Buffers that
// go round between two such queues (one of free buffers, one of filled ones) let one thread fill
// while another uses, neither waiting on the other while there is room.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
class BoundedQueue {
  public:
    // Room for at least one item.
    explicit BoundedQueue(size_t capacity) : ring_(capacity > 0 ? capacity : 1) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Adds an item, waiting for room; false (the item dropped) once the queue is closed.
    bool put(T item) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || count_ < ring_.size(); });
        if (closed_) return false;
        ring_[(first_ + count_) % ring_.size()] = std::move(item);
        ++count_;
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // The oldest item, waiting for one; nothing once the queue is closed and empty.
    std::optional<T> take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || count_ > 0; });
        if (count_ == 0) return std::nullopt;
        std::optional<T> item = std::move(ring_[first_]);
        ring_[first_].reset();
        first_ = (first_ + 1) % ring_.size();
        --count_;
        lock.unlock();
        changed_.notify_all();
        return item;
    }

    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::vector<std::optional<T>> ring_;
    size_t first_ = 0;
    size_t count_ = 0;
    bool closed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace platform
