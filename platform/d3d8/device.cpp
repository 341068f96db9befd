/*
 * Implements a Direct3D 8 device in software, drawing into its own colour and depth buffers and
 * showing the result in a host window. Setters check and store a state, and those that affect
 * derived data mark it dirty; the next DrawPrimitiveUP works out the pixel pipeline and combined
 * matrix again and hands the draw to the frame queue. Clear feeds the same queue, so clears and
 * draws go through one path. Present, Reset and drawCounts finish the queue before they use the
 * buffers or the counts. Once lost_ is set, drawing calls succeed without effect and Present fails
 * until a Reset succeeds.
 */
#include "platform/d3d8/device.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/common/matrix_product.h"
#include "platform/common/surface_limits.h"
#include "platform/d3d8/texture.h"
#include "platform/common/window_handle.h"

namespace d3d8 {

namespace {

using platform::multiply;

// Room after each row, so groups of up to 16 pixels may read and write back past a span's end
// without touching the next row, which another thread may be drawing.
constexpr UINT kRowSlack = 16;

// The exponent of a power of two, or -1 for any other size: 256 gives 8, while 100 and 0 give -1.
int log2Exact(UINT n) {
    return std::has_single_bit(n) ? std::countr_zero(n) : -1;
}

bool isBackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5;
}

}  // namespace

Device::Device(IDirect3D8* direct3d, host::WindowId window, DWORD behaviorFlags)
    : direct3d_(direct3d), focusWindow_(window), behaviorFlags_(behaviorFlags) {
    direct3d_->AddRef();  // the device keeps its Direct3D object alive
}

// The queue must go first: queued work carries raw pointers into the colour and depth buffers and
// into the texels of bound textures, all of which are let go after it.
Device::~Device() {
    queue_.reset();  // a frame still queued is never shown
    unbindTextures();
    direct3d_->Release();
}

// Fills in defaults in p itself while checking, so callers pass a copy and write it back to the
// program only once everything has succeeded.
HRESULT Device::checkParameters(D3DPRESENT_PARAMETERS& p) {
    // Only windowed devices: the host shows the frame in its window.
    if (!p.Windowed) return D3DERR_INVALIDCALL;
    // A windowed device of size 0 would take the window's client size, which the host does
    // not report; the program always names its size.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 ||
        p.BackBufferWidth > platform::kMaxSurfaceSize ||
        p.BackBufferHeight > platform::kMaxSurfaceSize)
        return D3DERR_INVALIDCALL;
    // With no host to ask, the format stays unknown and the next check refuses it.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && host::current())
        p.BackBufferFormat = static_cast<D3DFORMAT>(host::current()->desktopFormat());
    if (!isBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D16 &&
        p.AutoDepthStencilFormat != D3DFMT_D16_LOCKABLE)
        return D3DERR_INVALIDCALL;
    // Windowed presentation takes no refresh rate and the default interval.
    if (p.FullScreen_RefreshRateInHz != 0 ||
        p.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Sizes the buffers for checked parameters and points the queue at them. The queue must already
// exist, and no drawing may be pending, since assign can move the memory it writes to.
HRESULT Device::buildBuffers(const D3DPRESENT_PARAMETERS& p) {
    const size_t pixels = static_cast<size_t>(p.BackBufferWidth) * p.BackBufferHeight;
    // Colour and depth share this padded layout: 480 x 640 stores 496 * 640 = 317440 entries for
    // 307200 visible pixels.
    const size_t stored = static_cast<size_t>(p.BackBufferWidth + kRowSlack) * p.BackBufferHeight;
    try {
        color_.assign(stored, 0);
        if (p.EnableAutoDepthStencil)
            depth_.assign(stored, 0xFFFF);
        else
            depth_.clear();
        // The scratch frame exists only for 16-bit formats; Present takes its being non-empty as
        // the sign that colours must be reduced.
        if (p.BackBufferFormat == D3DFMT_R5G6B5 || p.BackBufferFormat == D3DFMT_X1R5G5B5)
            presentScratch_.assign(pixels, 0);
        else
            presentScratch_.clear();
    } catch (const std::bad_alloc&) {
        color_.clear();
        depth_.clear();
        // The size goes to zero before target() is called, so the queue is given an empty target
        // instead of the old dimensions over cleared buffers.
        width_ = height_ = 0;
        queue_->newTarget(target(), 0xFFFF);  // none: a lost device draws nothing
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    width_ = p.BackBufferWidth;
    height_ = p.BackBufferHeight;
    queue_->newTarget(target(), 0xFFFF);  // the depths are all at the far end
    // Frames go to the device window when one is named, otherwise to the focus window; Present can
    // override this for a single call.
    presentWindow_ = p.hDeviceWindow ? platform::windowIdOf(p.hDeviceWindow) : focusWindow_;
    return D3D_OK;
}

// Makes a device in an order that matters: the queue before the buffers, which register with it,
// and the buffers before the default states, which depend on the size and on whether there is a
// depth buffer. On failure neither *params nor *out is changed.
HRESULT Device::create(IDirect3D8* direct3d, host::WindowId focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
    D3DPRESENT_PARAMETERS p = *params;
    HRESULT hr = checkParameters(p);
    if (FAILED(hr)) return hr;
    // At least one window must be known, or Present would have nowhere to show the frame.
    if (!focusWindow && !p.hDeviceWindow) return D3DERR_INVALIDCALL;
    Device* d = new (std::nothrow) Device(direct3d, focusWindow, behaviorFlags);
    if (!d) return E_OUTOFMEMORY;
    d->queue_ = FrameQueue::start(FrameQueue::threadCount());
    hr = d->buildBuffers(p);
    if (FAILED(hr)) {
        d->Release();
        return hr;
    }
    d->params_ = p;
    d->resetStates();
    *params = p;  // the filled-in values go back to the caller, as Direct3D does
    *out = d;
    return D3D_OK;
}

HRESULT Device::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOINTERFACE;
}

// Textures report their creation and destruction here so that Reset can refuse while any in the
// default pool still exist; other pools are not counted.
void Device::textureCreated(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolTextures_;
}

void Device::textureDestroyed(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) --defaultPoolTextures_;
}

