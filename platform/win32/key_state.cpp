#include "platform/win32/key_state.h"

#include <cstdint>

namespace {

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

// One byte a virtual key: bit 0x80 while down, bit 0x01 flipped by every press.
uint8_t keys[256];

}  // namespace

namespace win32 {

bool keyDown(WPARAM virtualKey) {
    return virtualKey < 256 && (keys[virtualKey] & kDown) != 0;
}

void noteKeyMessage(UINT message, WPARAM virtualKey) {
    if (virtualKey >= 256) return;
    uint8_t& key = keys[virtualKey];
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        // An auto-repeated press does not toggle again.
        if (!(key & kDown)) key ^= kToggled;
        key |= kDown;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        key &= static_cast<uint8_t>(~kDown);
    }
}

void releaseHeldKeys() {
    for (uint8_t& key : keys) key &= static_cast<uint8_t>(~kDown);
}

void resetKeyState() {
    for (uint8_t& key : keys) key = 0;
}

}  // namespace win32

SHORT WINAPI GetKeyState(int nVirtKey) {
    if (nVirtKey < 0 || nVirtKey >= 256) return 0;
    uint8_t key = keys[nVirtKey];
    // A held key reads with every high bit set (0xFF80), as the platform returns it, so both
    // "negative" and "bit 0x80" tests see it.
    uint16_t value = (key & kDown) ? 0xFF80 : 0;
    if (key & kToggled) value |= 0x0001;
    return static_cast<SHORT>(value);
}
