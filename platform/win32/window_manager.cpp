// Window classes and windows. A window is a host window: its HWND is the host window id.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/win32/code_page.h"
#include "platform/common/window_handle.h"
#include "platform/win32/window_registry.h"

namespace {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    WNDCLASSA desc{};
};

struct Window {
    host::WindowId id = 0;
    const WindowClass* windowClass = nullptr;
};

// Windows point at their class, so classes stay where they were made.
std::deque<WindowClass> classes;
std::vector<Window> windows;

// Class atoms live in the range the platform gives registered classes.
constexpr ATOM kFirstClassAtom = 0xC000;

// The frame and caption sizes of a fixed top-level window, in pixels.
constexpr int kDialogFrameWidth = 3;
constexpr int kDialogFrameHeight = 3;
constexpr int kCaptionHeight = 19;

// The client size when the caller leaves the size to the platform.
constexpr int kDefaultClientWidth = 640;
constexpr int kDefaultClientHeight = 480;

bool sameClassName(const std::string& a, const char* b) {
    // Class names compare without regard to ASCII case, as the platform's do.
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A class name argument is either a string or an atom in the low word (MAKEINTATOM).
const WindowClass* findClass(LPCSTR name) {
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if (value == 0) return nullptr;
    for (const WindowClass& c : classes) {
        if (value <= 0xFFFF ? c.atom == value : sameClassName(c.name, name)) return &c;
    }
    return nullptr;
}

Window* findWindow(HWND hwnd) {
    host::WindowId id = platform::windowIdOf(hwnd);
    // A handle that is not exactly one of ours (stray high bits included) names no window.
    if (id == 0 || platform::handleOf(id) != hwnd) return nullptr;
    auto it =
        std::find_if(windows.begin(), windows.end(), [id](const Window& w) { return w.id == id; });
    return it == windows.end() ? nullptr : &*it;
}

// Stock objects and standard cursors are process-wide handles that nothing ever frees.
struct StockObject {
    int unused;
};
StockObject stockObjects[20];
HICON__ standardCursors[140];
constexpr uintptr_t kFirstStandardCursor = 32512;  // IDC_ARROW

}  // namespace

namespace win32 {

HWND windowForHostEvent(host::WindowId id) {
    if (windows.empty()) return nullptr;
    if (id == 0) return platform::handleOf(windows.back().id);
    Window* w = findWindow(platform::handleOf(id));
    return w ? platform::handleOf(w->id) : nullptr;
}

void resetWindows() {
    classes.clear();
    windows.clear();
}

}  // namespace win32

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpfnWndProc) return 0;
    LPCSTR name = lpWndClass->lpszClassName;
    // A class is registered by name; an atom or a missing name registers nothing.
    if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) return 0;
    if (findClass(name)) return 0;  // already registered
    if (classes.size() >= 0x10000u - kFirstClassAtom) return 0;
    WindowClass& c = classes.emplace_back();
    c.name = name;
    c.atom = static_cast<ATOM>(kFirstClassAtom + classes.size() - 1);
    c.desc = *lpWndClass;
    c.desc.lpszClassName = c.name.c_str();
    // The menu name is not kept: the class never shows a menu.
    c.desc.lpszMenuName = nullptr;
    return c.atom;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int, int,
                            int nWidth, int nHeight, HWND, HMENU, HINSTANCE, LPVOID) {
    host::Host* h = host::current();
    const WindowClass* windowClass = findClass(lpClassName);
    if (!h || !windowClass) return nullptr;

    // A top-level overlapped window always has a caption and a frame; a pop-up has what its
    // style asks for. Host windows never resize, so every frame is the fixed dialog frame.
    bool popup = (dwStyle & WS_POPUP) != 0;
    bool caption = !popup || (dwStyle & WS_CAPTION) == WS_CAPTION;
    bool frame = caption || (dwStyle & (WS_DLGFRAME | WS_THICKFRAME)) != 0;
    int clientWidth = kDefaultClientWidth;
    int clientHeight = kDefaultClientHeight;
    if (nWidth != CW_USEDEFAULT) {
        clientWidth = nWidth - (frame ? 2 * kDialogFrameWidth : 0);
        clientHeight =
            nHeight - (frame ? 2 * kDialogFrameHeight : 0) - (caption ? kCaptionHeight : 0);
    }

    std::string title = win32::ansiToUtf8(lpWindowName ? lpWindowName : "");
    host::WindowDesc desc;
    desc.title = title.c_str();
    desc.clientWidth = std::max(clientWidth, 1);
    desc.clientHeight = std::max(clientHeight, 1);
    desc.minimizeBox = (dwStyle & WS_MINIMIZEBOX) != 0;
    desc.visible = (dwStyle & WS_VISIBLE) != 0;
    host::WindowId id = h->createWindow(desc);
    if (id == 0) return nullptr;
    // No creation messages are sent: the host cannot take a refused window back, and the
    // program handles none of them.
    windows.push_back({id, windowClass});
    return platform::handleOf(id);
}

int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXDLGFRAME:
            return kDialogFrameWidth;
        case SM_CYDLGFRAME:
            return kDialogFrameHeight;
        case SM_CYCAPTION:
            return kCaptionHeight;
        default:
            return 0;  // what the platform answers for a metric it does not know
    }
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    // Only the standard cursors exist; a module has no cursor resources here.
    uintptr_t id = reinterpret_cast<uintptr_t>(lpCursorName);
    if (hInstance || id < kFirstStandardCursor || id >= kFirstStandardCursor + 140) return nullptr;
    return &standardCursors[id - kFirstStandardCursor];
}

HGDIOBJ WINAPI GetStockObject(int i) {
    if (i < 0 || i >= 20) return nullptr;
    return &stockObjects[i];
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    Window* w = findWindow(lpMsg->hwnd);
    if (!w) return 0;  // a thread message, or a window that is not ours
    return w->windowClass->desc.lpfnWndProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam,
                                            lpMsg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    // Nothing needs a default action here. WM_CLOSE in particular leaves the window as it is:
    // the host cannot take a window down, so closing is the window procedure's decision alone.
    return 0;
}