void Device::unbindTextures() {
    for (Texture*& t : stageTextures_) {
        // The slot is emptied before the unbind, so it never points at a texture that the unbind
        // may have let go.
        Texture* old = t;
        t = nullptr;
        if (old) old->unbind();
    }
}

// Needs the current size and depth buffer, so it runs after buildBuffers. Both dirty flags are set
// because every input of the pipeline and the matrix may have changed.
void Device::resetStates() {
    unbindTextures();
    setDefaultStates(states_, width_, height_, !depth_.empty(),
                     (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0);
    pipelineDirty_ = true;
    transformDirty_ = true;
}

// Describes the current buffers by raw pointers, valid only until buildBuffers next resizes them.
// A null depth pointer means there is no depth buffer, and the pitch counts the slack: 496 pixels
// for a width of 480.
RenderTarget Device::target() {
    RenderTarget t;
    t.color = color_.data();
    t.depth = depth_.empty() ? nullptr : depth_.data();
    t.width = static_cast<int>(width_);
    t.height = static_cast<int>(height_);
    t.pitch = static_cast<int>(width_ + kRowSlack);
    return t;
}

// Brings the buffers up to date with all queued work. When nothing is queued it returns at once
// and counts_ keeps the figures of the last finish.
void Device::finishDrawing() {
    if (!queue_ || queue_->empty()) return;
    queue_->finish();
    // The next draw must hand its pipeline over again, even if no state has changed since.
    pipelineQueued_ = false;
    counts_ = queue_->counts();
}

const DrawCounts& Device::drawCounts() {
    finishDrawing();
    return counts_;
}

// ---- Presentation and the lost device ----

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    if (!pPresentationParameters) return D3DERR_INVALIDCALL;
    // Queued work still writes to the old buffers, so it is completed before buildBuffers replaces
    // them.
    finishDrawing();
    host::Host* h = host::current();
    // Without a host ready to restore the device the answer is a lost device, and the program can
    // try Reset again later.
    if (!h || !h->deviceRestorable()) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    // A failed Reset leaves the device lost until a Reset succeeds.
    if (defaultPoolTextures_ > 0) {
        lost_ = true;
        return D3DERR_INVALIDCALL;
    }
    // Work on a copy: a refused Reset leaves the caller's structure as it was.
    D3DPRESENT_PARAMETERS p = *pPresentationParameters;
    HRESULT hr = checkParameters(p);
    if (SUCCEEDED(hr)) hr = buildBuffers(p);
    if (FAILED(hr)) {
        lost_ = true;
        return hr;
    }
    params_ = p;
    *pPresentationParameters = p;
    resetStates();
    // A scene left open before the Reset does not carry over; the program calls BeginScene anew.
    inScene_ = false;
    lost_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                        const RGNDATA* pDirtyRegion) {
    // Rectangles belong to copying swap effects; this device then still shows the whole frame.
    const bool copying =
        params_.SwapEffect == D3DSWAPEFFECT_COPY || params_.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC;
    if (!copying && (pSourceRect || pDestRect || pDirtyRegion)) return D3DERR_INVALIDCALL;
    // The scene must be closed first, and this is checked before the lost state, so an open scene
    // gives D3DERR_INVALIDCALL even on a lost device.
    if (inScene_) return D3DERR_INVALIDCALL;
    if (lost_) return D3DERR_DEVICELOST;
    host::Host* h = host::current();
    if (!h) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    // The pixels are read directly below, so every queued draw and clear must have landed in
    // color_ first.
    finishDrawing();
    host::FrameView frame;
    frame.width = static_cast<int>(width_);
    frame.height = static_cast<int>(height_);
    frame.pitchPixels = static_cast<int>(width_ + kRowSlack);
    frame.pixels = color_.data();
    if (!presentScratch_.empty()) {
        // A 16-bit back buffer shows the colours that format can hold.
        const bool r565 = params_.BackBufferFormat == D3DFMT_R5G6B5;
        const uint32_t gMask = r565 ? 0xFC : 0xF8;
        for (size_t i = 0; i < presentScratch_.size(); ++i) {
            // The scratch frame has no slack, so the index is converted: at width 480, i = 481 is
            // row 1, column 1, read from 1 * 496 + 1 = 497.
            const uint32_t c = color_[i / width_ * (width_ + kRowSlack) + i % width_];
            uint32_t r = (c >> 16) & 0xF8, g = (c >> 8) & gMask, b = c & 0xF8;
            // The top bits are repeated in the low ones so that full intensity stays full: 0xFF is
            // cut to 0xF8 and filled back to 0xFF, and 0xAB becomes 0xA8, then 0xAD. Six-bit green
            // shifts by 6 instead of 5.
            r |= r >> 5;
            g |= r565 ? g >> 6 : g >> 5;
            b |= b >> 5;
            presentScratch_[i] = 0xFF000000 | (r << 16) | (g << 8) | b;
        }
        frame.pixels = presentScratch_.data();
        frame.pitchPixels = frame.width;
    }
    const host::WindowId window =
        hDestWindowOverride ? platform::windowIdOf(hDestWindowOverride) : presentWindow_;
    // A host that cannot show the frame makes the device lost, which the program then has to
    // answer with a Reset.
    if (!h->present(window, frame)) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    return D3D_OK;
}

