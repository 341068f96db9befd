// Counts the C++ heap allocations a program makes: linking this replaces the global operator new,
// so tests and benchmarks can show that a frame allocates nothing.
#pragma once

#include <cstdint>

namespace testsupport {

// Allocations through operator new since the program started, and the bytes they asked for.
uint64_t allocationsSoFar();
uint64_t bytesAllocatedSoFar();

// Bytes held through operator new now, and the most held at once since the last reset (for
// the peak memory of one operation).
uint64_t bytesInUse();
uint64_t peakBytesInUse();
void resetPeakBytesInUse();

// The allocations made while one of these is alive.
class AllocationCounter {
  public:
    AllocationCounter() : start_(allocationsSoFar()) {}
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    uint64_t count() const { return allocationsSoFar() - start_; }
    uint64_t bytes() const { return bytesAllocatedSoFar() - startBytes_; }

  private:
    uint64_t start_;
    uint64_t startBytes_ = bytesAllocatedSoFar();
};

}  // namespace testsupport
