/*
 * Plays the part of a Direct3D 8 device for font tests. A caller creates a texture, fills it
 * between LockRect and UnlockRect, binds it with SetTexture and draws; DrawPrimitiveUP then copies
 * the current states and vertices into a record and samples the bound texture into an alpha-only
 * frame. Textures are reference counted by their creator, by the device's own list and by each
 * stage they are bound to. They keep a plain pointer to the device, so the device must outlive any
 * GetDevice call.
 */
#include "tests/font/font_test_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fonttest {

// The non-zero fill makes texels that were never written visible: their alpha reads as 0xDE rather
// than 0.
MemoryTexture::MemoryTexture(IDirect3DDevice8* device, UINT w, UINT h, D3DFORMAT f, D3DPOOL p)
    : width(w), height(h), format(f), pool(p), pixels(size_t(w) * h, 0xDEADBEEF), device_(device) {}

ULONG MemoryTexture::Release() {
    // The count is copied first because the member is gone once the object deletes itself.
    ULONG left = --references;
    if (left == 0) delete this;
    return left;
}

HRESULT MemoryTexture::GetDevice(IDirect3DDevice8** device) {
    // The caller receives a reference of its own and has to release it.
    device_->AddRef();
    *device = device_;
    return S_OK;
}

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Pool = pool;
    desc->Width = width;
    desc->Height = height;
    desc->Size = width * height * 4;
    return S_OK;
}

HRESULT MemoryTexture::LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* area, DWORD) {
    if (level != 0 || !out || locked) return D3DERR_INVALIDCALL;
    RECT whole{0, 0, LONG(width), LONG(height)};
    RECT r = area ? *area : whole;
    // Right and bottom are exclusive, so they may equal the texture's size; an empty or inverted
    // area is refused.
    if (r.left < 0 || r.top < 0 || r.right > LONG(width) || r.bottom > LONG(height) ||
        r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    out->Pitch = INT(width * 4);
    // The offset counts 32-bit texels while the pitch counts bytes. In a texture 256 wide, left 3
    // and top 2 give element 515, and the pitch stays 1024 even for a partial area.
    out->pBits = pixels.data() + size_t(r.top) * width + size_t(r.left);
    locked = true;
    ++lockCount;
    return S_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT level) {
    if (level != 0 || !locked) return D3DERR_INVALIDCALL;
    locked = false;
    return S_OK;
}

FontTestDevice::FontTestDevice(int frameWidth, int frameHeight)
    : frameWidth_(frameWidth),
      frameHeight_(frameHeight),
      frame_(size_t(frameWidth) * size_t(frameHeight), 0) {
    // The defaults the program relies on: depth test on, culling of counter-clockwise faces.
    renderStates_[D3DRS_ZENABLE] = D3DZB_TRUE;
    renderStates_[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    for (auto& stage : stageStates_) {
        stage[D3DTSS_COLOROP] = D3DTOP_DISABLE;
        stage[D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
    }
    stageStates_[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    stageStates_[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
}

FontTestDevice::~FontTestDevice() {
    for (IDirect3DBaseTexture8* texture : textures_)
        if (texture) texture->Release();
    for (MemoryTexture* texture : createdTextures) texture->Release();
}

HRESULT FontTestDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (failCreateTexture) return D3DERR_OUTOFVIDEOMEMORY;
    // Zero levels is accepted like one, and either way the texture has a single level.
    if (width == 0 || height == 0 || levels > 1 || format != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    auto* made = new MemoryTexture(this, width, height, format, pool);
    // The constructor's reference goes to the caller and this one to createdTextures, so texture
    // pointers in recorded draws stay valid after the caller releases, until the device is
    // destroyed.
    made->AddRef();
    createdTextures.push_back(made);
    ++texturesCreated;
    *texture = made;
    return S_OK;
}

HRESULT FontTestDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= renderStates_.size()) return D3DERR_INVALIDCALL;
    // Counted after the range check, so refused calls leave the count alone; texture and shader
    // changes are not counted at all.
    ++stateCalls;
    renderStates_[state] = value;
    return S_OK;
}

HRESULT FontTestDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= renderStates_.size() || !value) return D3DERR_INVALIDCALL;
    // Setting such a state still works; only reading it fails, and the caller's value is left
    // untouched.
    if (state == unreadableRenderState) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return S_OK;
}

HRESULT FontTestDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (stage >= textures_.size() || !texture) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture) (*texture)->AddRef();
    return S_OK;
}

HRESULT FontTestDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= textures_.size()) return D3DERR_INVALIDCALL;
    // Taking the new reference before dropping the old one keeps a texture alive when it is bound
    // again to its own stage.
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
    return S_OK;
}

HRESULT FontTestDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                             DWORD* value) {
    if (stage >= stageStates_.size() || type >= stageStates_[0].size() || !value)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return S_OK;
}

