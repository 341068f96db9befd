// The bounded queue the video writer hands its frames over with: items in order, a full queue
// holding the putter and an empty one the taker until the other side moves, and close ending the
// waiting of both. Run under ThreadSanitizer too (make test-tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/common/bounded_queue.h"

namespace {

using platform::BoundedQueue;

TEST(BoundedQueueTest, HandsItemsOverInOrderAcrossThreads) {
    BoundedQueue<std::vector<int>> queue(3);
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(queue.put(std::vector<int>(16, i)));
        queue.close();
    });
    std::vector<int> seen;
    while (std::optional<std::vector<int>> item = queue.take()) {
        ASSERT_EQ(item->size(), 16u);
        seen.push_back(item->front());
    }
    producer.join();
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(BoundedQueueTest, AFullQueueHoldsThePutterUntilAnItemIsTaken) {
    BoundedQueue<int> queue(2);
    ASSERT_TRUE(queue.put(1));
    ASSERT_TRUE(queue.put(2));
    std::atomic<bool> put{false};
    std::thread putter([&] {
        EXPECT_TRUE(queue.put(3));
        put = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(put.load()) << "a third item went into a queue of two";
    EXPECT_EQ(queue.take(), std::optional<int>(1));
    putter.join();
    EXPECT_TRUE(put.load());
    EXPECT_EQ(queue.take(), std::optional<int>(2));
    EXPECT_EQ(queue.take(), std::optional<int>(3));
}

TEST(BoundedQueueTest, CloseEndsTheWaitingOfBothSides) {
    // A putter waiting on a full queue gets false; what was in it is still taken, then nothing.
    BoundedQueue<int> full(1);
    ASSERT_TRUE(full.put(1));
    std::thread putter([&] { EXPECT_FALSE(full.put(2)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    full.close();
    putter.join();
    EXPECT_EQ(full.take(), std::optional<int>(1));
    EXPECT_EQ(full.take(), std::nullopt);
    EXPECT_FALSE(full.put(3));

    // A taker waiting on an empty queue gets nothing.
    BoundedQueue<int> empty(2);
    std::thread taker([&] { EXPECT_EQ(empty.take(), std::nullopt); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    empty.close();
    taker.join();
}

}  // namespace
