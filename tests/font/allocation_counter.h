// Counts the C++ heap allocations made while a scope is open (the whole test binary's global
// operator new is replaced for this).
#pragma once

#include <cstddef>

namespace fonttest {

class AllocationCounter {
  public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    size_t count() const;

  private:
    size_t start_;
};

}  // namespace fonttest
