/*
 * Replaces the global operator new and delete with malloc and free and keeps four running totals
 * on the way. The array, nothrow and sized forms all end in allocate or release, so a block is
 * added and taken off by the same measure. The query functions only read the totals.
 */
#include "tests/support/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements take memory from malloc, so free is the matching release; the compiler cannot
// see that through an inlined operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Constant initialised, so allocations made by other files' static constructors are counted
// correctly too.
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> bytesAsked{0};
// Counted in the sizes malloc really gave, which a release can ask for again.
std::atomic<uint64_t> inUse{0};
std::atomic<uint64_t> peak{0};

void* allocate(std::size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Counts the size as requested, even when malloc then fails.
    bytesAsked.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, so one byte is asked for.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) {
        uint64_t now = inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                       malloc_usable_size(p);
        uint64_t high = peak.load(std::memory_order_relaxed);
        // A failed exchange reloads high, so the loop ends once another thread has stored a peak
        // at least as large.
        while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    // The size must be read before free, while the block still exists.
    inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void* allocateOrThrow(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace testsupport {

uint64_t allocationsSoFar() {
    return allocations.load(std::memory_order_relaxed);
}

uint64_t bytesAllocatedSoFar() {
    return bytesAsked.load(std::memory_order_relaxed);
}

uint64_t bytesInUse() {
    return inUse.load(std::memory_order_relaxed);
}

uint64_t peakBytesInUse() {
    return peak.load(std::memory_order_relaxed);
}

void resetPeakBytesInUse() {
    // Restarts from the bytes held now, not from zero.
    peak.store(inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace testsupport

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
