// The C++20 library parts the compiled code uses that Debian's Emscripten's libc++ lacks, given
// by the compiler's own builtins; included ahead of every source of the web build.
#pragma once

#include <bit>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
