#include "platform/dinput8/joystick_device.h"

#include <algorithm>
#include <cstring>

#include "platform/dinput8/com_ids.h"

namespace dinput8 {

namespace {

// A point-of-view hat the controller does not report reads as centred.
constexpr DWORD kPovCentred = 0xFFFFFFFF;

LONG axisValue(int32_t v) {
    return std::clamp<int32_t>(v, 0, 65535);
}

void writeState(const host::ControllerState& state, void* to) {
    DIJOYSTATE js{};
    js.lX = axisValue(state.x);
    js.lY = axisValue(state.y);
    for (DWORD& pov : js.rgdwPOV) pov = kPovCentred;
    static_assert(sizeof js.rgbButtons == sizeof state.buttons);
    std::memcpy(js.rgbButtons, state.buttons, sizeof js.rgbButtons);
    std::memcpy(to, &js, sizeof js);
}

}  // namespace

HRESULT JoystickDevice::QueryInterface(REFIID riid, void** ppvObj) {
    if (!ppvObj) return E_POINTER;
    if (IsEqualGUID(riid, kIidUnknown) || IsEqualGUID(riid, IID_IDirectInputDevice8A)) {
        AddRef();
        *ppvObj = this;
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

bool JoystickDevice::read(host::ControllerState& state) const {
    host::Host* h = host::current();
    return h && h->readController(controllerId_, state);
}

void JoystickDevice::lose() {
    acquisition_ = Acquisition::Lost;
    releasedStateWritten_ = false;
}

HRESULT JoystickDevice::SetDataFormat(LPCDIDATAFORMAT lpdf) {
    if (!lpdf) return DIERR_INVALIDPARAM;
    if (acquisition_ == Acquisition::Held) return DIERR_ACQUIRED;
    // Only the predefined joystick format is offered: a copy of it is as good as the original.
    bool joystickFormat =
        lpdf == &c_dfDIJoystick ||
        (lpdf->dwSize == c_dfDIJoystick.dwSize && lpdf->dwObjSize == c_dfDIJoystick.dwObjSize &&
         lpdf->dwFlags == c_dfDIJoystick.dwFlags && lpdf->dwDataSize == c_dfDIJoystick.dwDataSize &&
         lpdf->dwNumObjs == c_dfDIJoystick.dwNumObjs && lpdf->rgodf == c_dfDIJoystick.rgodf);
    if (!joystickFormat) return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
}

HRESULT JoystickDevice::Acquire() {
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (acquisition_ == Acquisition::Held) return DI_NOEFFECT;
    host::ControllerState state;
    if (!read(state)) return DIERR_UNPLUGGED;
    acquisition_ = Acquisition::Held;
    return DI_OK;
}

HRESULT JoystickDevice::Unacquire() {
    bool held = acquisition_ == Acquisition::Held;
    // A lost acquisition given up by the program is not taken back when the controller returns.
    acquisition_ = Acquisition::None;
    return held ? DI_OK : DI_NOEFFECT;
}

HRESULT JoystickDevice::Poll() {
    if (acquisition_ == Acquisition::None) return DIERR_NOTACQUIRED;
    host::ControllerState state;
    if (!read(state)) {
        if (acquisition_ == Acquisition::Lost) return DIERR_NOTACQUIRED;
        lose();
        return DIERR_INPUTLOST;
    }
    acquisition_ = Acquisition::Held;
    // Every read fetches the present state, so polling has nothing to refresh.
    return DI_NOEFFECT;
}

HRESULT JoystickDevice::GetDeviceState(DWORD cbData, LPVOID lpvData) {
    if (!lpvData || cbData != sizeof(DIJOYSTATE)) return DIERR_INVALIDPARAM;
    if (acquisition_ == Acquisition::None) return DIERR_NOTACQUIRED;
    host::ControllerState state;
    if (!read(state)) {
        HRESULT result = DIERR_NOTACQUIRED;
        if (acquisition_ == Acquisition::Held) {
            lose();
            result = DIERR_INPUTLOST;
        }
        // A caller that keeps the buffer of its last read would go on seeing what was held when
        // the controller went away; the first failed read leaves a released controller instead.
        // Every other failure leaves the caller's buffer as it was.
        if (releasedStateWritten_) return result;
        releasedStateWritten_ = true;
        state = host::ControllerState{};
        writeState(state, lpvData);
        return result;
    }
    acquisition_ = Acquisition::Held;
    writeState(state, lpvData);
    return DI_OK;
}

}  // namespace dinput8
