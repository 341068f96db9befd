// The Windows build's millisecond clock, behind the timeGetTime the program's frame wait polls:
// the system's own clock (winmm's), which, resting, lets a caller that polls it until it moves
// sleep until the next millisecond instead of spinning; spinning, every reading answers at once.
// The system's headers only, besides the host's table of settings.
#pragma once

#include <windows.h>

namespace windows_clock {

enum class ClockMode { Rest, Spin };

// ZT_CLOCK: "spin" keeps the clock answering at once however often it is read; unset, empty or
// "rest" is the resting clock. Anything else is reported in one line on standard error, in the
// settings' wording, and the default used.
ClockMode clockModeFromEnvironment();

// How a resting clock sleeps: a high-resolution waitable timer (Windows 10 1803 and later), or
// Sleep with the system's timer at one millisecond (timeBeginPeriod(1)).
enum class RestMethod { HighResolutionTimer, Sleep };

// One caller's clock: the count of readings of one millisecond is the caller's own.
class MillisecondClock {
  public:
    // A high-resolution timer that Windows cannot make rests by Sleep instead.
    MillisecondClock(ClockMode mode, RestMethod method);
    ~MillisecondClock();
    MillisecondClock(const MillisecondClock&) = delete;
    MillisecondClock& operator=(const MillisecondClock&) = delete;

    // The system's milliseconds since it started, wrapping at 2^32, as timeGetTime counts them.
    DWORD read();

    RestMethod method() const { return method_; }

  private:
    void note(DWORD ms, LONGLONG now);
    void rest(LONGLONG microseconds);
    void sleepFor(LONGLONG microseconds);
    // The shortest of the last few rests, in microseconds; 0 until there have been as many.
    LONGLONG shortestRecentRest() const;

    ClockMode mode_;
    RestMethod method_;
    HANDLE timer_ = nullptr;
    DWORD last_ = 0;  // the millisecond of the last reading
    int readingsOfLast_ = 0;
    // The latest time, in the performance counter's microseconds, at which the last millisecond
    // can have begun, when known: the next one begins a millisecond after it.
    bool begunKnown_ = false;
    LONGLONG begun_ = 0;
    static constexpr int kRecentRests = 8;
    LONGLONG recentRests_[kRecentRests] = {};
    int nextRest_ = 0;
};

}  // namespace windows_clock
