#pragma once
// The reference count of a COM-style object: one reference at creation, AddRef adds one, Release
// takes one away and the object goes when none is left. A Release on a count already at zero
// changes nothing and answers 0, so a stray one can never wrap the count round.

#include <cstdint>

namespace platform {

class ReferenceCount {
  public:
    // The count after one more reference.
    uint32_t add() { return ++count_; }

    // Takes one reference away; true when this call took the last one. `left` is the count after.
    bool release(uint32_t& left) {
        if (count_ == 0) {
            left = 0;
            return false;
        }
        left = --count_;
        return left == 0;
    }

    uint32_t count() const { return count_; }

  private:
    uint32_t count_ = 1;
};

}  // namespace platform
