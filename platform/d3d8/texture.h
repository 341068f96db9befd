// Textures of the software device: 32-bit texels in system memory, one array per mip level.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/common/reference_count.h"

namespace d3d8 {

class Device;

struct TextureLevel {
    UINT width = 0;
    UINT height = 0;
    std::unique_ptr<uint32_t[]> texels;  // width × height, rows top to bottom, no row padding
    bool locked = false;
};

class Texture final : public IDirect3DTexture8 {
  public:
    static HRESULT create(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** ppDevice) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                       DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override;

    // The device's own hold while the texture is set on a stage. It does not keep the device
    // alive (that would be a cycle); the device drops it when it goes.
    void bind() { ++bindings_; }
    void unbind();

    Device* device() const { return device_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    const TextureLevel& level(size_t i) const { return levels_[i]; }
    size_t levelCount() const { return levels_.size(); }

  private:
    Texture(Device* device, D3DFORMAT format, D3DPOOL pool, DWORD usage);
    ~Texture();

    Device* device_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
    platform::ReferenceCount refs_;
    ULONG bindings_ = 0;
    std::vector<TextureLevel> levels_;
};

// A texture of this device, or null when the interface is someone else's.
Texture* asOwnTexture(IDirect3DBaseTexture8* texture);

}  // namespace d3d8
