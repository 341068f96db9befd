// PeekMessageA and TranslateMessage over the host's events. Host events become messages only when
// the program asks for one, so a message is taken, and the key state moves, one call at a time.
#include "platform/win32/message_queue.h"

#include <windows.h>

#include <cstddef>
#include <optional>

#include "platform/host/host.h"
#include "platform/win32/key_state.h"
#include "platform/win32/window_registry.h"

namespace {

// Messages taken from the host but not yet from the queue, oldest first. Fixed, so that play
// allocates nothing; when it is full, further host events wait in the host.
constexpr size_t kQueueCapacity = 256;
MSG queue[kQueueCapacity];
size_t queued = 0;

void removeAt(size_t index) {
    for (size_t i = index + 1; i < queued; ++i) queue[i - 1] = queue[i];
    --queued;
}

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

BOOL take(size_t index, LPMSG out, UINT removal) {
    MSG msg = queue[index];
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) msg.lParam = keyFlags(msg);
    *out = msg;
    if (removal & PM_REMOVE) {
        removeAt(index);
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
    queued = 0;
}

}  // namespace win32

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    for (size_t i = 0; i < queued; ++i)
        if (matches(queue[i], hWnd, wMsgFilterMin, wMsgFilterMax))
            return take(i, lpMsg, wRemoveMsg);

    host::Host* h = host::current();
    if (!h) return FALSE;
    host::Event event;
    while (queued < kQueueCapacity && h->pollEvent(event)) {
        std::optional<MSG> msg = messageFor(event);
        if (!msg) continue;
        queue[queued++] = *msg;
        if (matches(*msg, hWnd, wMsgFilterMin, wMsgFilterMax))
            return take(queued - 1, lpMsg, wRemoveMsg);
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
