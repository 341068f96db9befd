#include "tests/support/memory_device.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

UINT bytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 4;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return 2;
        case D3DFMT_A8:
            return 1;
        default:
            return 0;  // compressed and depth formats are not offered as textures
    }
}

UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return 2 * primitives;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return 3 * primitives;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
    }
    return 0;
}

D3DMATRIX identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

}  // namespace

// Texture.

MemoryTexture::MemoryTexture(MemoryDevice* device, D3DFORMAT format, D3DPOOL pool, DWORD usage)
    : device_(device), format_(format), pool_(pool), usage_(usage) {
    device_->AddRef();
    ++device_->liveTextures_;
}

MemoryTexture::~MemoryTexture() {
    --device_->liveTextures_;
    device_->Release();
}

HRESULT MemoryTexture::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryTexture::AddRef() {
    return ++refs_;
}

ULONG MemoryTexture::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT MemoryTexture::GetDevice(IDirect3DDevice8** ppDevice) {
    if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *ppDevice = device_;
    return D3D_OK;
}

D3DRESOURCETYPE MemoryTexture::GetType() {
    return D3DRTYPE_TEXTURE;
}

DWORD MemoryTexture::GetLevelCount() {
    return DWORD(levels_.size());
}

HRESULT MemoryTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (Level >= levels_.size() || pDesc == nullptr) return D3DERR_INVALIDCALL;
    const Surface& l = levels_[Level];
    *pDesc = {};
    pDesc->Format = format_;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = usage_;
    pDesc->Pool = pool_;
    pDesc->Size = UINT(l.bytes.size());
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = l.width;
    pDesc->Height = l.height;
    return D3D_OK;
}

HRESULT MemoryTexture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD) {
    if (Level >= levels_.size() || pLockedRect == nullptr) return D3DERR_INVALIDCALL;
    if (device_->lockResult != D3D_OK &&
        (device_->failLockLevel < 0 || UINT(device_->failLockLevel) == Level))
        return device_->lockResult;
    Surface& l = levels_[Level];
    if (l.locked) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (pRect != nullptr) {
        if (pRect->left < 0 || pRect->top < 0 || pRect->left >= pRect->right ||
            pRect->top >= pRect->bottom || UINT(pRect->right) > l.width ||
            UINT(pRect->bottom) > l.height)
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    l.locked = true;
    pLockedRect->Pitch = INT(l.pitch);
    pLockedRect->pBits = l.bytes.data() + std::size_t(top) * l.pitch + left * bytesPerPixel_;
    return D3D_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT Level) {
    if (Level >= levels_.size() || !levels_[Level].locked) return D3DERR_INVALIDCALL;
    levels_[Level].locked = false;
    return D3D_OK;
}

std::uint32_t MemoryTexture::pixel(UINT level, UINT x, UINT y) const {
    const Surface& l = levels_.at(level);
    if (bytesPerPixel_ != 4 || x >= l.width || y >= l.height)
        throw std::out_of_range("MemoryTexture::pixel");
    std::uint32_t value;
    std::memcpy(&value, l.bytes.data() + std::size_t(y) * l.pitch + std::size_t(x) * 4, 4);
    return value;
}

// Device.

MemoryDevice::~MemoryDevice() {
    for (auto& [stage, texture] : boundTextures_) texture->Release();
}

HRESULT MemoryDevice::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryDevice::AddRef() {
    return ++refs_;
}

ULONG MemoryDevice::Release() {
    return refs_ == 0 ? 0 : --refs_;
}

HRESULT MemoryDevice::TestCooperativeLevel() {
    return D3D_OK;
}

HRESULT MemoryDevice::Reset(D3DPRESENT_PARAMETERS*) {
    ++resets;
    return resetResult;
}

HRESULT MemoryDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    ++presents;
    return presentResult;
}

