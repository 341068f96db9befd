// What the hosts (the desktop's and the page's) and the tools around the program agree on, each
// said once: the virtual keys a host can name and their values (the real platform's), the five
// keys the program reads, the controller's button order and its D-pad, the desktop's format, and
// how a picture is fitted to a room of another size. Nothing here needs SDL, the browser or the
// Windows-shaped headers; web/page.js repeats what it must and a test holds it to this file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace host::facts {

// ---- virtual keys, valued as the platform values them ----
inline constexpr uint32_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                          kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
                          kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
                          kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                          kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E,
                          kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D,
                          kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70;
// Letters and digits are their capital ASCII codes; the keypad's digits and F1 to F12 follow on.
inline constexpr uint32_t letterKey(char c) {
    return uint32_t(c);
}
inline constexpr uint32_t numpadKey(int digit) {
    return kVkNumpad0 + uint32_t(digit);
}
inline constexpr uint32_t functionKey(int n) {
    return kVkF1 + uint32_t(n - 1);
}

// The keys a host hands the program, with the names a player writes for them (in the key map
// file). Letters ("A") and digits ("0") are named by themselves.
struct NamedKey {
    std::string_view name;
    uint32_t virtualKey;
};
inline constexpr NamedKey kNamedKeys[] = {
    {"Backspace", kVkBack},
    {"Tab", kVkTab},
    {"Return", kVkReturn},
    {"Shift", kVkShift},
    {"Ctrl", kVkControl},
    {"Alt", kVkMenu},
    {"Pause", kVkPause},
    {"CapsLock", kVkCapital},
    {"Escape", kVkEscape},
    {"Space", kVkSpace},
    {"PageUp", kVkPrior},
    {"PageDown", kVkNext},
    {"End", kVkEnd},
    {"Home", kVkHome},
    {"Left", kVkLeft},
    {"Up", kVkUp},
    {"Right", kVkRight},
    {"Down", kVkDown},
    {"Insert", kVkInsert},
    {"Delete", kVkDelete},
    {"Keypad0", numpadKey(0)},
    {"Keypad1", numpadKey(1)},
    {"Keypad2", numpadKey(2)},
    {"Keypad3", numpadKey(3)},
    {"Keypad4", numpadKey(4)},
    {"Keypad5", numpadKey(5)},
    {"Keypad6", numpadKey(6)},
    {"Keypad7", numpadKey(7)},
    {"Keypad8", numpadKey(8)},
    {"Keypad9", numpadKey(9)},
    {"KeypadMultiply", kVkMultiply},
    {"KeypadPlus", kVkAdd},
    {"KeypadMinus", kVkSubtract},
    {"KeypadPeriod", kVkDecimal},
    {"KeypadDivide", kVkDivide},
    {"F1", functionKey(1)},
    {"F2", functionKey(2)},
    {"F3", functionKey(3)},
    {"F4", functionKey(4)},
    {"F5", functionKey(5)},
    {"F6", functionKey(6)},
    {"F7", functionKey(7)},
    {"F8", functionKey(8)},
    {"F9", functionKey(9)},
    {"F10", functionKey(10)},
    {"F11", functionKey(11)},
    {"F12", functionKey(12)},
};

// Whether a host passes this virtual key on to the program.
inline constexpr bool nameableKey(uint32_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return true;
    return std::any_of(std::begin(kNamedKeys), std::end(kNamedKeys),
                       [vk](const NamedKey& k) { return k.virtualKey == vk; });
}

// The virtual key of a name (letters in either case, the rest as listed); 0 for none.
inline constexpr uint32_t keyNamed(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '0' && c <= '9') return uint32_t(c);
        if (c >= 'A' && c <= 'Z') return uint32_t(c);
        if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 'A');
    }
    for (const NamedKey& k : kNamedKeys)
        if (k.name == name) return k.virtualKey;
    return 0;
}

// ---- the program's keys ----
// The five controls the program reads from the keyboard, in the order its input step reads them,
// each with its key and the name a key map file gives it.
struct ProgramKey {
    std::string_view control;
    uint32_t virtualKey;
};
inline constexpr ProgramKey kProgramKeys[] = {
    {"up", kVkUp}, {"down", kVkDown}, {"left", kVkLeft}, {"right", kVkRight}, {"fire", kVkSpace},
};

// ---- game controllers ----
// A standard pad's buttons in DirectInput's order, the south face button first (button 0).
enum class PadButton {
    South,
    East,
    West,
    North,
    LeftShoulder,
    RightShoulder,
    Back,
    Start,
    LeftStick,
    RightStick,
    Guide,
};
inline constexpr PadButton kButtonOrder[] = {
    PadButton::South,        PadButton::East,          PadButton::West,  PadButton::North,
    PadButton::LeftShoulder, PadButton::RightShoulder, PadButton::Back,  PadButton::Start,
    PadButton::LeftStick,    PadButton::RightStick,    PadButton::Guide,
};

// The stick's ends and a pressed button, as DirectInput reports them.
inline constexpr int32_t kAxisLow = 0, kAxisHigh = 65535;
inline constexpr uint8_t kButtonDown = 0x80;

// The D-pad is the stick at full deflection, as a pad's driver reports it to DirectInput: a
// pressed direction overrides the stick on its axis.
inline constexpr void dpadAsStick(bool left, bool right, bool up, bool down, int32_t& x,
                                  int32_t& y) {
    if (left) x = kAxisLow;
    if (right) x = kAxisHigh;
    if (up) y = kAxisLow;
    if (down) y = kAxisHigh;
}

// ---- the display ----
// The desktop formats a host reports, as D3DFORMAT codes; a page's canvas is always the first.
inline constexpr uint32_t kFormatX8R8G8B8 = 22, kFormatR5G6B5 = 23, kFormatX1R5G5B5 = 24;

// A picture fitted to a room of another size (a fullscreen window, a web page) is shown at a
// whole-number scale when that is at least this share of the fitted scale, so each pixel stays a
// sharp square: at most an eighth of the room's height (or width) is left black for it. Seven
// eighths is exact in binary, so the page's arithmetic and the desktop's agree at the edge.
inline constexpr double kWholeScaleShare = 0.875;

}  // namespace host::facts
