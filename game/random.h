#pragma once
// The world's random generator: a 32-bit linear congruential state whose draws yield 0..32767.
// The order of draws is part of the game's behaviour, so callers draw into named locals.

#include <cstdint>

struct Random {
    uint32_t state = 0;

    void seed(uint32_t value) { state = value; }

    // One draw: advances the state and yields its bits 16 to 30.
    int32_t next() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    }

    // One draw taken modulo n (0 to n - 1).
    int32_t below(int32_t n) { return next() % n; }
};
