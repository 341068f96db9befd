/*
 * A Direct3D 8 device that lives in ordinary memory, for tests to drive and inspect. State setters
 * fill maps that the getters read back, textures are byte arrays with one entry per mip level, and
 * calls can be logged, counted or made to fail with a chosen result. A draw copies its vertices
 * while recording is on, and triangle lists are also rasterised into a frame that holds one alpha
 * value per pixel. Textures point back at their device and update its live count, so the device
 * must outlive them.
 */
#include "tests/support/memory_device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace testsupport {

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

namespace {

// Nine significant digits are enough to tell any two float values apart, while 1.0 still prints as
// plain 1.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A result of 0 makes CreateTexture refuse the format.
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

// Sizes the vertex copy in DrawPrimitiveUP. Two triangles are 6 vertices as a list but 4 as a
// strip or fan, since each further triangle there adds one.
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
    : device_(device),
      format_(format),
      pool_(pool),
      usage_(usage),
      holdsDevice_(device->options_.texturesHoldDevice) {
    // The choice is kept in the texture, so the destructor gives back a device reference exactly
    // when one was taken here.
    if (holdsDevice_) device_->AddRef();
    ++device_->liveTextures_;
}

MemoryTexture::~MemoryTexture() {
    --device_->liveTextures_;
    if (holdsDevice_) device_->Release();
}

HRESULT MemoryTexture::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryTexture::AddRef() {
    return ++refs_;
}

ULONG MemoryTexture::Release() {
    // The count is kept in a local because refs_ is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT MemoryTexture::GetDevice(IDirect3DDevice8** ppDevice) {
    if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and has to release it, whether or not the texture
    // holds one.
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
    // Includes any extra bytes at the end of each row, so it can exceed width times height times
    // pixel size.
    pDesc->Size = UINT(l.bytes.size());
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = l.width;
    pDesc->Height = l.height;
    return D3D_OK;
}

HRESULT MemoryTexture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD) {
    if (Level >= levels_.size() || pLockedRect == nullptr) return D3DERR_INVALIDCALL;
    // A forced failure hits every level when failLockLevel is negative, otherwise only the level
    // it names. It comes before the level is marked, so no unlock is due afterwards.
    if (device_->lockResult != D3D_OK &&
        (device_->failLockLevel < 0 || UINT(device_->failLockLevel) == Level))
        return device_->lockResult;
    Surface& l = levels_[Level];
    // A level has one lock at a time, even for rectangles that do not overlap; different levels
    // can be locked together.
    if (l.locked) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (pRect != nullptr) {
        // Right and bottom are exclusive, and empty rectangles are refused. Negative left and top
        // are ruled out first, so right and bottom are positive by the time they are cast to
        // unsigned.
        if (pRect->left < 0 || pRect->top < 0 || pRect->left >= pRect->right ||
            pRect->top >= pRect->bottom || UINT(pRect->right) > l.width ||
            UINT(pRect->bottom) > l.height)
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    l.locked = true;
    ++lockCount_;
    pLockedRect->Pitch = INT(l.pitch);
    // With a pitch of 40 and 4 bytes per pixel, a rectangle starting at left 2, top 1 begins at
    // byte 40 + 8 = 48.
    pLockedRect->pBits = l.bytes.data() + std::size_t(top) * l.pitch + left * bytesPerPixel_;
    return D3D_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT Level) {
    if (Level >= levels_.size() || !levels_[Level].locked) return D3DERR_INVALIDCALL;
    levels_[Level].locked = false;
    return D3D_OK;
}

// For 4-byte formats only. A wrong level, position or pixel size throws, so a mistaken test fails
// instead of reading a stray value.
std::uint32_t MemoryTexture::pixel(UINT level, UINT x, UINT y) const {
    const Surface& l = levels_.at(level);
    if (bytesPerPixel_ != 4 || x >= l.width || y >= l.height)
        throw std::out_of_range("MemoryTexture::pixel");
    std::uint32_t value;
    std::memcpy(&value, l.bytes.data() + std::size_t(y) * l.pitch + std::size_t(x) * 4, 4);
    return value;
}

// Device.

MemoryDevice::MemoryDevice(const Options& options)
    : options_(options),
      frame_(std::size_t(options.frameWidth) * std::size_t(options.frameHeight), 0) {}

MemoryDevice::~MemoryDevice() {
    // Bindings own a reference only under this option, so only then is there one to give back. A
    // texture that dies here still updates liveTextures_, which works because the members outlive
    // the destructor body.
    if (options_.referenceBoundTextures)
        for (auto& [stage, texture] : boundTextures_) texture->Release();
    for (MemoryTexture* texture : createdTextures) texture->Release();
}

D3DMATRIX MemoryDevice::transform(D3DTRANSFORMSTATETYPE state) const {
    auto it = transforms.find(state);
    // Looks up without inserting, so asking about a transform that was not set leaves the map
    // unchanged.
    return it == transforms.end() ? identity() : it->second;
}

// Returns the bound pointer without adding a reference, unlike GetTexture.
IDirect3DBaseTexture8* MemoryDevice::texture(DWORD stage) const {
    auto it = boundTextures_.find(stage);
    return it == boundTextures_.end() ? nullptr : it->second;
}

HRESULT MemoryDevice::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryDevice::AddRef() {
    return ++refs_;
}

ULONG MemoryDevice::Release() {
    if (logging()) log("device.Release");
    // Reaching zero deletes nothing, and further releases stay at zero; the lifetime belongs to
    // whoever created the object.
    return refs_ == 0 ? 0 : --refs_;
}

HRESULT MemoryDevice::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    if (logging()) log("Reset");
    // The pointer is recorded even when null, but the contents only when there are some, so resets
    // can be shorter than resetPointers. Both are recorded even if the reset is set to fail.
    resetPointers.push_back(pPresentationParameters);
    if (pPresentationParameters != nullptr) resets.push_back(*pPresentationParameters);
    return resetResult;
}

