// The millisecond clock of the desktop host: time since system start, as the platform's clock
// counts it. Resting, a caller that polls it until it moves (as the program's frame wait does)
// sleeps until the next millisecond instead of spinning; spinning, every reading answers at once.
// POSIX only: nothing here knows of SDL.
#pragma once

#include <cstdint>

namespace host {

enum class ClockMode { Rest, Spin };

class RestingClock {
  public:
    explicit RestingClock(ClockMode mode) : mode_(mode) {}

    // Milliseconds since system start, wrapping at 2^32.
    uint32_t milliseconds();

  private:
    ClockMode mode_;
    uint64_t lastMillisecond_ = 0;  // the millisecond of the last reading
    int readingsThisMillisecond_ = 0;
};

}  // namespace host
