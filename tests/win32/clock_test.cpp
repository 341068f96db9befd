/*
 * Checks timeGetTime against a scripted host clock that moves on with each reading, and with no
 * host set.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "win32_fixture.h"

namespace {

TEST_F(Win32Test, ClockWrapsAt32Bits) {
    host.setTime(0xFFFFFFF0u);
    host.setStepPerReading(0x18);
    DWORD before = timeGetTime();
    // 0xFFFFFFF0 plus the step 0x18 is 0x100000008, of which 32 bits keep 8.
    DWORD after = timeGetTime();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    EXPECT_EQ(after, 0x00000008u);
    // The program's unsigned difference still sees the 24 ms that passed.
    EXPECT_EQ(static_cast<DWORD>(after - before), 24u);
    EXPECT_EQ(host.readings(), 2u) << "one host reading a call";
}

TEST(Win32WithoutHost, ClockReadsZero) {
    host::setCurrent(nullptr);
    EXPECT_EQ(timeGetTime(), 0u);
}

}  // namespace
