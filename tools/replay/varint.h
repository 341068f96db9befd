#pragma once
// Whole numbers in seven bits a byte, low first, the top bit set on every byte but the last: how
// the parsed input and frame-rate counts are kept, in no more bytes than the digits they were
// written in.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt::replay {

inline void putNumber(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// The number at `at`, which moves past it; the bytes were written by putNumber.
inline uint64_t takeNumber(const std::vector<uint8_t>& in, size_t& at) {
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t byte = in[at++];
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

}  // namespace zt::replay
