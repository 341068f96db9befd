/*
 * Checks how classes and windows requested through the Win32 calls turn into host windows. Tests
 * register a class, create a window from it and read the record kept by the scripted host: client
 * size, title and flags. Registration has to come first, since creation looks the class up by name
 * or atom and makes no host window when it finds none. The test without a host runs outside the
 * fixture, so it clears the current host and resets the platform state itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/common/window_handle.h"
#include "win32_fixture.h"

namespace {

// Only the address matters: it serves as a module handle that is not null.
HINSTANCE__ instanceObject;
HINSTANCE const instance = &instanceObject;

TEST_F(Win32Test, GameWindowHasAClientAreaOf480By640) {
    // The class and window exactly as the game makes them.
    WNDCLASSA wc{};
    wc.lpfnWndProc = firstProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "BASE";
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_NE(wc.hCursor, nullptr);
    EXPECT_NE(wc.hbrBackground, nullptr);

    // The size passed to CreateWindowExA is the outer one, so the frame is added twice and the
    // caption once. The layer must take off the same amounts to arrive at 480 by 640; with a frame
    // of 3, for example, a width of 486 gives 480.
    int frameX = GetSystemMetrics(SM_CXDLGFRAME);
    int frameY = GetSystemMetrics(SM_CYDLGFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_GT(frameX, 0);
    EXPECT_GT(caption, 0);
    HWND hwnd = CreateWindowExA(0, "BASE", "Zantoria", WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX,
                                CW_USEDEFAULT, CW_USEDEFAULT, 480 + 2 * frameX,
                                640 + 2 * frameY + caption, nullptr, nullptr, instance, nullptr);

    // Stops the test before the reference below is bound to an element that may not exist.
    ASSERT_EQ(host.windows().size(), 1u);
    const host::ScriptedHost::WindowRecord& w = host.windows()[0];
    EXPECT_EQ(w.desc.clientWidth, 480);
    EXPECT_EQ(w.desc.clientHeight, 640);
    EXPECT_EQ(w.title, "Zantoria");
    EXPECT_TRUE(w.desc.minimizeBox);
    EXPECT_TRUE(w.desc.visible);
    // The device presents to the window through its handle.
    EXPECT_EQ(platform::windowIdOf(hwnd), 1u);
}

TEST_F(Win32Test, WindowStyleDecidesFramesAndFlags) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = firstProc;
    wc.lpszClassName = "plain";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // A pop-up without a caption has no frame; an invisible window without a minimise box
    // asks the host for neither.
    CreateWindowExA(0, "plain", nullptr, WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                    nullptr);
    ASSERT_EQ(host.windows().size(), 1u);
    EXPECT_EQ(host.windows()[0].desc.clientWidth, 300);
    EXPECT_EQ(host.windows()[0].desc.clientHeight, 200);
    EXPECT_FALSE(host.windows()[0].desc.minimizeBox);
    EXPECT_FALSE(host.windows()[0].desc.visible);
    // The null title reaches the host as an empty string.
    EXPECT_EQ(host.windows()[0].title, "");
}

TEST_F(Win32Test, ClassesAreFoundByNameInAnyCaseOrByAtom) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = firstProc;
    wc.lpszClassName = "BASE";
    ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(RegisterClassA(&wc), 0) << "a second class of the same name";
    wc.lpszClassName = "base";
    EXPECT_EQ(RegisterClassA(&wc), 0) << "names differ only in case";

    EXPECT_NE(
        CreateWindowExA(0, "Base", "a", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // An atom is passed as a small integer in place of the name pointer, so it has to be
    // recognised before the name is read as text.
    LPCSTR byAtom = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
    EXPECT_NE(
        CreateWindowExA(0, byAtom, "b", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(
        CreateWindowExA(0, "other", "c", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // The two windows are those made through "Base" and through the atom.
    EXPECT_EQ(host.windows().size(), 2u) << "an unknown class makes no host window";
}

TEST_F(Win32Test, ClassWithoutProcedureIsRefused) {
    WNDCLASSA wc{};
    wc.lpszClassName = "noproc";
    // The procedure pointer is still null from the zeroed structure.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST_F(Win32Test, WindowTitleIsShiftJis) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = firstProc;
    wc.lpszClassName = "BASE";
    RegisterClassA(&wc);
    // Three double-byte Shift-JIS characters, six bytes in all, have to arrive as nine bytes of
    // UTF-8.
    CreateWindowExA(0, "BASE", "\x83\x51\x81\x5B\x83\x80", WS_VISIBLE, 0, 0, 100, 100, nullptr,
                    nullptr, nullptr, nullptr);
    ASSERT_EQ(host.windows().size(), 1u);
    EXPECT_EQ(host.windows()[0].title, "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");  // ゲーム
}

TEST_F(Win32Test, StandardCursorsAndStockObjectsExist) {
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // Modules carry no cursor resources here.
    EXPECT_EQ(LoadCursorA(instance, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), GetStockObject(WHITE_BRUSH + 1));
    // WHITE_BRUSH is 0, so -1 lies just below the first stock object.
    EXPECT_EQ(GetStockObject(-1), nullptr);
}

// A plain TEST, because the fixture's SetUp would install a host.
TEST(Win32WithoutHost, CreateWindowFails) {
    host::setCurrent(nullptr);
    win32::resetPlatformState();
    WNDCLASSA wc{};
    wc.lpfnWndProc = firstProc;
    wc.lpszClassName = "BASE";
    RegisterClassA(&wc);
    EXPECT_EQ(CreateWindowExA(0, "BASE", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // Drops the class registered above so that it does not outlive the test.
    win32::resetPlatformState();
}

}  // namespace
