/*
 * Routes global new and delete through malloc and free, adding to one running total while at least
 * one counter is open, on whatever thread the allocation happens.
 */
#include "tests/font/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> allocations{0};
std::atomic<int> openCounters{0};

void* allocate(size_t size) {
    if (openCounters.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhaustion here, so a zero-size request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace fonttest {

AllocationCounter::AllocationCounter() : start_(allocations.load()) {
    ++openCounters;
}
AllocationCounter::~AllocationCounter() {
    --openCounters;
}
// The total is never reset, so counters can nest: opened at totals 5 and 7, they report 4 and 2
// once it reaches 9.
size_t AllocationCounter::count() const {
    return allocations.load() - start_;
}

}  // namespace fonttest
