/*
 * Feeds scripted host events through PeekMessageA and checks the messages, key states and
 * window-procedure calls that come out. Tests push host events into the fixture's host and take
 * them as messages; the dispatch tests pass the MSG on to DispatchMessageA, whose effect shows in
 * the shared procCalls list. Key state changes when a key message is removed, not when its event
 * is pushed, so the order of pushes, peeks and GetKeyState checks matters. A window has to exist
 * before its events are built, because they carry an id taken from its handle.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/common/window_handle.h"
#include "win32_fixture.h"

namespace {

// The id is computed from the handle alone, so a made-up handle such as handleOf(42) can address a
// window that was never created. Close and focus events leave key at 0.
host::Event event(host::EventKind kind, HWND hwnd, uint32_t key = 0) {
    host::Event e;
    e.kind = kind;
    e.window = platform::windowIdOf(hwnd);
    e.virtualKey = key;
    return e;
}

// Looks at bit 0x80 and ignores the toggle in bit 0, so a released key whose state is 0x01 counts
// as up.
bool down(int key) {
    return (GetKeyState(key) & 0x80) != 0;
}

TEST_F(Win32Test, EachPeekTakesOneMessageInArrivalOrder) {
    HWND hwnd = makeWindow("BASE", firstProc);
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_UP));
    host.pushEvent(event(host::EventKind::KeyUp, hwnd, VK_UP));
    host.pushEvent(event(host::EventKind::FocusLost, hwnd));
    host.pushEvent(event(host::EventKind::Close, hwnd));

    struct Expected {
        UINT message;
        WPARAM wParam;
    };
    const Expected expected[] = {
        {WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}, {WM_KILLFOCUS, 0}, {WM_CLOSE, 0}};
    // The baseline is read after the pushes, and each peek must lower it by exactly one. A peek
    // that drained the host in one go would fail on the first pass.
    size_t pending = host.pendingEvents();
    for (const Expected& e : expected) {
        MSG msg{};
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, hwnd);
        EXPECT_EQ(msg.message, e.message);
        EXPECT_EQ(msg.wParam, e.wParam);
        // One host event a call: the rest wait where they were.
        EXPECT_EQ(host.pendingEvents(), --pending);
    }
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, EmptyQueueGivesFalse) {
    makeWindow("BASE", firstProc);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A null MSG pointer is accepted as well when there is nothing to deliver.
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, NoRemoveLeavesTheMessageAndTheKeyState) {
    HWND hwnd = makeWindow("BASE", firstProc);
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_SPACE));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The message was only looked at, so the press is not applied until the removing peek below
    // takes it.
    EXPECT_FALSE(down(VK_SPACE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_TRUE(down(VK_SPACE));
    // The earlier look must not have left a second copy behind.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, KeyStateFollowsTheMessagesTaken) {
    HWND hwnd = makeWindow("BASE", firstProc);
    // Space is never released by a key-up here, so it is the one key still held when focus is
    // lost.
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_LEFT));
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_SPACE));
    host.pushEvent(event(host::EventKind::KeyUp, hwnd, VK_LEFT));
    host.pushEvent(event(host::EventKind::FocusLost, hwnd));

    // Waiting in the host, the press is not yet seen.
    EXPECT_FALSE(down(VK_LEFT));
    MSG msg{};
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_TRUE(down(VK_LEFT));
    // GetKeyState returns a signed 16-bit value, so a negative result means bit 0x8000 is set.
    // Callers may test the sign or bit 0x80, and both have to agree.
    EXPECT_LT(GetKeyState(VK_LEFT), 0) << "the high bit is set as well";
    EXPECT_FALSE(down(VK_SPACE));
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_TRUE(down(VK_LEFT));
    EXPECT_TRUE(down(VK_SPACE));
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_FALSE(down(VK_LEFT));
    EXPECT_TRUE(down(VK_SPACE));
    // Losing focus releases every held key without a key-up message.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // Shows that the fourth peek took the focus event, which ties the release of Space to it.
    EXPECT_EQ(msg.message, WM_KILLFOCUS);
    EXPECT_FALSE(down(VK_SPACE));
    EXPECT_FALSE(down(VK_LEFT));
}

// Only a change from up to down flips the toggle in bit 0. The state after each of the four
// messages is therefore 0x81, 0x81, 0x01 and 0x80.
TEST_F(Win32Test, RepeatedPressesKeepTheKeyDownAndToggleOnce) {
    HWND hwnd = makeWindow("BASE", firstProc);
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_UP));
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_UP));  // auto-repeat
    host.pushEvent(event(host::EventKind::KeyUp, hwnd, VK_UP));
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, VK_UP));

    MSG msg{};
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // The low 16 bits of lParam hold the repeat count, here 1. Bit 30 tells whether the key was
    // down before the message, and bit 31 is set for a release.
    EXPECT_EQ(msg.lParam, 1) << "first press: previous state up";
    EXPECT_EQ(GetKeyState(VK_UP) & 0x81, 0x81);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(msg.lParam, 0x40000001) << "repeat: previous state down";
    EXPECT_EQ(GetKeyState(VK_UP) & 0x81, 0x81);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // A release has bits 31 and 30 set along with the count of 1. The cast compares the low 32
    // bits, so sign extension in a wider LPARAM does not matter.
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), 0xC0000001u);
    EXPECT_EQ(GetKeyState(VK_UP), 0x01) << "released, still toggled";
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(GetKeyState(VK_UP) & 0x81, 0x80) << "the second press toggles back";
}

TEST_F(Win32Test, KeyStateRangeIsGuarded) {
    // Virtual keys run from 0 to 255, so -1 and 256 are the nearest values outside on either side.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
    HWND hwnd = makeWindow("BASE", firstProc);
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, 300));  // no such virtual key
    host.pushEvent(event(host::EventKind::KeyDown, hwnd, 0));
    MSG msg{};
    // Neither key 300 nor key 0 may turn into a message, so one failed peek covers both events.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, CloseReachesTheClassProcedureThroughDispatch) {
    HWND first = makeWindow("first", firstProc);
    HWND second = makeWindow("second", secondProc);
    host.pushEvent(event(host::EventKind::Close, first));
    host.pushEvent(event(host::EventKind::KeyDown, second, VK_RIGHT));

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(procCalls.size(), 0u) << "taking a message does not run the procedure";
    TranslateMessage(&msg);
    // firstProc answers WM_CLOSE with 1, while secondProc answers everything with 7. The result
    // alone thus tells which class procedure ran.
    EXPECT_EQ(DispatchMessageA(&msg), 1) << "the procedure's result comes back";
    ASSERT_EQ(procCalls.size(), 1u);
    EXPECT_EQ(procCalls[0].procedure, 1);
    EXPECT_EQ(procCalls[0].hwnd, first);
    EXPECT_EQ(procCalls[0].message, static_cast<UINT>(WM_CLOSE));

    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A key-down counts as translatable, and the call must leave the MSG fit for the dispatch that
    // follows.
    EXPECT_TRUE(TranslateMessage(&msg));
    EXPECT_EQ(DispatchMessageA(&msg), 7);
    ASSERT_EQ(procCalls.size(), 2u);
    EXPECT_EQ(procCalls[1].procedure, 2);
    EXPECT_EQ(procCalls[1].hwnd, second);
    EXPECT_EQ(procCalls[1].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(procCalls[1].wParam, static_cast<WPARAM>(VK_RIGHT));
}

// Tries a null window, a handle that belongs to no window and a null MSG. Unlike a host event for
// window 0, a message with a null window does not fall back to the window made last.
TEST_F(Win32Test, DispatchWithoutAWindowCallsNothing) {
    makeWindow("BASE", firstProc);
    MSG msg{};
    msg.message = WM_CLOSE;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    msg.hwnd = platform::handleOf(99);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_TRUE(procCalls.empty());
}

TEST_F(Win32Test, EventsGoToTheirWindowOrTheLastOne) {
    HWND first = makeWindow("first", firstProc);
    HWND second = makeWindow("second", secondProc);
    host::Event unnamed;
    unnamed.kind = host::EventKind::Close;
    host.pushEvent(unnamed);  // window 0: the window made last
    host.pushEvent(event(host::EventKind::Close, platform::handleOf(42)));  // not ours: dropped
    host.pushEvent(event(host::EventKind::Close, first));

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, second);
    // The event for window 42 lies between the two valid ones. This peek has to pass over it and
    // still deliver the next, instead of reporting an empty queue.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, first);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, FiltersLeaveOtherMessagesQueuedInOrder) {
    HWND first = makeWindow("first", firstProc);
    HWND second = makeWindow("second", secondProc);
    host.pushEvent(event(host::EventKind::KeyDown, first, VK_UP));
    host.pushEvent(event(host::EventKind::Close, first));
    host.pushEvent(event(host::EventKind::KeyDown, second, VK_DOWN));

    MSG msg{};
    // The window filter must look past two older messages for the first window, and both have to
    // stay queued. A message range of 0 to 0 lets every message through.
    ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_DOWN));
    EXPECT_FALSE(down(VK_UP)) << "skipped messages are not taken";
    // An equal minimum and maximum select a single message, so the older key-down is passed over
    // again.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.hwnd, first);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, FilteredOutMessagesBeyondTheQueueWaitInTheHostAndAreNotLost) {
    HWND first = makeWindow("first", firstProc);
    HWND second = makeWindow("second", secondProc);
    const int skipped = 300;  // more than the queue holds
    // Even numbers are presses and odd ones releases, while the letter cycles through 26 keys:
    // event 0 is A down, event 1 is B up, event 26 is A down again. A lost or swapped neighbour
    // therefore shows up as a wrong key or kind.
    for (int i = 0; i < skipped; ++i)
        host.pushEvent(
            event(i % 2 ? host::EventKind::KeyUp : host::EventKind::KeyDown, first, 'A' + i % 26));
    host.pushEvent(event(host::EventKind::Close, second));

    MSG msg{};
    // The queue fills before the second window's message comes up; it stays in the host.
    EXPECT_FALSE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    // No exact count is asked for, so the test relies only on the queue holding fewer than the 301
    // events pushed.
    EXPECT_GT(host.pendingEvents(), 0u);
    // The queue has to refill from the host as it empties, with the older queued messages coming
    // out before the newly fetched ones.
    for (int i = 0; i < skipped; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << i;
        EXPECT_EQ(msg.hwnd, first);
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A' + i % 26)) << i;
        EXPECT_EQ(msg.message, static_cast<UINT>(i % 2 ? WM_KEYUP : WM_KEYDOWN)) << i;
    }
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, second);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, DefaultProcedureLeavesTheWindowOnClose) {
    HWND hwnd = makeWindow("BASE", firstProc);
    // On Windows the default handling of WM_CLOSE destroys the window. This layer returns 0 and
    // keeps it.
    EXPECT_EQ(DefWindowProcA(hwnd, WM_CLOSE, 0, 0), 0);
    // The window still takes messages.
    host.pushEvent(event(host::EventKind::Close, hwnd));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The 1 comes from firstProc, so the handle still leads to its class procedure.
    EXPECT_EQ(DispatchMessageA(&msg), 1);
}

}  // namespace