HRESULT FontTestDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                             DWORD value) {
    if (stage >= stageStates_.size() || type >= stageStates_[0].size()) return D3DERR_INVALIDCALL;
    ++stateCalls;
    stageStates_[stage][type] = value;
    return S_OK;
}

HRESULT FontTestDevice::SetVertexShader(DWORD handle) {
    shader_ = handle;
    return S_OK;
}

HRESULT FontTestDevice::GetVertexShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = shader_;
    return S_OK;
}

HRESULT FontTestDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives,
                                        const void* vertices, UINT stride) {
    ++drawCalls;
    // With recording off the vertices are not read, so the frame stays unchanged too.
    if (!recording) return S_OK;
    RecordedDraw draw;
    draw.type = type;
    draw.primitives = primitives;
    draw.stride = stride;
    draw.shader = shader_;
    draw.texture = static_cast<MemoryTexture*>(static_cast<IDirect3DTexture8*>(textures_[0]));
    draw.renderStates = renderStates_;
    draw.stageStates = {stageStates_[0], stageStates_[1]};
    // Other primitive types or strides are still recorded, but with no vertices and nothing
    // rasterised. Two triangles copy six vertices.
    if (type == D3DPT_TRIANGLELIST && stride == sizeof(ScreenVertex)) {
        draw.vertices.resize(size_t(primitives) * 3);
        std::memcpy(draw.vertices.data(), vertices, draw.vertices.size() * sizeof(ScreenVertex));
        for (size_t i = 0; i + 2 < draw.vertices.size(); i += 3)
            rasteriseTriangle(draw.vertices[i], draw.vertices[i + 1], draw.vertices[i + 2],
                              draw.texture);
    }
    draws.push_back(std::move(draw));
    return S_OK;
}

void FontTestDevice::rasteriseTriangle(const ScreenVertex& a, const ScreenVertex& b,
                                       const ScreenVertex& c, const MemoryTexture* texture) {
    auto edge = [](const ScreenVertex& p, const ScreenVertex& q, float x, float y) {
        // Twice the signed area of the triangle p, q, (x, y).
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    float area = edge(a, b, c.x, c.y);
    if (area == 0.0f) return;
    int x0 = std::max(0, int(std::ceil(std::min({a.x, b.x, c.x}))));
    int y0 = std::max(0, int(std::ceil(std::min({a.y, b.y, c.y}))));
    int x1 = std::min(frameWidth_ - 1, int(std::floor(std::max({a.x, b.x, c.x}))));
    int y1 = std::min(frameHeight_ - 1, int(std::floor(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Dividing by the signed area makes the weights positive inside for either winding, so
            // culling plays no part. For a (0,0), b (4,0), c (0,4) the area is 16, and point (1,1)
            // gets weights 0.5, 0.25 and 0.25.
            float wa = edge(b, c, float(x), float(y)) / area;
            float wb = edge(c, a, float(x), float(y)) / area;
            float wc = edge(a, b, float(x), float(y)) / area;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            uint32_t texelAlpha = 255;
            if (texture) {
                float u = wa * a.u + wb * b.u + wc * c.u;
                float v = wa * a.v + wb * b.v + wc * c.v;
                // The clamp keeps u = 1.0 on the last texel: at width 256 it would otherwise index
                // 256.
                int tx = std::clamp(int(std::floor(u * float(texture->width))), 0,
                                    int(texture->width) - 1);
                int ty = std::clamp(int(std::floor(v * float(texture->height))), 0,
                                    int(texture->height) - 1);
                texelAlpha = texture->texel(tx, ty) >> 24;
            }
            // The first vertex's alpha serves the whole triangle: 0x96 over a full texel gives 255
            // * 150 / 255 = 150.
            uint8_t alpha = uint8_t(texelAlpha * (a.colour >> 24) / 255);
            uint8_t& pixel = frame_[size_t(y) * frameWidth_ + size_t(x)];
            // Pixels on a shared diagonal are covered by both triangles of a quad; taking the
            // maximum stops them from adding up.
            pixel = std::max(pixel, alpha);
        }
    }
}

DeviceState FontTestDevice::state() const {
    // Textures are copied as bare pointers without references, so comparing two snapshots compares
    // identity, not contents.
    return {renderStates_, stageStates_, textures_, shader_};
}

void FontTestDevice::scrambleStates() {
    // Writing the arrays directly keeps stateCalls unchanged. Each slot gets a distinct value, so
    // swapped states show as well; bound textures are left as they are.
    for (size_t i = 0; i < renderStates_.size(); ++i) renderStates_[i] = DWORD(0x5A000000 + i);
    for (size_t s = 0; s < stageStates_.size(); ++s)
        for (size_t t = 0; t < stageStates_[s].size(); ++t)
            stageStates_[s][t] = DWORD(0x3C000000 + s * 100 + t);
    shader_ = 0x142;
}

}  // namespace fonttest
