// PeekMessageA and TranslateMessage over the host's events. Host events become messages only when
// the program asks for one, so a message is taken, and the key state moves, one call at a time.
#include "platform/win32/message_queue.h"

#include <windows.h>

#include <deque>
#include <iterator>
#include <optional>

#include "platform/host/host.h"
#include "platform/win32/key_state.h"
#include "platform/win32/window_registry.h"

namespace {

std::deque<MSG> queue;

std::optional<MSG> messageFor(const host::Event& event) {
    MSG msg{};
    msg.hwnd = win32::windowForHostEvent(event.window);
    if (!msg.hwnd) return std::nullopt;  // no window of ours hears it
    switch (event.kind) {
        case host::EventKind::Close:
            msg.message = WM_CLOSE;
            break;
        case host::EventKind::KeyDown:
        case host::EventKind::KeyUp:
            if (event.virtualKey == 0 || event.virtualKey >= 256) return std::nullopt;
            msg.message = event.kind == host::EventKind::KeyDown ? WM_KEYDOWN : WM_KEYUP;
            msg.wParam = event.virtualKey;
            break;
        case host::EventKind::FocusLost:
            msg.message = WM_KILLFOCUS;  // wParam 0: the focus goes to no window of ours
            break;
    }
    // time and pt stay 0: reading the clock here would add readings the program never made.
    return msg;
}

bool matches(const MSG& msg, HWND filter, UINT first, UINT last) {
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd) return false;  // thread messages only
    } else if (filter && msg.hwnd != filter) {
        return false;
    }
    if (first == 0 && last == 0) return true;
    return msg.message >= first && msg.message <= last;
}

// The key-message flags in lParam: repeat count 1, bit 30 the previous state, bit 31 a release.
LPARAM keyFlags(const MSG& msg) {
    if (msg.message == WM_KEYUP) return static_cast<LPARAM>(0xC0000001u);
    return win32::keyDown(msg.wParam) ? static_cast<LPARAM>(0x40000001u) : 1;
}

BOOL take(std::deque<MSG>::iterator it, LPMSG out, UINT removal) {
    MSG msg = *it;
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) msg.lParam = keyFlags(msg);
    *out = msg;
    if (removal & PM_REMOVE) {
        queue.erase(it);
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
            win32::noteKeyMessage(msg.message, msg.wParam);
        else if (msg.message == WM_KILLFOCUS)
            win32::releaseHeldKeys();
    }
    return TRUE;
}

}  // namespace

namespace win32 {

void resetMessageQueue() {
    queue.clear();
}

}  // namespace win32

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (matches(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) return take(it, lpMsg, wRemoveMsg);

    host::Host* h = host::current();
    if (!h) return FALSE;
    host::Event event;
    while (h->pollEvent(event)) {
        std::optional<MSG> msg = messageFor(event);
        if (!msg) continue;
        queue.push_back(*msg);
        if (matches(*msg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return take(std::prev(queue.end()), lpMsg, wRemoveMsg);
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    // No character messages are made: nothing reads text. Key messages still count as
    // translated, as the platform reports them.
    if (!lpMsg) return FALSE;
    switch (lpMsg->message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return TRUE;
        default:
            return FALSE;
    }
}
