// Direct3DCreate8 and the Direct3D object: the host's desktop format and the device kinds the
// host says it can give.
#include <d3d8.h>

#include <new>

#include "platform/d3d8/device.h"
#include "platform/host/host.h"
#include "platform/common/counted_object.h"
#include "platform/common/window_handle.h"

namespace d3d8 {

namespace {

class Direct3D final : public platform::CountedObject<Direct3D, IDirect3D8> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppvObj) override {
        if (ppvObj) *ppvObj = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override {
        if (Adapter != D3DADAPTER_DEFAULT || !pMode) return D3DERR_INVALIDCALL;
        host::Host* h = host::current();
        if (!h) return D3DERR_NOTAVAILABLE;
        // The host reports the desktop's pixel format only; size and rate stay unknown (0).
        *pMode = {0, 0, 0, static_cast<D3DFORMAT>(h->desktopFormat())};
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                           DWORD BehaviorFlags,
                                           D3DPRESENT_PARAMETERS* pPresentationParameters,
                                           IDirect3DDevice8** ppReturnedDeviceInterface) override {
        if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
        *ppReturnedDeviceInterface = nullptr;
        if (Adapter != D3DADAPTER_DEFAULT || !pPresentationParameters) return D3DERR_INVALIDCALL;
        host::Host* h = host::current();
        if (!h || !h->videoAvailable()) return D3DERR_NOTAVAILABLE;
        const host::DeviceSupport support = h->deviceSupport();
        if (DeviceType == D3DDEVTYPE_HAL) {
            if (!support.hal) return D3DERR_NOTAVAILABLE;
        } else if (DeviceType == D3DDEVTYPE_REF) {
            if (!support.reference) return D3DERR_NOTAVAILABLE;
        } else if (DeviceType == D3DDEVTYPE_SW) {
            return D3DERR_NOTAVAILABLE;  // no pluggable software rasterizer is registered
        } else {
            return D3DERR_INVALIDCALL;
        }
        // Exactly one kind of vertex processing must be asked for.
        const DWORD vp = BehaviorFlags &
                         (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                          D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
        if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            vp != D3DCREATE_HARDWARE_VERTEXPROCESSING && vp != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        // Direct3D reports hardware vertex processing that the adapter lacks as an invalid call.
        if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !support.hardwareVertexProcessing)
            return D3DERR_INVALIDCALL;
        return Device::create(this, platform::windowIdOf(hFocusWindow), BehaviorFlags,
                              pPresentationParameters, ppReturnedDeviceInterface);
    }

  private:
    friend class platform::CountedObject<Direct3D, IDirect3D8>;
    ~Direct3D() = default;
};

}  // namespace

}  // namespace d3d8

IDirect3D8* WINAPI Direct3DCreate8(UINT SDKVersion) {
    // Programs built with either release of this interface's SDK are served: 120 or 220.
    if (SDKVersion != 120 && SDKVersion != D3D_SDK_VERSION) return nullptr;
    host::Host* h = host::current();
    if (!h || !h->videoAvailable()) return nullptr;
    return new (std::nothrow) d3d8::Direct3D();
}
