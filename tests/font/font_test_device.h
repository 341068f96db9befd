// A test double of the device for the font: every state kept in plain arrays, textures in
// memory, draws recorded with their vertices, and a small rasteriser for the font's quads.
#pragma once

#include <d3d8.h>

#include <array>
#include <cstdint>
#include <vector>

namespace fonttest {

class MemoryTexture final : public IDirect3DTexture8 {
  public:
    MemoryTexture(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                  D3DPOOL pool);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* area,
                                       DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override;

    uint32_t texel(int x, int y) const { return pixels[size_t(y) * width + size_t(x)]; }

    ULONG references = 1;
    UINT width, height;
    D3DFORMAT format;
    D3DPOOL pool;
    std::vector<uint32_t> pixels;
    bool locked = false;
    int lockCount = 0;

  private:
    ~MemoryTexture() = default;
    IDirect3DDevice8* device_;
};

// The vertex layout of the screen-space text quads.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

struct RecordedDraw {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    UINT stride;
    DWORD shader;
    MemoryTexture* texture;  // stage 0 at the time of the draw
    std::vector<ScreenVertex> vertices;
    std::array<DWORD, 256> renderStates;
    std::array<std::array<DWORD, 32>, 2> stageStates;
};

// Everything a caller can set, to compare before and after a call.
struct DeviceState {
    std::array<DWORD, 256> renderStates;
    std::array<std::array<DWORD, 32>, 8> stageStates;
    std::array<IDirect3DBaseTexture8*, 8> textures;
    DWORD shader;
    bool operator==(const DeviceState&) const = default;
};

class FontTestDevice final : public IDirect3DDevice8 {
  public:
    explicit FontTestDevice(int frameWidth = 480, int frameHeight = 640);
    ~FontTestDevice();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // The test owns the object; the count is only watched.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndScene() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   DWORD* value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   DWORD value) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives,
                                              const void* vertices, UINT stride) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* handle) override;

    DeviceState state() const;
    // Gives every state a value no font would choose, so a state left changed shows.
    void scrambleStates();

    // The frame: each drawn texel's alpha times its vertex alpha, kept as the largest value a
    // pixel received. Pixel centres sit on whole coordinates, as on the real device.
    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    uint8_t frameAlpha(int x, int y) const { return frame_[size_t(y) * frameWidth_ + size_t(x)]; }
    void clearFrame() { frame_.assign(frame_.size(), 0); }

    ULONG references = 1;
    // Off, draws are only counted: recording allocates, which allocation tests must not see.
    bool recording = true;
    int drawCalls = 0;
    bool failCreateTexture = false;
    // A render state GetRenderState refuses to report (0: none), like a device without it.
    D3DRENDERSTATETYPE unreadableRenderState = D3DRENDERSTATETYPE(0);
    int texturesCreated = 0;
    int stateCalls = 0;
    std::vector<RecordedDraw> draws;
    std::vector<MemoryTexture*> createdTextures;  // referenced by the device while it lives

  private:
    void rasteriseTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                           const MemoryTexture* texture);

    int frameWidth_, frameHeight_;
    std::vector<uint8_t> frame_;
    std::array<DWORD, 256> renderStates_{};
    std::array<std::array<DWORD, 32>, 8> stageStates_{};
    std::array<IDirect3DBaseTexture8*, 8> textures_{};
    DWORD shader_ = 0;
};

}  // namespace fonttest
