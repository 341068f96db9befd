// Counts the C++ heap allocations a program makes: linking this replaces the global operator new,
// so tests and benchmarks can show that a frame allocates nothing.
#pragma once

#include <cstdint>

namespace testsupport {

// Allocations through operator new since the program started.
uint64_t allocationsSoFar();

// The allocations made while one of these is alive.
class AllocationCounter {
  public:
    AllocationCounter() : start_(allocationsSoFar()) {}
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    uint64_t count() const { return allocationsSoFar() - start_; }

  private:
    uint64_t start_;
};

}  // namespace testsupport
