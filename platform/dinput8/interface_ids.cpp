// The interface ids and the predefined joystick format, with the platform's values.
#include <dinput.h>

#include <cstddef>

// Defines the ids and the joystick format that the device code compares against. The format is
// built from the bottom up: object kinds, type bits, one table entry for each slot of DIJOYSTATE,
// and last the header that points at the table. JoystickDevice::SetDataFormat accepts this header
// or a field-by-field copy that still points at the same table, so an equal table at another
// address is refused.
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID IID_IDirectInput8W = {
    0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID IID_IDirectInputDevice8A = {
    0x54D41080, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};

namespace {

// The object kinds of the joystick format, each as the axis, slider or point-of-view it names.
constexpr GUID axisGuid(DWORD data1) {
    // The kinds below differ only in their first 32 bits, so the shared rest is written once.
    return {data1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
}
const GUID kXAxis = axisGuid(0xA36D02E0);
const GUID kYAxis = axisGuid(0xA36D02E1);
const GUID kZAxis = axisGuid(0xA36D02E2);
const GUID kRxAxis = axisGuid(0xA36D02F4);
const GUID kRyAxis = axisGuid(0xA36D02F5);
const GUID kRzAxis = axisGuid(0xA36D02E3);
const GUID kSlider = axisGuid(0xA36D02E4);
const GUID kPov = axisGuid(0xA36D02F2);

// Object type bits: any instance, optional (a device without the object still takes the format).
constexpr DWORD kAnyOptional = 0x80FFFF00;
// The kind sits in the low byte, clear in kAnyOptional, so the OR loses nothing: an axis becomes
// 0x80FFFF03.
constexpr DWORD kAxis = kAnyOptional | 0x03;
constexpr DWORD kPovType = kAnyOptional | 0x10;
constexpr DWORD kButton = kAnyOptional | 0x0C;

constexpr DWORD offsetOf(size_t offset) {
    return static_cast<DWORD>(offset);
}

// The offsets follow DIJOYSTATE without gaps: six axes at 0 to 20, sliders at 24 and 28, hats at
// 32 to 44, buttons from 48, so button 5 lands at 53. Buttons carry no GUID and are matched by
// type alone. The array is not const because rgodf is a pointer to non-const.
DIOBJECTDATAFORMAT joystickObjects[] = {
    {&kXAxis, offsetOf(offsetof(DIJOYSTATE, lX)), kAxis, 0},
    {&kYAxis, offsetOf(offsetof(DIJOYSTATE, lY)), kAxis, 0},
    {&kZAxis, offsetOf(offsetof(DIJOYSTATE, lZ)), kAxis, 0},
    {&kRxAxis, offsetOf(offsetof(DIJOYSTATE, lRx)), kAxis, 0},
    {&kRyAxis, offsetOf(offsetof(DIJOYSTATE, lRy)), kAxis, 0},
    {&kRzAxis, offsetOf(offsetof(DIJOYSTATE, lRz)), kAxis, 0},
    {&kSlider, offsetOf(offsetof(DIJOYSTATE, rglSlider)), kAxis, 0},
    {&kSlider, offsetOf(offsetof(DIJOYSTATE, rglSlider) + 4), kAxis, 0},
    {&kPov, offsetOf(offsetof(DIJOYSTATE, rgdwPOV)), kPovType, 0},
    {&kPov, offsetOf(offsetof(DIJOYSTATE, rgdwPOV) + 4), kPovType, 0},
    {&kPov, offsetOf(offsetof(DIJOYSTATE, rgdwPOV) + 8), kPovType, 0},
    {&kPov, offsetOf(offsetof(DIJOYSTATE, rgdwPOV) + 12), kPovType, 0},
#define ZT_BUTTON(i) \
    { nullptr, offsetOf(offsetof(DIJOYSTATE, rgbButtons) + (i)), kButton, 0 }
    ZT_BUTTON(0),
    ZT_BUTTON(1),
    ZT_BUTTON(2),
    ZT_BUTTON(3),
    ZT_BUTTON(4),
    ZT_BUTTON(5),
    ZT_BUTTON(6),
    ZT_BUTTON(7),
    ZT_BUTTON(8),
    ZT_BUTTON(9),
    ZT_BUTTON(10),
    ZT_BUTTON(11),
    ZT_BUTTON(12),
    ZT_BUTTON(13),
    ZT_BUTTON(14),
    ZT_BUTTON(15),
    ZT_BUTTON(16),
    ZT_BUTTON(17),
    ZT_BUTTON(18),
    ZT_BUTTON(19),
    ZT_BUTTON(20),
    ZT_BUTTON(21),
    ZT_BUTTON(22),
    ZT_BUTTON(23),
    ZT_BUTTON(24),
    ZT_BUTTON(25),
    ZT_BUTTON(26),
    ZT_BUTTON(27),
    ZT_BUTTON(28),
    ZT_BUTTON(29),
    ZT_BUTTON(30),
    ZT_BUTTON(31),
#undef ZT_BUTTON
};

}  // namespace

// The object count comes from the array, here 6 + 2 + 4 + 32 = 44, so it follows changes to the
// table.
const DIDATAFORMAT c_dfDIJoystick = {
    sizeof(DIDATAFORMAT),
    sizeof(DIOBJECTDATAFORMAT),
    DIDF_ABSAXIS,
    sizeof(DIJOYSTATE),
    sizeof joystickObjects / sizeof joystickObjects[0],
    joystickObjects,
};
