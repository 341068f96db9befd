// The Direct3D 8-style device: a windowed back buffer with an optional 16-bit depth buffer,
// the state block, and drawing through the software rasterizer; Present hands the frame to
// the host.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/frame_queue.h"
#include "platform/d3d8/render_states.h"
#include "platform/d3d8/vertex_processing.h"
#include "platform/common/counted_object.h"
#include "platform/host/host.h"

namespace d3d8 {

class Texture;

class Device final : public platform::CountedObject<Device, IDirect3DDevice8> {
  public:
    // Primitives of one DrawPrimitiveUP call at most, as a device's caps would limit them.
    static constexpr UINT kMaxPrimitiveCount = 0xFFFFF;

    static HRESULT create(IDirect3D8* direct3d, host::WindowId focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;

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

    // Bookkeeping of the textures made by this device (Reset refuses while default-pool
    // textures live, as Direct3D does).
    void textureCreated(D3DPOOL pool);
    void textureDestroyed(D3DPOOL pool);
    // Draws what is queued, before its target or its textures are read or changed.
    void finishDrawing();

  private:
    Device(IDirect3D8* direct3d, host::WindowId window, DWORD behaviorFlags);
    friend class platform::CountedObject<Device, IDirect3DDevice8>;
    ~Device();

    static HRESULT checkParameters(D3DPRESENT_PARAMETERS& params);
    HRESULT buildBuffers(const D3DPRESENT_PARAMETERS& params);
    void resetStates();
    void unbindTextures();
    void resolvePipeline();
    bool pixelsWanted() const;
    RenderTarget target();

    IDirect3D8* direct3d_;
    host::WindowId focusWindow_;
    DWORD behaviorFlags_;

    D3DPRESENT_PARAMETERS params_{};
    host::WindowId presentWindow_ = 0;
    UINT width_ = 0;
    UINT height_ = 0;
    std::vector<uint32_t> color_;
    std::vector<uint16_t> depth_;
    std::vector<uint32_t> presentScratch_;

    DeviceStates states_{};
    Texture* stageTextures_[kStageCount] = {};
    bool inScene_ = false;
    bool lost_ = false;
    int defaultPoolTextures_ = 0;

    bool pipelineDirty_ = true;
    PixelPipeline pipeline_;
    bool pipelineQueued_ = false;  // the queue holds a copy of pipeline_
    bool transformDirty_ = true;
    D3DMATRIX worldViewProjection_{};
    std::unique_ptr<FrameQueue> queue_;  // every clear and draw goes through it
    DrawCounts counts_;                  // the queue's, as of the last frame it drew

  public:
    // Not part of the Direct3D interface: what this device has drawn, for tests and benchmarks.
    // The counts stay up to date as frames are drawn.
    const DrawCounts& drawCounts();
};

}  // namespace d3d8