HRESULT MemoryDevice::Present(const RECT* pSourceRect, const RECT* pDestRect,
                              HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) {
    const bool whole = pSourceRect == nullptr && pDestRect == nullptr &&
                       hDestWindowOverride == nullptr && pDirtyRegion == nullptr;
    if (logging()) log(whole ? "Present(whole)" : "Present(partial)");
    ++presents;
    return presentResult;
}

HRESULT MemoryDevice::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                    D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    if (logging()) log("CreateTexture");
    // Recorded before any check, so refused requests can be inspected too.
    textureRequests.push_back({Width, Height, Levels, Usage, Format, Pool});
    if (ppTexture == nullptr) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (createTextureResult != D3D_OK) return createTextureResult;
    UINT bytes = bytesPerPixel(Format);
    // The length of a full mip chain down to 1 x 1: for a larger side of 256, bit_width gives 9
    // levels, 256, 128 and so on to 1.
    UINT chain = UINT(std::bit_width(std::max(Width, Height)));
    if (Width == 0 || Height == 0 || bytes == 0 || Levels > chain) return D3DERR_INVALIDCALL;
    // Imitates a device that offers one format and no mip chain. Levels of 0 asks for the full
    // chain, so it is refused here as well and must be tested before the next step replaces it.
    if (options_.onlyFormat != D3DFMT_UNKNOWN && (Format != options_.onlyFormat || Levels != 1))
        return D3DERR_INVALIDCALL;
    if (Levels == 0) Levels = chain;

    auto* texture = new MemoryTexture(this, Format, Pool, Usage);
    texture->bytesPerPixel_ = bytes;
    for (UINT i = 0; i < Levels; ++i) {
        MemoryTexture::Surface level;
        // The shorter side reaches 1 first and stays there: level 7 of a 256 x 64 texture is 2 x
        // 1, not 2 x 0.
        level.width = std::max(1u, Width >> i);
        level.height = std::max(1u, Height >> i);
        // Extra bytes per row expose code that takes the pitch to be width times pixel size. Ten
        // 4-byte pixels with 8 extra bytes give 48.
        level.pitch = level.width * bytes + extraPitchBytes;
        // Filled with a pattern, so a level nobody wrote does not pass for black.
        level.bytes.assign(std::size_t(level.pitch) * level.height, 0xCD);
        texture->levels_.push_back(std::move(level));
    }
    if (options_.keepCreatedTextures) {
        // This reference belongs to createdTextures, so the texture can still be read after the
        // caller has released it; the device destructor drops it.
        texture->AddRef();
        createdTextures.push_back(texture);
    }
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT MemoryDevice::BeginScene() {
    if (logging()) log("BeginScene");
    ++beginScenes;
    return D3D_OK;
}

