/*
 * Logs calls on the fake graphics objects into a call list that the test owns, so that calls on
 * different objects can be compared as one sequence. Releases only count down and log, while the
 * recording device also keeps each sprite's vertices with the world transform in force. The
 * Direct3D fake keeps the arguments of each creation attempt and fails or succeeds by the
 * attempt's number.
 */
#include "tests/render/graphics_fakes.h"

#include <cstring>

namespace rendertest {

// Nothing is deleted at zero, so a test can keep the fake on its stack and read refs afterwards.
ULONG FakeTexture::Release() {
    log_.push_back(name_ + ".Release");
    return --refs;
}

namespace {

testsupport::MemoryDevice::Options recordingOptions(CallLog& log) {
    testsupport::MemoryDevice::Options options;
    options.log = &log;
    options.referenceBoundTextures = false;
    return options;
}

}  // namespace

RecordingDevice::RecordingDevice(CallLog& log) : MemoryDevice(recordingOptions(log)) {
    createTextureResult = E_NOTIMPL;
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                         UINT stride) {
    // The base runs first, so a draw it fails is not kept. A fan of two triangles has four
    // vertices, which is exactly what the copy below reads.
    HRESULT result = MemoryDevice::DrawPrimitiveUP(type, count, data, stride);
    if (SUCCEEDED(result) && type == D3DPT_TRIANGLEFAN && count == 2 &&
        stride == sizeof(SpriteVertex)) {
        SpriteDraw draw;
        // Zero when the frame never set one, so a missing world transform shows.
        auto world = transforms.find(D3DTS_WORLD);
        draw.world = world == transforms.end() ? D3DMATRIX{} : world->second;
        std::memcpy(draw.vertices.data(), data, sizeof draw.vertices);
        sprites.push_back(draw);
    }
    return result;
}

ULONG RecordingFont::Release() {
    log_.push_back("font.Release");
    return --refs;
}

INT RecordingFont::DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) {
    texts.emplace_back(text);
    log_.push_back("DrawTextA(" + std::to_string(count) + ", {" + std::to_string(rect->left) +
                   ", " + std::to_string(rect->top) + ", " + std::to_string(rect->right) + ", " +
                   std::to_string(rect->bottom) + "}, " + hex(format) + ", " + hex(colour) + ")");
    return 16;
}

ULONG FakeDirect3D::Release() {
    log_.push_back("direct3d.Release");
    return --refs;
}

HRESULT FakeDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    log_.push_back("GetAdapterDisplayMode(" + std::to_string(adapter) + ")");
    *mode = D3DDISPLAYMODE{1920, 1080, 60, desktopFormat};
    return D3D_OK;
}

HRESULT FakeDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                   D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
    log_.push_back("CreateDevice");
    // The record is copied before the scribbling below, so the attempt shows what the caller
    // passed in.
    attempts.push_back({adapter, type, window, behaviour, *params, params});
    if (scribbleOnRecord) {
        params->BackBufferCount = 1;
        params->BackBufferFormat = D3DFMT_A8R8G8B8;
    }
    // The attempt is already in the list, so numbering starts at 1: with 2, the first call fails
    // and the second succeeds, and 0 matches none.
    if (succeedOnAttempt != static_cast<int>(attempts.size())) {
        *out = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    *out = deviceToReturn;
    return D3D_OK;
}

}  // namespace rendertest
