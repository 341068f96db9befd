// The DirectInput object: creation, enumeration of the host's game controllers and device
// creation. Devices hold no reference to the object, so they outlive it.
#include <dinput.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dinput8/com_ids.h"
#include "platform/dinput8/controller_guid.h"
#include "platform/dinput8/joystick_device.h"
#include "platform/host/host.h"
#include "platform/win32/code_page.h"
#include "platform/common/counted_object.h"

namespace dinput8 {

namespace {

// The host's controllers as they stand now; enumeration works on this copy, so a callback that
// changes the device list cannot disturb it.
std::vector<host::ControllerInfo> attachedControllers() {
    std::vector<host::ControllerInfo> list;
    host::Host* h = host::current();
    if (!h) return list;
    int count = h->controllerCount();
    for (int i = 0; i < count; ++i) {
        host::ControllerInfo info;
        if (h->controllerInfo(i, info)) list.push_back(info);
    }
    return list;
}

bool offersGameControllers(DWORD devType) {
    return devType == DI8DEVCLASS_ALL || devType == DI8DEVCLASS_GAMECTRL ||
           devType == DI8DEVTYPE_GAMEPAD;
}

void copyName(CHAR (&to)[MAX_PATH], const std::string& from) {
    // Converting to code page 932 never makes a host name (under 128 bytes) longer, so the
    // cut below never splits a double-byte character.
    size_t n = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

DIDEVICEINSTANCEA instanceOf(const host::ControllerInfo& info) {
    DIDEVICEINSTANCEA instance{};
    instance.dwSize = sizeof instance;
    instance.guidInstance = instanceGuidOf(info.id);
    instance.guidProduct = productGuidOf(info.id);
    instance.dwDevType = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    std::string name =
        win32::utf8ToAnsi(std::string(info.name, strnlen(info.name, sizeof info.name)));
    copyName(instance.tszInstanceName, name);
    copyName(instance.tszProductName, name);
    instance.wUsagePage = 0x01;  // generic desktop controls
    instance.wUsage = 0x05;      // game pad
    return instance;
}

class DirectInput final : public platform::CountedObject<DirectInput, IDirectInput8A> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        if (IsEqualGUID(riid, kIidUnknown) || IsEqualGUID(riid, IID_IDirectInput8A)) {
            AddRef();
            *ppvObj = this;
            return S_OK;
        }
        *ppvObj = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8A* device,
                                           LPUNKNOWN outer) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        // Only game controllers exist here; the system keyboard and mouse are read as messages.
        std::optional<uint32_t> id = controllerIdOf(rguid);
        if (!id) return DIERR_DEVICENOTREG;
        std::vector<host::ControllerInfo> list = attachedControllers();
        if (std::none_of(list.begin(), list.end(),
                         [&](const host::ControllerInfo& c) { return c.id == *id; }))
            return DIERR_DEVICENOTREG;
        *device = new JoystickDevice(*id);
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback,
                                          LPVOID context, DWORD) override {
        if (!callback) return DIERR_INVALIDPARAM;
        if (!offersGameControllers(devType)) return DI_OK;
        // Every controller the host lists is attached, so DIEDFL_ATTACHEDONLY changes nothing.
        for (const host::ControllerInfo& info : attachedControllers()) {
            DIDEVICEINSTANCEA instance = instanceOf(info);
            if (callback(&instance, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

  private:
    friend class platform::CountedObject<DirectInput, IDirectInput8A>;
    ~DirectInput() = default;
};

}  // namespace

}  // namespace dinput8

HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut,
                                  LPUNKNOWN punkOuter) {
    if (!ppvOut) return DIERR_INVALIDPARAM;
    *ppvOut = nullptr;
    if (punkOuter) return DIERR_NOAGGREGATION;
    constexpr DWORD kVersion = 0x0800;
    if (dwVersion > kVersion) return DIERR_OLDDIRECTINPUTVERSION;  // asks for a newer one
    if (dwVersion < kVersion) return DIERR_BETADIRECTINPUTVERSION;
    // Only the 8-bit interface is offered: the program's texts are 8-bit.
    if (!IsEqualGUID(riidltf, IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    host::Host* h = host::current();
    if (!h || !h->inputAvailable()) return DIERR_GENERIC;
    *ppvOut = static_cast<IDirectInput8A*>(new dinput8::DirectInput);
    return DI_OK;
}
