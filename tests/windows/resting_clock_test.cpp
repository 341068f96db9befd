// The Windows build's timeGetTime: a caller polling it until it moves (as the program's frame wait
// does) sees the milliseconds go by one at a time and spends most of the wait asleep, with either
// way of resting; the spinning clock answers at once; ZT_CLOCK chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/resting_clock.h"

namespace {

using windows_clock::ClockMode;
using windows_clock::MillisecondClock;
using windows_clock::RestMethod;

ULONGLONG processTime100ns() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](FILETIME t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return value(kernel) + value(user);
}

ULONGLONG wallTime100ns() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return ULONGLONG(count.QuadPart / frequency.QuadPart * 10000000 +
                     count.QuadPart % frequency.QuadPart * 10000000 / frequency.QuadPart);
}

struct Polling {
    std::vector<DWORD> steps;  // between one millisecond read and the next
    int mostReadsOfOne = 1;
    ULONGLONG processTime = 0, wallTime = 0;
};

// Polls until `count` milliseconds have gone by.
Polling poll(const std::function<DWORD()>& read, size_t count) {
    Polling p;
    p.steps.reserve(count);
    const ULONGLONG processStart = processTime100ns(), wallStart = wallTime100ns();
    DWORD last = read();
    int readsOfLast = 1;
    while (p.steps.size() < count) {
        DWORD now = read();
        if (now == last) {
            p.mostReadsOfOne = std::max(p.mostReadsOfOne, ++readsOfLast);
            continue;
        }
        p.steps.push_back(now - last);
        last = now;
        readsOfLast = 1;
    }
    p.processTime = processTime100ns() - processStart;
    p.wallTime = wallTime100ns() - wallStart;
    return p;
}

void expectResting(const Polling& p) {
    // In order, never back; a step of more than one millisecond is only a late wake-up of a
    // loaded machine, so most steps are exactly one.
    for (DWORD step : p.steps) ASSERT_LT(step, 1000u) << "the clock went back";
    std::vector<DWORD> sorted = p.steps;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted[sorted.size() / 2], 1u) << "the median step";
    // A millisecond answers two readings at once; the third waits for the next.
    EXPECT_LE(p.mostReadsOfOne, 2);
    // Asleep, not spinning: the processor time is a small part of the wall time.
    EXPECT_LT(p.processTime, p.wallTime / 5)
        << "processor " << p.processTime / 10 << " us over " << p.wallTime / 10 << " us of polling";
}

TEST(RestingClock, APollingCallerGetsEachMillisecondAndSleepsBetween) {
    for (RestMethod method : {RestMethod::HighResolutionTimer, RestMethod::Sleep}) {
        MillisecondClock clock(ClockMode::Rest, method);
        SCOPED_TRACE(clock.method() == RestMethod::Sleep ? "Sleep" : "high-resolution timer");
        expectResting(poll([&] { return clock.read(); }, 1000));
    }
}

// The program's own calls, through <windows.h>'s declaration and the import slot the compiler
// reads, reach the resting clock, and its milliseconds are the system's.
TEST(RestingClock, TheProgramsTimeGetTimeIsTheRestingOne) {
    ASSERT_EQ(std::getenv("ZT_CLOCK"), nullptr) << "the test runs with the default clock";
    expectResting(poll([] { return timeGetTime(); }, 500));
    DWORD before = GetTickCount();
    DWORD ours = timeGetTime();
    DWORD after = GetTickCount();
    // GetTickCount counts the same milliseconds since the start, in the system timer's steps.
    EXPECT_LE(before - 100, ours);
    EXPECT_LE(ours, after + 100);
}

TEST(RestingClock, TheSpinningClockAnswersAtOnce) {
    MillisecondClock clock(ClockMode::Spin, RestMethod::HighResolutionTimer);
    // 30 ms of polling: the spinning clock answers one millisecond thousands of times.
    Polling p = poll([&] { return clock.read(); }, 30);
    EXPECT_GT(p.mostReadsOfOne, 2);
}

// ZT_CLOCK chooses the clock; a value it does not know is reported in one line and the resting
// clock used.
TEST(RestingClock, TheEnvironmentChoosesTheClock) {
    struct Case {
        const char* value;
        ClockMode mode;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, ClockMode::Rest, ""},
        {"rest", ClockMode::Rest, ""},
        {"spin", ClockMode::Spin, ""},
        {"fast", ClockMode::Rest, "ZT_CLOCK='fast' is not rest or spin: using rest.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // An empty value removes the variable: the C runtime keeps no empty ones.
        ASSERT_EQ(_putenv_s("ZT_CLOCK", c.value ? c.value : ""), 0);
        ::testing::internal::CaptureStderr();
        ClockMode mode = windows_clock::clockModeFromEnvironment();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(mode, c.mode);
    }
    ASSERT_EQ(_putenv_s("ZT_CLOCK", ""), 0);
}

}  // namespace