HRESULT MemoryDevice::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                    D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    textureRequests.push_back({Width, Height, Levels, Usage, Format, Pool});
    if (ppTexture == nullptr) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (createTextureResult != D3D_OK) return createTextureResult;
    UINT bytes = bytesPerPixel(Format);
    UINT chain = UINT(std::bit_width(std::max(Width, Height)));
    if (Width == 0 || Height == 0 || bytes == 0 || Levels > chain) return D3DERR_INVALIDCALL;
    if (Levels == 0) Levels = chain;

    auto* texture = new MemoryTexture(this, Format, Pool, Usage);
    texture->bytesPerPixel_ = bytes;
    for (UINT i = 0; i < Levels; ++i) {
        MemoryTexture::Surface level;
        level.width = std::max(1u, Width >> i);
        level.height = std::max(1u, Height >> i);
        level.pitch = level.width * bytes + extraPitchBytes;
        // Filled with a pattern, so a level nobody wrote does not pass for black.
        level.bytes.assign(std::size_t(level.pitch) * level.height, 0xCD);
        texture->levels_.push_back(std::move(level));
    }
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT MemoryDevice::BeginScene() {
    ++beginScenes;
    return D3D_OK;
}

HRESULT MemoryDevice::EndScene() {
    ++endScenes;
    return D3D_OK;
}

HRESULT MemoryDevice::Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) {
    ++clears;
    return D3D_OK;
}

HRESULT MemoryDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    transforms[State] = *pMatrix;
    return D3D_OK;
}

HRESULT MemoryDevice::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    auto it = transforms.find(State);
    *pMatrix = it == transforms.end() ? identity() : it->second;
    return D3D_OK;
}

HRESULT MemoryDevice::SetViewport(const D3DVIEWPORT8* pViewport) {
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    viewport = *pViewport;
    return D3D_OK;
}

HRESULT MemoryDevice::GetViewport(D3DVIEWPORT8* pViewport) {
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    *pViewport = viewport;
    return D3D_OK;
}

HRESULT MemoryDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    renderStates[State] = Value;
    return D3D_OK;
}

HRESULT MemoryDevice::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (pValue == nullptr) return D3DERR_INVALIDCALL;
    auto it = renderStates.find(State);
    *pValue = it == renderStates.end() ? 0 : it->second;
    return D3D_OK;
}

HRESULT MemoryDevice::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) {
    if (ppTexture == nullptr) return D3DERR_INVALIDCALL;
    auto it = boundTextures_.find(Stage);
    *ppTexture = it == boundTextures_.end() ? nullptr : it->second;
    if (*ppTexture != nullptr) (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT MemoryDevice::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
    if (pTexture != nullptr) pTexture->AddRef();
    auto it = boundTextures_.find(Stage);
    if (it != boundTextures_.end()) {
        it->second->Release();
        boundTextures_.erase(it);
    }
    if (pTexture != nullptr) boundTextures_[Stage] = pTexture;
    return D3D_OK;
}

HRESULT MemoryDevice::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                           DWORD* pValue) {
    if (pValue == nullptr) return D3DERR_INVALIDCALL;
    auto it = stageStates.find({Stage, Type});
    *pValue = it == stageStates.end() ? 0 : it->second;
    return D3D_OK;
}

HRESULT MemoryDevice::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                           DWORD Value) {
    stageStates[{Stage, Type}] = Value;
    return D3D_OK;
}

HRESULT MemoryDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                      const void* pVertexStreamZeroData,
                                      UINT VertexStreamZeroStride) {
    if (pVertexStreamZeroData == nullptr || VertexStreamZeroStride == 0) return D3DERR_INVALIDCALL;
    Draw draw{PrimitiveType, PrimitiveCount, VertexStreamZeroStride, vertexShader, nullptr, {}};
    auto it = boundTextures_.find(0);
    if (it != boundTextures_.end()) draw.texture = it->second;
    const auto* bytes = static_cast<const std::uint8_t*>(pVertexStreamZeroData);
    draw.vertices.assign(bytes, bytes + std::size_t(vertexCount(PrimitiveType, PrimitiveCount)) *
                                            VertexStreamZeroStride);
    draws.push_back(std::move(draw));
    return D3D_OK;
}

HRESULT MemoryDevice::SetVertexShader(DWORD Handle) {
    vertexShader = Handle;
    return D3D_OK;
}

HRESULT MemoryDevice::GetVertexShader(DWORD* pHandle) {
    if (pHandle == nullptr) return D3DERR_INVALIDCALL;
    *pHandle = vertexShader;
    return D3D_OK;
}

}  // namespace testsupport
