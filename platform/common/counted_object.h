#pragma once
// AddRef and Release of a COM-style object that goes with its last reference, over the shared
// ReferenceCount. An object whose destructor is private names this base a friend.

#include <windows.h>

#include <cstdint>

#include "platform/common/reference_count.h"

namespace platform {

template <class Object, class Interface>
class CountedObject : public Interface {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        uint32_t left = 0;
        if (references_.release(left)) delete static_cast<Object*>(this);
        return left;
    }

  protected:
    CountedObject() = default;
    ~CountedObject() = default;

  private:
    ReferenceCount references_;
};

}  // namespace platform