// ---- Resources ----

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    return Texture::create(this, Width, Height, Levels, Usage, Format, Pool, ppTexture);
}

// ---- Scene and drawing ----

// Frames nobody will look at (the host says so) keep their calls' results but not their pixels.
bool Device::pixelsWanted() const {
    // Without a host there is nobody to ask, so the pixels are drawn.
    host::Host* h = host::current();
    return h == nullptr || h->frameWanted();
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                      DWORD) {
    constexpr DWORD kAll = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (Flags == 0 || (Flags & ~kAll) != 0) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_ZBUFFER) && depth_.empty()) return D3DERR_INVALIDCALL;
    if (Flags & D3DCLEAR_STENCIL) return D3DERR_INVALIDCALL;  // D16 has no stencil bits
    if (Count > 0 && !pRects) return D3DERR_INVALIDCALL;
    // This comes after the argument checks, so a bad call gives the same error whether or not
    // anything is drawn.
    if (lost_ || !pixelsWanted()) return D3D_OK;  // drawing on a lost device does nothing

    const D3DVIEWPORT8& vp = states_.viewport;
    const LONG vl = static_cast<LONG>(vp.X), vt = static_cast<LONG>(vp.Y);
    const LONG vr = vl + static_cast<LONG>(vp.Width), vb = vt + static_cast<LONG>(vp.Height);
    const uint16_t z = quantizeDepth(std::clamp(Z, 0.0f, 1.0f));
    // Clips each rectangle to the viewport and skips what is left empty: with a viewport 480 wide,
    // a rectangle from -10 to 500 clears columns 0 to 479, as right and bottom are exclusive.
    auto fill = [&](LONG l, LONG t, LONG r, LONG b) {
        const PixelRect rect{static_cast<int>(std::max(l, vl)), static_cast<int>(std::max(t, vt)),
                             static_cast<int>(std::min(r, vr)), static_cast<int>(std::min(b, vb))};
        if (rect.left >= rect.right || rect.top >= rect.bottom) return;
        queue_->clear(rect, Flags, Color, z);
    };
    // No rectangles means the whole viewport, not the whole back buffer.
    if (Count == 0 || !pRects) {
        fill(vl, vt, vr, vb);
    } else {
        for (DWORD i = 0; i < Count; ++i)
            fill(pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2);
    }
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
    // Points and lines are not drawn by this device; the program draws triangles only.
    if (PrimitiveType != D3DPT_TRIANGLELIST && PrimitiveType != D3DPT_TRIANGLESTRIP &&
        PrimitiveType != D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDCALL;
    // Drawing is accepted only between BeginScene and EndScene.
    if (!inScene_ || !pVertexStreamZeroData || PrimitiveCount > kMaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    const VertexLayout layout = describeVertexFormat(states_.vertexShader);
    // A stride larger than the vertex is fine, the extra bytes being skipped; a smaller one would
    // make vertices overlap.
    if (!layout.valid || VertexStreamZeroStride < layout.size) return D3DERR_INVALIDCALL;
    if (PrimitiveCount == 0 || lost_ || !pixelsWanted()) return D3D_OK;

    // Derived data is worked out only when a draw needs it, so a run of state changes between two
    // draws costs one resolve.
    if (pipelineDirty_) resolvePipeline();
    if (transformDirty_) {
        // Vectors are rows, so the matrices apply from left to right: world, then view, then
        // projection.
        worldViewProjection_ = multiply(multiply(states_.world, states_.view), states_.projection);
        transformDirty_ = false;
    }
    VertexSetup setup;
    setup.layout = layout;
    setup.worldViewProjection = worldViewProjection_;
    setup.viewport = states_.viewport;
    // Only the low 16 bits are the coordinate set; Direct3D keeps the coordinate generation flags
    // in the high ones.
    setup.texCoordSet = static_cast<int>(states_.stage[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
    // Pretransformed vertices are already in screen space and are never lit, whatever the render
    // state says.
    setup.lighting = states_.render[D3DRS_LIGHTING] != FALSE && !layout.pretransformed;
    setup.targetWidth = static_cast<int>(width_);
    setup.targetHeight = static_cast<int>(height_);
    const D3DVIEWPORT8& vp = states_.viewport;
    const PixelRect scissor{static_cast<int>(vp.X), static_cast<int>(vp.Y),
                            static_cast<int>(vp.X + vp.Width), static_cast<int>(vp.Y + vp.Height)};
    const auto* data = static_cast<const uint8_t*>(pVertexStreamZeroData);
    // The last argument is true for the first draw after a resolve or a finished queue, telling
    // the queue that the pipeline is not the one it already has.
    queue_->draw(PrimitiveType, PrimitiveCount, data, VertexStreamZeroStride, setup, scissor,
                 pipeline_, !pipelineQueued_);
    pipelineQueued_ = true;
    return D3D_OK;
}

// Translates the stored states into what the pixel code reads. Any setter whose value is read here
// must set pipelineDirty_, or draws would go on with the old choice.
void Device::resolvePipeline() {
    const DWORD* r = states_.render;
    const DWORD* t0 = states_.stage[0];
    PixelPipeline& p = pipeline_;
    // Starting from defaults clears the texture fields, so no pointer to an earlier texture
    // survives when stage 0 is empty.
    p = PixelPipeline{};
    p.cullMode = r[D3DRS_CULLMODE];
    // Fill modes other than solid, dithering, fog, specular, stencil and the stages after 0 are
    // accepted and not drawn: the program uses none of them.
    p.depthTest = !depth_.empty() && r[D3DRS_ZENABLE] != D3DZB_FALSE;
    p.depthWrite = r[D3DRS_ZWRITEENABLE] != FALSE;
    p.colorOp = t0[D3DTSS_COLOROP];
    p.stageEnabled = p.colorOp != D3DTOP_DISABLE;
    p.colorArg1 = t0[D3DTSS_COLORARG1];
    p.colorArg2 = t0[D3DTSS_COLORARG2];
    p.alphaOp = t0[D3DTSS_ALPHAOP];
    p.alphaArg1 = t0[D3DTSS_ALPHAARG1];
    p.alphaArg2 = t0[D3DTSS_ALPHAARG2];
    if (const Texture* tex = stageTextures_[0]) {
        p.hasTexture = true;
        // Only the largest mipmap level is sampled. The exponents are -1 for sides that are not
        // powers of two.
        const TextureLevel& l = tex->level(0);
        p.level = {l.texels.get(), static_cast<int>(l.width), static_cast<int>(l.height),
                   log2Exact(l.width), log2Exact(l.height)};
        // X8R8G8B8 texels have no meaningful alpha, so it is forced to opaque.
        p.texelOr = tex->format() == D3DFMT_X8R8G8B8 ? 0xFF000000 : 0;
    }
    p.addressU = t0[D3DTSS_ADDRESSU];
    p.addressV = t0[D3DTSS_ADDRESSV];
    p.srcAlpha = r[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA;
    p.invSrcAlpha = r[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA;
    // Blending counts as on only if at least one factor uses source alpha; with ONE and ZERO the
    // source simply replaces the target, so it stays off.
    p.blend = r[D3DRS_ALPHABLENDENABLE] != FALSE && (p.srcAlpha || p.invSrcAlpha);
    // The kernels are chosen last, when the fields above are settled.
    choosePixelKernels(p);
    pipelineDirty_ = false;
    pipelineQueued_ = false;
}

// ---- States ----

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    if (!pMatrix) return D3DERR_INVALIDCALL;
    const DWORD s = State;
    // The device has one world matrix and no texture transforms: it refuses what it would not
    // apply rather than keep it.
    if (s == D3DTS_VIEW)
        states_.view = *pMatrix;
    else if (s == D3DTS_PROJECTION)
        states_.projection = *pMatrix;
    else if (s == D3DTS_WORLD)
        states_.world = *pMatrix;
    else
        return D3DERR_INVALIDCALL;
    transformDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    // Every state is kept for its getter; which ones take effect is in resolvePipeline.
    if (!isRenderState(State) || !isSupportedValue(State, Value)) return D3DERR_INVALIDCALL;
    // State indexes the array directly, so the check above has to come first.
    states_.render[State] = Value;
    pipelineDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (!pValue || !isRenderState(State)) return D3DERR_INVALIDCALL;
    *pValue = states_.render[State];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) {
    if (!ppTexture || Stage >= kStageCount) return D3DERR_INVALIDCALL;
    Texture* t = stageTextures_[Stage];
    // The caller gets a reference of its own and must release it; an empty stage gives null and
    // still succeeds.
    if (t) t->AddRef();
    *ppTexture = t;
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
    if (Stage >= kStageCount) return D3DERR_INVALIDCALL;
    Texture* t = nullptr;
    if (pTexture) {
        t = asOwnTexture(pTexture);
        // Textures of another implementation or another device are refused before anything
        // changes, so the old binding stays.
        if (!t || t->device() != this) return D3DERR_INVALIDCALL;
        t->bind();
    }
    // The new texture was bound before the old one is unbound, so setting the same texture again
    // never leaves it without a binding in between. A null pTexture just empties the stage.
    Texture* old = stageTextures_[Stage];
    stageTextures_[Stage] = t;
    if (old) old->unbind();
    pipelineDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    if (!pValue || Stage >= kStageCount || !isStageState(Type)) return D3DERR_INVALIDCALL;
    *pValue = states_.stage[Stage][Type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    if (Stage >= kStageCount || !isStageState(Type) || !isSupportedStageValue(Stage, Type, Value))
        return D3DERR_INVALIDCALL;
    states_.stage[Stage][Type] = Value;
    pipelineDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD Handle) {
    // Only fixed-function vertex formats: this device makes no programmable shaders.
    if (!describeVertexFormat(Handle).valid) return D3DERR_INVALIDCALL;
    // No dirty flag is needed, because DrawPrimitiveUP works the vertex layout out from this
    // handle at each draw.
    states_.vertexShader = Handle;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* pHandle) {
    if (!pHandle) return D3DERR_INVALIDCALL;
    *pHandle = states_.vertexShader;
    return D3D_OK;
}

}  // namespace d3d8
