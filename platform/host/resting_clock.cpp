#include "platform/host/resting_clock.h"

#include <time.h>

#include <cerrno>

namespace host {

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

// The reading of a millisecond after which the resting clock sleeps to the next one. A frame's
// wait ends with two readings in a row (the one that ends the wait and the new frame stamp), and
// the stamp must not be pushed a millisecond later; a third reading within one millisecond comes
// only from a caller polling until the clock moves.
constexpr int kReadingsBeforeRest = 3;

uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// An absolute deadline, so that a signal or a late start of the sleep cannot push it later.
void sleepUntil(uint64_t nanoseconds) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(nanoseconds / 1000000000u);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace

uint32_t RestingClock::milliseconds() {
    // Time since system start; SDL's own ticks would start at 0 with SDL.
    uint64_t ms = monotonicNanoseconds() / kNanosecondsPerMillisecond;
    if (mode_ == ClockMode::Rest) {
        if (ms != lastMillisecond_) {
            lastMillisecond_ = ms;
            readingsThisMillisecond_ = 1;
        } else if (++readingsThisMillisecond_ >= kReadingsBeforeRest) {
            // A caller that reads this often is waiting for the clock to move: it moves no
            // sooner for being asked, so the caller sleeps until it does.
            sleepUntil((ms + 1) * kNanosecondsPerMillisecond);
            ms = monotonicNanoseconds() / kNanosecondsPerMillisecond;
            lastMillisecond_ = ms;
            readingsThisMillisecond_ = 1;
        }
    }
    return static_cast<uint32_t>(ms);
}

}  // namespace host