HRESULT MemoryDevice::EndScene() {
    if (logging()) log("EndScene");
    ++endScenes;
    return D3D_OK;
}

HRESULT MemoryDevice::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                            float Z, DWORD Stencil) {
    // The log is tested first so that no text is built when it is off, which also avoids
    // allocations.
    if (logging())
        log("Clear(" + std::to_string(Count) + ", " + (pRects ? "rects" : "null") + ", " +
            hex(Flags) + ", " + hex(Color) + ", " + number(Z) + ", " + std::to_string(Stencil) +
            ")");
    // Only counted: the alpha gathered in frame_ stays as it is.
    ++clears;
    return D3D_OK;
}

HRESULT MemoryDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    if (logging()) log("SetTransform(" + std::to_string(State) + ")");
    // A null matrix is logged but leaves the stored transform alone.
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    transforms[State] = *pMatrix;
    return D3D_OK;
}

HRESULT MemoryDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if (logging())
        log("SetRenderState(" + std::to_string(State) + ", " + std::to_string(Value) + ")");
    renderStates[State] = Value;
    return D3D_OK;
}

HRESULT MemoryDevice::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (logging()) log("GetRenderState");
    if (pValue == nullptr) return D3DERR_INVALIDCALL;
    // A state that was not set reads as 0 with success, not as the Direct3D default.
    auto it = renderStates.find(State);
    *pValue = it == renderStates.end() ? 0 : it->second;
    return D3D_OK;
}

HRESULT MemoryDevice::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) {
    if (logging()) log("GetTexture");
    if (ppTexture == nullptr) return D3DERR_INVALIDCALL;
    *ppTexture = texture(Stage);
    if (*ppTexture != nullptr) (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT MemoryDevice::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
    if (logging()) log("SetTexture(" + std::to_string(Stage) + ")");
    const bool referencing = options_.referenceBoundTextures;
    // The new texture is referenced before the old one is released. Binding the same texture again
    // could otherwise delete it when the binding holds its last reference.
    if (referencing && pTexture != nullptr) pTexture->AddRef();
    auto it = boundTextures_.find(Stage);
    if (it != boundTextures_.end()) {
        if (referencing) it->second->Release();
        boundTextures_.erase(it);
    }
    // Null leaves the stage without an entry, so the map holds only real textures and the
    // destructor can release each one untested.
    if (pTexture != nullptr) boundTextures_[Stage] = pTexture;
    return D3D_OK;
}

HRESULT MemoryDevice::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                           DWORD* pValue) {
    if (logging()) log("GetTextureStageState");
    if (pValue == nullptr) return D3DERR_INVALIDCALL;
    // The key is the pair of stage and type, so the same type on two stages is kept apart.
    auto it = stageStates.find({Stage, Type});
    *pValue = it == stageStates.end() ? 0 : it->second;
    return D3D_OK;
}

HRESULT MemoryDevice::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                           DWORD Value) {
    if (logging())
        log("SetTextureStageState(" + std::to_string(Stage) + ", " + std::to_string(Type) + ", " +
            std::to_string(Value) + ")");
    stageStates[{Stage, Type}] = Value;
    return D3D_OK;
}

HRESULT MemoryDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                      const void* pVertexStreamZeroData,
                                      UINT VertexStreamZeroStride) {
    if (logging())
        log("DrawPrimitiveUP(" + std::to_string(PrimitiveType) + ", " +
            std::to_string(PrimitiveCount) + ", " + std::to_string(VertexStreamZeroStride) + ")");
    // Counts refused draws and those made with recording off.
    ++drawCalls;
    if (pVertexStreamZeroData == nullptr || VertexStreamZeroStride == 0) return D3DERR_INVALIDCALL;
    if (!recording) return D3D_OK;
    // The vertices live in the caller's memory only during the call: copy them now.
    Draw draw{PrimitiveType, PrimitiveCount, VertexStreamZeroStride, vertexShader, texture(0), {}};
    const auto* bytes = static_cast<const std::uint8_t*>(pVertexStreamZeroData);
    draw.vertices.assign(bytes, bytes + std::size_t(vertexCount(PrimitiveType, PrimitiveCount)) *
                                            VertexStreamZeroStride);
    // The frame is empty when either side of it is 0, which turns rasterising off. Other primitive
    // types are recorded but not drawn into it.
    if (!frame_.empty() && PrimitiveType == D3DPT_TRIANGLELIST) {
        const std::vector<ScreenVertex> quad = draw.verticesAs<ScreenVertex>();
        // Takes three vertices at a time and ignores an incomplete group at the end.
        for (std::size_t i = 0; i + 2 < quad.size(); i += 3)
            composite(quad[i], quad[i + 1], quad[i + 2], draw.memoryTexture());
    }
    // Comes last because the move empties draw, whose vertices and texture the rasteriser has just
    // used.
    draws.push_back(std::move(draw));
    return D3D_OK;
}

