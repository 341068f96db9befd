/*
 * Implements the logging side of the graphics doubles: a call appends its name, often with its
 * arguments as text, to the shared log and then returns a fixed or test-chosen result. Where text
 * is not enough, the call also keeps data, such as reset records, transforms, sprite vertices or
 * creation attempts. SetTransform and DrawPrimitiveUP work as a pair, because a drawn sprite is
 * stored with the world matrix set last before it. The Release methods only count down, since the
 * tests own the objects.
 */
#include "tests/render/recording_device.h"

#include <cstdio>
#include <cstring>

namespace rendertest {

// Leading zeros are dropped: 0x00FFFFFF becomes "0xffffff" and 0 becomes "0x0". The longest
// result, ten characters and the terminator, fits the buffer.
std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

namespace {

// Nine significant digits are enough to tell any two floats apart, while whole values stay short:
// 1.0f gives "1" and 0.1f gives "0.100000001".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

ULONG FakeTexture::Release() {
    log_.push_back(name_ + ".Release");
    return --refs;
}

ULONG RecordingDevice::Release() {
    log_.push_back("device.Release");
    return --refs;
}

HRESULT RecordingDevice::TestCooperativeLevel() {
    log_.push_back("TestCooperativeLevel");
    return D3D_OK;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    log_.push_back("Reset");
    // The address is kept even when it is null, the copy only when there is a record, so this list
    // can be longer than resets.
    resetPointers.push_back(params);
    if (params != nullptr) resets.push_back(*params);
    return resetResult;
}

HRESULT RecordingDevice::Present(const RECT* source, const RECT* dest, HWND window,
                                 const RGNDATA* dirty) {
    // The log tells only two kinds apart: all four arguments null, which presents the whole back
    // buffer, and anything else.
    const bool allNull =
        source == nullptr && dest == nullptr && window == nullptr && dirty == nullptr;
    log_.push_back(allNull ? "Present(whole)" : "Present(partial)");
    return presentResult;
}

HRESULT RecordingDevice::CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                       IDirect3DTexture8** out) {
    log_.push_back("CreateTexture");
    // Clears the caller's pointer as well as failing, so no stale texture pointer survives the
    // call.
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT RecordingDevice::BeginScene() {
    log_.push_back("BeginScene");
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    log_.push_back("EndScene");
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                               float z, DWORD stencil) {
    // For example, no rectangles, flags 3, opaque black, depth 1 and stencil 0 give "Clear(0,
    // null, 0x3, 0xff000000, 1, 0)".
    log_.push_back("Clear(" + std::to_string(count) + ", " + (rects ? "rects" : "null") + ", " +
                   hex(flags) + ", " + hex(colour) + ", " + number(z) + ", " +
                   std::to_string(stencil) + ")");
    return D3D_OK;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    log_.push_back("SetTransform(" + std::to_string(state) + ")");
    // The matrix is copied, so the caller may reuse its own afterwards. It must not be null for
    // these three states; any other state is only logged.
    if (state == D3DTS_VIEW) view = *matrix;
    if (state == D3DTS_PROJECTION) projection = *matrix;
    if (state == D3DTS_WORLD) world = *matrix;
    return D3D_OK;
}

// Like the other getters that return E_NOTIMPL here, this leaves the output untouched: the double
// offers no state to read back through the interface.
HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) {
    log_.push_back("GetTransform");
    return E_NOTIMPL;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT8*) {
    log_.push_back("SetViewport");
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT8*) {
    log_.push_back("GetViewport");
    return E_NOTIMPL;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    log_.push_back("SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")");
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE, DWORD*) {
    log_.push_back("GetRenderState");
    return E_NOTIMPL;
}

HRESULT RecordingDevice::GetTexture(DWORD, IDirect3DBaseTexture8**) {
    log_.push_back("GetTexture");
    return E_NOTIMPL;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* value) {
    log_.push_back("SetTexture(" + std::to_string(stage) + ")");
    // One field serves all stages, so the last call wins whatever its stage. No reference is
    // added, which leaves the texture's count to the code under test.
    texture = value;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) {
    log_.push_back("GetTextureStageState");
    return E_NOTIMPL;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD value) {
    log_.push_back("SetTextureStageState(" + std::to_string(stage) + ", " + std::to_string(type) +
                   ", " + std::to_string(value) + ")");
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                         UINT stride) {
    log_.push_back("DrawPrimitiveUP(" + std::to_string(type) + ", " + std::to_string(count) + ", " +
                   std::to_string(stride) + ")");
    // The vertices live in the caller's memory only during the call: copy them now.
    if (type == D3DPT_TRIANGLEFAN && count == 2 && stride == sizeof(SpriteVertex)) {
        SpriteDraw draw;
        // Taken at the moment of the draw, so a later SetTransform does not move sprites already
        // recorded.
        draw.world = world;
        std::memcpy(draw.vertices.data(), data, sizeof draw.vertices);
        sprites.push_back(draw);
    }
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexShader(DWORD handle) {
    log_.push_back("SetVertexShader(" + hex(handle) + ")");
    return D3D_OK;
}

HRESULT RecordingDevice::GetVertexShader(DWORD*) {
    log_.push_back("GetVertexShader");
    return E_NOTIMPL;
}

ULONG RecordingFont::Release() {
    log_.push_back("font.Release");
    return --refs;
}

INT RecordingFont::DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) {
    // Reads up to the terminator and ignores count, so the text must be null-terminated. The log
    // line below leaves the text out; a test finds it here.
    texts.emplace_back(text);
    log_.push_back("DrawTextA(" + std::to_string(count) + ", {" + std::to_string(rect->left) +
                   ", " + std::to_string(rect->top) + ", " + std::to_string(rect->right) + ", " +
                   std::to_string(rect->bottom) + "}, " + hex(format) + ", " + hex(colour) + ")");
    // Any nonzero value would do, as DrawText reports failure with zero.
    return 16;
}

ULONG FakeDirect3D::Release() {
    log_.push_back("direct3d.Release");
    return --refs;
}

// A test can choose only the format; the size and refresh rate are fixed.
HRESULT FakeDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    log_.push_back("GetAdapterDisplayMode(" + std::to_string(adapter) + ")");
    *mode = D3DDISPLAYMODE{1920, 1080, 60, desktopFormat};
    return D3D_OK;
}

HRESULT FakeDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                   D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
    log_.push_back("CreateDevice");
    // Has to come before the scribbling, so that params holds the record as the caller passed it,
    // and before the comparison below, which counts this attempt too.
    attempts.push_back({adapter, type, window, behaviour, *params, params});
    if (scribbleOnRecord) {
        params->BackBufferCount = 1;
        params->BackBufferFormat = D3DFMT_A8R8G8B8;
    }
    // The list already includes this attempt, so the first is number 1. With succeedOnAttempt at
    // 2, the first call fails and the second returns the device; a third would fail again.
    if (succeedOnAttempt != static_cast<int>(attempts.size())) {
        *out = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    *out = deviceToReturn;
    return D3D_OK;
}

}  // namespace rendertest
