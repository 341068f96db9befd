#include "render/graphics.h"

#include <cstring>

#include "render/program_font.h"
#include "render/texts.h"

IDirect3D8* direct3d = nullptr;
IDirect3DDevice8* device = nullptr;
D3DPRESENT_PARAMETERS presentParams = {};
const char* const textureFiles[kTextureCount] = {"tex1.dds"};
IDirect3DTexture8* textures[kTextureCount] = {};
ID3DXFont* font = nullptr;

namespace {

struct DeviceAttempt {
    D3DDEVTYPE type;
    DWORD behaviour;
};

// From the fastest kind of device down to the reference rasteriser.
constexpr DeviceAttempt deviceAttempts[] = {
    {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
};

template <typename T>
void releaseAndClear(T*& object) {
    if (object == nullptr) return;
    object->Release();
    object = nullptr;
}

// The SDK release the program was written for; every runtime of the interface accepts it.
constexpr UINT kSdkVersion = 120;

// The texts are code page 932 bytes. Decoded from that code page here, the box reads the same on
// every system, whatever its own 8-bit code page.
constexpr UINT kTextCodePage = 932;

template <size_t Units>
void widen(const char* text, WCHAR (&wide)[Units]) {
    if (MultiByteToWideChar(kTextCodePage, 0, text, -1, wide, static_cast<int>(Units)) == 0)
        wide[0] = 0;
}

// Code page 932 spends at least one byte on each UTF-16 unit, so the bytes bound the units.
template <size_t TextBytes, size_t CaptionBytes>
void showErrorBox(const char (&text)[TextBytes], const char (&caption)[CaptionBytes]) {
    WCHAR wideText[TextBytes];
    WCHAR wideCaption[CaptionBytes];
    widen(text, wideText);
    widen(caption, wideCaption);
    MessageBoxW(nullptr, wideText, wideCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

bool initDirect3D() {
    direct3d = Direct3DCreate8(kSdkVersion);
    if (direct3d == nullptr) {
        showErrorBox(direct3dFailedText, direct3dFailedCaption);
        return false;
    }
    return true;
}

bool initDevice(HWND focusWindow) {
    D3DPRESENT_PARAMETERS params = {};
    // Zeroed so that an unanswered query leaves a defined format rather than stack garbage.
    D3DDISPLAYMODE mode = {};
    direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);

    params.BackBufferWidth = kBackBufferWidth;
    params.BackBufferHeight = kBackBufferHeight;
    params.BackBufferFormat = mode.Format;
    params.BackBufferCount = 0;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_FLIP;
    params.hDeviceWindow = nullptr;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.Flags = 0;
    params.FullScreen_RefreshRateInHz = 0;
    params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    // Kept before any attempt: the creation calls may write into the record they are given.
    presentParams = params;

    for (const DeviceAttempt& attempt : deviceAttempts) {
        if (SUCCEEDED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, attempt.type, focusWindow,
                                             attempt.behaviour, &params, &device)))
            return true;
    }

    showErrorBox(deviceFailedText, deviceFailedCaption);
    releaseAndClear(direct3d);
    return false;
}

void loadTextures() {
    for (int i = 0; i < kTextureCount; ++i) {
        D3DXCreateTextureFromFileExA(device, textureFiles[i], 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR, 0,
                                     nullptr, nullptr, &textures[i]);
    }
}

void createFont(int height) {
    const LOGFONTA logFont = programFont(height);
    D3DXCreateFontIndirect(device, &logFont, &font);
}

void releaseGraphics() {
    for (IDirect3DTexture8*& texture : textures) releaseAndClear(texture);
    releaseAndClear(device);
    releaseAndClear(direct3d);
    releaseAndClear(font);
}