void MemoryDevice::composite(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                             const MemoryTexture* texture) {
    // Twice the signed area of the triangle p, q, (x, y); the sign tells on which side of the line
    // the point lies.
    auto edge = [](const ScreenVertex& p, const ScreenVertex& q, float x, float y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const int width = options_.frameWidth, height = options_.frameHeight;
    float area = edge(a, b, c.x, c.y);
    // A triangle without area covers nothing, and its area could not serve as the divisor below.
    if (area == 0.0f) return;
    // Samples lie at whole coordinates, so a span from 9.5 to 12.5 covers 10, 11 and 12. Clipping
    // to the frame keeps the index valid, and a triangle wholly outside gives an empty loop.
    int x0 = std::max(0, int(std::ceil(std::min({a.x, b.x, c.x}))));
    int y0 = std::max(0, int(std::ceil(std::min({a.y, b.y, c.y}))));
    int x1 = std::min(width - 1, int(std::floor(std::max({a.x, b.x, c.x}))));
    int y1 = std::min(height - 1, int(std::floor(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // The weights of the corners, which add up to 1. Dividing by the signed area makes
            // them positive inside for either winding, so nothing is culled. For corners (0,0),
            // (4,0), (0,4) the area is 16, and the point (1,1) gets 8/16, 4/16 and 4/16.
            float wa = edge(b, c, float(x), float(y)) / area;
            float wb = edge(c, a, float(x), float(y)) / area;
            float wc = edge(a, b, float(x), float(y)) / area;
            // Points exactly on an edge count as inside, so two triangles sharing a diagonal both
            // cover it.
            if (wa < 0 || wb < 0 || wc < 0) continue;
            std::uint32_t texelAlpha = 255;
            if (texture != nullptr) {
                float u = wa * a.u + wb * b.u + wc * c.u;
                float v = wa * a.v + wb * b.v + wc * c.v;
                // Takes the nearest texel without filtering. The clamp matters at the far edge: u
                // of 1.0 on a width of 64 gives 64, which becomes 63.
                int tx = std::clamp(int(std::floor(u * float(texture->width()))), 0,
                                    int(texture->width()) - 1);
                int ty = std::clamp(int(std::floor(v * float(texture->height()))), 0,
                                    int(texture->height()) - 1);
                texelAlpha = texture->texel(tx, ty) >> 24;
            }
            // The first vertex's alpha serves the whole triangle. Texel alpha 128 with vertex
            // alpha 128 gives 128 * 128 / 255 = 64; without a texture the vertex alpha passes
            // unchanged.
            auto alpha = std::uint8_t(texelAlpha * (a.colour >> 24) / 255);
            std::uint8_t& pixel = frame_[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // Keeps the strongest alpha instead of blending, so the draw order does not matter and
            // a shared edge covered twice is not counted double.
            pixel = std::max(pixel, alpha);
        }
    }
}

HRESULT MemoryDevice::SetVertexShader(DWORD Handle) {
    if (logging()) log("SetVertexShader(" + hex(Handle) + ")");
    vertexShader = Handle;
    return D3D_OK;
}

HRESULT MemoryDevice::GetVertexShader(DWORD* pHandle) {
    if (logging()) log("GetVertexShader");
    if (pHandle == nullptr) return D3DERR_INVALIDCALL;
    *pHandle = vertexShader;
    return D3D_OK;
}

}  // namespace testsupport
