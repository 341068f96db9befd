// winmm's own sources define _WINMM_ to declare its functions as defined here rather than
// imported; this file defines timeGetTime, so it does the same.
#define _WINMM_
#include "platform/windows/resting_clock.h"

#include "platform/host/settings.h"

// Windows 10 1803's flag, which older headers lack.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace windows_clock {

namespace {

// The reading of a millisecond after which the resting clock sleeps to the next one. A frame's
// wait ends with two readings in a row (the one that ends the wait and the new frame stamp), and
// the stamp must not be pushed a millisecond later; a third reading within one millisecond comes
// only from a caller polling until the clock moves.
constexpr int kReadingsBeforeRest = 3;
constexpr LONGLONG kMicrosecondsPerMillisecond = 1000;
// While the clock's millisecond boundaries are not known, a resting caller looks again this often.
constexpr LONGLONG kSearchStep = 250;
// A rest that would end this close to the millisecond after the next, or past it, is not taken.
constexpr LONGLONG kRestMargin = 100;

using ClockFunction = DWORD(WINAPI*)();

// winmm's timeGetTime, taken from the DLL at first use since the name is this file's. GetTickCount
// counts the same milliseconds, more coarsely, should it be missing.
ClockFunction systemClock() {
    static const ClockFunction clock = []() -> ClockFunction {
        HMODULE winmm = LoadLibraryW(L"winmm.dll");
        FARPROC entry = winmm ? GetProcAddress(winmm, "timeGetTime") : nullptr;
        return entry ? reinterpret_cast<ClockFunction>(reinterpret_cast<void*>(entry))
                     : &GetTickCount;
    }();
    return clock;
}

// Sleep's unit is the system timer's period: one millisecond, set once a process, for as long as
// it runs.
void useMillisecondTimerPeriod() {
    static const bool set = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)set;
}

// The performance counter in microseconds, split so that the product cannot overflow.
LONGLONG microsecondsNow() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart / frequency * 1000000 + count.QuadPart % frequency * 1000000 / frequency;
}

}  // namespace

ClockMode clockModeFromEnvironment() {
    return host::settings::clockSpins() ? ClockMode::Spin : ClockMode::Rest;
}

MillisecondClock::MillisecondClock(ClockMode mode, RestMethod method)
    : mode_(mode), method_(method) {
    if (mode_ != ClockMode::Rest) return;
    if (method_ == RestMethod::HighResolutionTimer) {
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
        if (!timer_) method_ = RestMethod::Sleep;
    }
    if (method_ == RestMethod::Sleep) useMillisecondTimerPeriod();
}

MillisecondClock::~MillisecondClock() {
    if (timer_) CloseHandle(timer_);
}

DWORD MillisecondClock::read() {
    if (mode_ == ClockMode::Spin) return systemClock()();
    LONGLONG before = microsecondsNow();
    DWORD ms = systemClock()();
    LONGLONG after = microsecondsNow();
    if (readingsOfLast_ == 0 || ms != last_) {
        note(ms, after);
        return ms;
    }
    // A millisecond still read a millisecond after it began shows the boundaries were not where
    // they were thought to be (a coarser clock, or the two clocks drifting apart).
    if (begunKnown_ && before >= begun_ + kMicrosecondsPerMillisecond) begunKnown_ = false;
    if (++readingsOfLast_ < kReadingsBeforeRest) return ms;
    // A caller that reads this often is waiting for the clock to move: it moves no sooner for
    // being asked, so the caller sleeps until it does.
    for (;;) {
        if (!begunKnown_) {
            rest(kSearchStep);
        } else {
            LONGLONG left = begun_ + kMicrosecondsPerMillisecond - after;
            // A system whose shortest rest is longer than what is left of this millisecond and
            // the next (Wine's timers are) would skip the next: the little left is waited out
            // giving the processor away between readings.
            if (shortestRecentRest() + kRestMargin >= left + kMicrosecondsPerMillisecond)
                SwitchToThread();
            else
                rest(left);
        }
        before = microsecondsNow();
        ms = systemClock()();
        after = microsecondsNow();
        if (ms != last_) break;
        if (begunKnown_ && before >= begun_ + kMicrosecondsPerMillisecond) begunKnown_ = false;
    }
    note(ms, after);
    return ms;
}

// A new millisecond, read by `now`: it began by then, and, if the last one's beginning is known,
// by as many milliseconds after that one's, whichever is earlier.
void MillisecondClock::note(DWORD ms, LONGLONG now) {
    DWORD steps = ms - last_;
    if (readingsOfLast_ > 0 && begunKnown_ && steps < 1000) {
        LONGLONG expected = begun_ + LONGLONG(steps) * kMicrosecondsPerMillisecond;
        begun_ = expected < now ? expected : now;
    } else {
        begun_ = now;
        begunKnown_ = true;
    }
    last_ = ms;
    readingsOfLast_ = 1;
}

LONGLONG MillisecondClock::shortestRecentRest() const {
    LONGLONG shortest = recentRests_[0];
    for (LONGLONG r : recentRests_) shortest = r < shortest ? r : shortest;
    return shortest;
}

void MillisecondClock::rest(LONGLONG microseconds) {
    const LONGLONG start = microsecondsNow();
    sleepFor(microseconds < 1 ? 1 : microseconds);
    recentRests_[nextRest_] = microsecondsNow() - start;
    nextRest_ = (nextRest_ + 1) % kRecentRests;
}

void MillisecondClock::sleepFor(LONGLONG microseconds) {
    if (method_ == RestMethod::HighResolutionTimer) {
        LARGE_INTEGER due{};
        due.QuadPart = -microseconds * 10;  // relative, in 100 ns units
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0)
            return;
        // A timer that fails now fails again: the rest of the clock's rests are Sleep's.
        CloseHandle(timer_);
        timer_ = nullptr;
        method_ = RestMethod::Sleep;
        useMillisecondTimerPeriod();
    }
    Sleep(DWORD((microseconds + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond));
}

}  // namespace windows_clock

extern "C" {

// The program's clock. Each thread that reads it is a caller of its own, with its own count of
// readings; ZT_CLOCK is read once, at the first reading.
DWORD WINAPI timeGetTime(void) {
    static const windows_clock::ClockMode mode = windows_clock::clockModeFromEnvironment();
    thread_local windows_clock::MillisecondClock clock(
        mode, windows_clock::RestMethod::HighResolutionTimer);
    return clock.read();
}

// A call to a DLL's function goes through its import slot, __imp_ and its name, which the import
// library defines beside the function's stub. This object defines both, so the linker takes
// winmm's timeGetTime from nowhere and every object of the program that calls it calls the one
// above, as the program's own sources declare it.
extern DWORD(WINAPI* const __imp_timeGetTime)(void);
DWORD(WINAPI* const __imp_timeGetTime)(void) = timeGetTime;
}
