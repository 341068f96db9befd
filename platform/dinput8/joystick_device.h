// A game controller of the host, read as a joystick in the predefined joystick format.
#pragma once

#include <dinput.h>

#include <cstdint>

#include "platform/host/host.h"

namespace dinput8 {

class JoystickDevice final : public IDirectInputDevice8A {
  public:
    explicit JoystickDevice(uint32_t controllerId) : controllerId_(controllerId) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) override;
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) override;
    HRESULT STDMETHODCALLTYPE Acquire() override;
    HRESULT STDMETHODCALLTYPE Unacquire() override;
    HRESULT STDMETHODCALLTYPE Poll() override;

  private:
    ~JoystickDevice() = default;
    bool read(host::ControllerState& state) const;

    ULONG references_ = 1;
    uint32_t controllerId_;
    bool formatSet_ = false;
    bool acquired_ = false;
};

}  // namespace dinput8
