// A game controller of the host, read as a joystick in the predefined joystick format.
#pragma once

#include <dinput.h>

#include <cstdint>

#include "platform/common/counted_object.h"
#include "platform/host/host.h"

namespace dinput8 {

class JoystickDevice final : public platform::CountedObject<JoystickDevice, IDirectInputDevice8A> {
  public:
    explicit JoystickDevice(uint32_t controllerId) : controllerId_(controllerId) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;

    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) override;
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) override;
    HRESULT STDMETHODCALLTYPE Acquire() override;
    HRESULT STDMETHODCALLTYPE Unacquire() override;
    HRESULT STDMETHODCALLTYPE Poll() override;

  private:
    // Lost: acquired until the controller went away; it is acquired again as soon as the same
    // controller answers a read, without the program having to ask.
    enum class Acquisition { None, Held, Lost };

    friend class platform::CountedObject<JoystickDevice, IDirectInputDevice8A>;
    ~JoystickDevice() = default;
    bool read(host::ControllerState& state) const;
    // Marks the acquisition lost, so that the next failed state read reports nothing held.
    void lose();

    uint32_t controllerId_;
    bool formatSet_ = false;
    Acquisition acquisition_ = Acquisition::None;
    bool releasedStateWritten_ = false;
};

}  // namespace dinput8
