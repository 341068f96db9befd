/*
 * Implements textures whose texels live in system memory, from checked creation through locking to
 * destruction. Two counts decide the lifetime: interface references in refs_, which together hold
 * one device reference, and stage bindings in bindings_, which hold none; the object is deleted
 * once both have dropped to zero. A lock hands out a pointer straight into a level's texels, so
 * queued draws are finished before the caller gets it and again at unlock.
 */
#include "platform/d3d8/texture.h"

#include <new>

#include "platform/common/surface_limits.h"
#include "platform/d3d8/device.h"

namespace d3d8 {

Texture::Texture(Device* device, D3DFORMAT format, D3DPOOL pool, DWORD usage)
    : device_(device), format_(format), pool_(pool), usage_(usage) {
    device_->AddRef();
    device_->textureCreated(pool_);
}

Texture::~Texture() {
    device_->finishDrawing();  // queued draws may read the texels
    device_->textureDestroyed(pool_);
}

HRESULT Texture::create(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > platform::kMaxSurfaceSize ||
        height > platform::kMaxSurfaceSize)
        return D3DERR_INVALIDCALL;
    // Only plain sampled textures: no render targets or depth textures on this device.
    if (usage & ~static_cast<DWORD>(D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    // Both formats take 32 bits a texel, which the uint32_t storage, the pitch and the reported
    // size rely on.
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    const UINT chain = platform::fullChainLength(width, height);
    if (levels == 0) levels = chain;
    if (levels > chain) return D3DERR_INVALIDCALL;

    Texture* t = new (std::nothrow) Texture(device, format, pool, usage);
    if (!t) return E_OUTOFMEMORY;
    try {
        t->levels_.resize(levels);
        UINT w = width, h = height;
        for (TextureLevel& l : t->levels_) {
            l.width = w;
            l.height = h;
            l.texels.reset(new uint32_t[static_cast<size_t>(w) * h]());
            // Each side halves, rounding down, and stays at 1 once there: 8×2 is followed by 4×1,
            // 2×1 and 1×1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    } catch (const std::bad_alloc&) {
        // Release also gives back the device reference taken by the constructor, which the
        // destructor alone does not.
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = t;
    return D3D_OK;
}

HRESULT Texture::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG Texture::AddRef() {
    // A texture that only a stage still held comes back to life and holds its device again.
    const uint32_t count = refs_.add();
    if (count == 1) device_->AddRef();
    return count;
}

ULONG Texture::Release() {
    uint32_t left = 0;
    if (refs_.release(left)) {
        // Copied out because the member is gone after the delete. The device is released last,
        // since the destructor still calls it.
        Device* device = device_;
        if (bindings_ == 0) delete this;
        device->Release();
    }
    return left;
}

void Texture::unbind() {
    // The last Release already gave back the device reference, so none is dropped here.
    if (bindings_ > 0 && --bindings_ == 0 && refs_.count() == 0) delete this;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *ppDevice = device_;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (!pDesc || Level >= levels_.size()) return D3DERR_INVALIDCALL;
    const TextureLevel& l = levels_[Level];
    pDesc->Format = format_;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = usage_;
    pDesc->Pool = pool_;
    pDesc->Size = l.width * l.height * 4;
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = l.width;
    pDesc->Height = l.height;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD) {
    if (!pLockedRect || Level >= levels_.size()) return D3DERR_INVALIDCALL;
    TextureLevel& l = levels_[Level];
    if (l.locked) return D3DERR_INVALIDCALL;
    device_->finishDrawing();  // queued draws read the texels as they were
    LONG left = 0, top = 0;
    if (pRect) {
        // Right and bottom are exclusive and may equal the level's size. Being greater than a
        // non-negative left and top, they cannot wrap in the casts.
        if (pRect->left < 0 || pRect->top < 0 || pRect->left >= pRect->right ||
            pRect->top >= pRect->bottom || static_cast<UINT>(pRect->right) > l.width ||
            static_cast<UINT>(pRect->bottom) > l.height)
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    l.locked = true;
    pLockedRect->Pitch = static_cast<INT>(l.width * 4);
    // With a width of 64, left 3 and top 2 give texel 2 × 64 + 3 = 131, and the pitch is 256
    // bytes.
    pLockedRect->pBits = l.texels.get() + static_cast<size_t>(top) * l.width + left;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT Level) {
    if (Level >= levels_.size() || !levels_[Level].locked) return D3DERR_INVALIDCALL;
    device_->finishDrawing();  // draws made while it was locked read it as it was then
    levels_[Level].locked = false;
    return D3D_OK;
}

Texture* asOwnTexture(IDirect3DBaseTexture8* texture) {
    // A null argument also gives null.
    return dynamic_cast<Texture*>(texture);
}

}  // namespace d3d8
