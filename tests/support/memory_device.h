// The IDirect3DDevice8 test double every suite draws on: textures are real, with every level in
// ordinary memory; states, transforms and draws are recorded as given. Results can be scripted to
// fail, so callers' failure paths can be tested on any layer that draws through the public device
// interface. Options add what a suite checks: a log line per call, the alpha that screen-space
// quads leave in a frame, the created textures kept for inspection after their owner let go.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

using CallLog = std::vector<std::string>;

// "0x" and the value in lower-case hexadecimal, as the call log writes flags and colours.
std::string hex(DWORD value);

// The vertex layout of screen-space textured quads (XYZRHW, DIFFUSE, TEX1).
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

class MemoryDevice;

class MemoryTexture final : public IDirect3DTexture8 {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** ppDevice) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override;
    DWORD STDMETHODCALLTYPE GetLevelCount() override;
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                       DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override;

    // For checks: the pixel at (x, y) of a level with 32-bit texels, and whether a level is locked.
    std::uint32_t pixel(UINT level, UINT x, UINT y) const;
    std::uint32_t texel(int x, int y) const { return pixel(0, UINT(x), UINT(y)); }
    UINT width() const { return levels_.at(0).width; }
    UINT height() const { return levels_.at(0).height; }
    bool isLocked(UINT level) const { return levels_.at(level).locked; }
    int lockCount() const { return lockCount_; }
    D3DPOOL pool() const { return pool_; }
    D3DFORMAT format() const { return format_; }
    DWORD usage() const { return usage_; }
    ULONG refCount() const { return refs_; }

  private:
    friend class MemoryDevice;
    struct Surface {
        UINT width = 0;
        UINT height = 0;
        UINT pitch = 0;
        std::vector<std::uint8_t> bytes;
        bool locked = false;
    };
    MemoryTexture(MemoryDevice* device, D3DFORMAT format, D3DPOOL pool, DWORD usage);
    ~MemoryTexture();

    MemoryDevice* device_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
    UINT bytesPerPixel_ = 0;
    std::vector<Surface> levels_;
    ULONG refs_ = 1;
    int lockCount_ = 0;
    bool holdsDevice_ = true;
};

class MemoryDevice : public IDirect3DDevice8 {
  public:
    struct Options {
        // Every call appends a line to this log (Get calls by name only).
        CallLog* log = nullptr;
        // Textures hold a reference to the device while they live, as resources do.
        bool texturesHoldDevice = true;
        // SetTexture references what it binds until it is replaced or the device goes.
        bool referenceBoundTextures = true;
        // The device keeps a reference to each texture it made, in createdTextures, so checks
        // can read them after their owner released them.
        bool keepCreatedTextures = false;
        // Screen-space triangle lists are composited into a frame of this size (0: no frame).
        int frameWidth = 0, frameHeight = 0;
        // When set, CreateTexture makes only single-level textures of this format and refuses
        // the rest, as a device with nothing else to offer would.
        D3DFORMAT onlyFormat = D3DFMT_UNKNOWN;
    };

    MemoryDevice() = default;
    explicit MemoryDevice(const Options& options);
    ~MemoryDevice();
    MemoryDevice(const MemoryDevice&) = delete;
    MemoryDevice& operator=(const MemoryDevice&) = delete;

    // The test owns the device: references are counted so leaks show, but reaching zero does
    // not delete it. Textures hold a reference while they live, as resources do.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* pSourceRect, const RECT* pDestRect,
                                      HWND hDestWindowOverride,
                                      const RGNDATA* pDirtyRegion) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DTexture8** ppTexture) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                                    float Z, DWORD Stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE State,
                                           const D3DMATRIX* pMatrix) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD* pValue) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD Value) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                              const void* pVertexStreamZeroData,
                                              UINT VertexStreamZeroStride) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD Handle) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* pHandle) override;

    // Scripted results. A failing CreateTexture returns its code and no texture; a failing
    // lockResult is returned by LockRect of level failLockLevel, or of every level with -1.
    HRESULT createTextureResult = D3D_OK;
    HRESULT lockResult = D3D_OK;
    int failLockLevel = -1;
    HRESULT presentResult = D3D_OK;
    HRESULT resetResult = D3D_OK;
    // Bytes added to every texture row's pitch, so callers that ignore the pitch show it.
    UINT extraPitchBytes = 0;
    // Off, draws are only counted: recording allocates, which allocation tests must not see.
    bool recording = true;

    struct TextureRequest {
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    struct Draw {
        D3DPRIMITIVETYPE type;
        UINT primitiveCount;
        UINT stride;
        DWORD vertexShader;
        IDirect3DBaseTexture8* texture;  // stage 0 at the time of the draw, not referenced
        std::vector<std::uint8_t> vertices;

        // The vertices read in a caller's layout (empty when the stride is another layout's).
        template <typename Vertex>
        std::vector<Vertex> verticesAs() const {
            if (stride != sizeof(Vertex)) return {};
            std::vector<Vertex> out(vertices.size() / sizeof(Vertex));
            if (!out.empty()) std::memcpy(out.data(), vertices.data(), out.size() * sizeof(Vertex));
            return out;
        }
        // The texture as this device made it (null when none was bound).
        MemoryTexture* memoryTexture() const {
            return static_cast<MemoryTexture*>(static_cast<IDirect3DTexture8*>(texture));
        }
    };

    // What the device was asked. Unset render and stage states read 0; unset transforms read as
    // the identity; this double knows no Direct3D defaults.
    std::vector<TextureRequest> textureRequests;
    std::vector<Draw> draws;
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    std::map<DWORD, D3DMATRIX> transforms;
    DWORD vertexShader = 0;
    int clears = 0, beginScenes = 0, endScenes = 0, presents = 0, drawCalls = 0;
    std::vector<D3DPRESENT_PARAMETERS> resets;  // copies of what each Reset was given
    std::vector<const D3DPRESENT_PARAMETERS*> resetPointers;
    std::vector<MemoryTexture*> createdTextures;  // with keepCreatedTextures only

    int liveTextures() const { return liveTextures_; }
    ULONG refCount() const { return refs_; }
    // The transform last set (the identity when unset).
    D3DMATRIX transform(D3DTRANSFORMSTATETYPE state) const;
    // What SetTexture was last given for a stage (null for an empty slot).
    IDirect3DBaseTexture8* texture(DWORD stage = 0) const;

    // The frame: each drawn texel's alpha times its vertex alpha, kept as the largest value a
    // pixel received. Pixel centres sit on whole coordinates, as on the real device.
    int frameWidth() const { return options_.frameWidth; }
    int frameHeight() const { return options_.frameHeight; }
    std::uint8_t frameAlpha(int x, int y) const {
        return frame_.at(std::size_t(y) * std::size_t(options_.frameWidth) + std::size_t(x));
    }

  private:
    friend class MemoryTexture;
    // Checked before a line is built, so a device without a log allocates nothing for it.
    bool logging() const { return options_.log != nullptr; }
    void log(std::string line) { options_.log->push_back(std::move(line)); }
    void composite(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                   const MemoryTexture* texture);

    Options options_;
    std::vector<std::uint8_t> frame_;
    std::map<DWORD, IDirect3DBaseTexture8*> boundTextures_;
    int liveTextures_ = 0;
    ULONG refs_ = 1;
};

}  // namespace testsupport
