#pragma once
// Test doubles of the graphics interfaces: a device, a Direct3D object, a font and a texture that
// log every call into one shared list, so a test can compare a whole call sequence.

#include <windows.h>
#include <d3d8.h>
#include <d3dx8.h>

#include <array>
#include <string>
#include <vector>

#include "render/sprites.h"
#include "tests/support/memory_device.h"

namespace rendertest {

using testsupport::CallLog;
using testsupport::hex;

// Counts references so tests can see what was released and when.
class FakeTexture final : public IDirect3DTexture8 {
  public:
    FakeTexture(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    ULONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT) override { return E_NOTIMPL; }

  private:
    CallLog& log_;
    std::string name_;
};

struct SpriteDraw {
    D3DMATRIX world;  // the world transform in force when the sprite was drawn
    std::array<SpriteVertex, 4> vertices;
};

// The shared memory device logging every call into the list, as the other fakes do, binding
// textures without referencing them (a reference would log their Release), and refusing to make
// textures, which the frame never asks for. Sprites are kept as drawn.
class RecordingDevice final : public testsupport::MemoryDevice {
  public:
    explicit RecordingDevice(CallLog& log);

    std::vector<SpriteDraw> sprites;

    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                              UINT stride) override;
};

// Logs each text call with its bytes, rectangle, format and colour.
class RecordingFont final : public ID3DXFont {
  public:
    explicit RecordingFont(CallLog& log) : log_(log) {}
    ULONG refs = 1;
    std::vector<std::string> texts;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(LPDIRECT3DDEVICE8*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLogFont(LOGFONTA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Begin() override { return D3D_OK; }
    INT STDMETHODCALLTYPE DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format,
                                    D3DCOLOR colour) override;
    HRESULT STDMETHODCALLTYPE End() override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE OnLostDevice() override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE OnResetDevice() override { return D3D_OK; }

  private:
    CallLog& log_;
};

// A Direct3D object whose device creations fail or succeed as a test decides.
class FakeDirect3D final : public IDirect3D8 {
  public:
    explicit FakeDirect3D(CallLog& log) : log_(log) {}
    ULONG refs = 1;
    D3DFORMAT desktopFormat = D3DFMT_X8R8G8B8;
    int succeedOnAttempt = 1;  // 0: every attempt fails
    IDirect3DDevice8* deviceToReturn = nullptr;
    // Each attempt's arguments and a copy of the record it was given.
    struct Attempt {
        UINT adapter;
        D3DDEVTYPE type;
        HWND window;
        DWORD behaviour;
        D3DPRESENT_PARAMETERS params;
        const D3DPRESENT_PARAMETERS* pointer;
    };
    std::vector<Attempt> attempts;
    // Models a runtime that writes into the record it is handed.
    bool scribbleOnRecord = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window,
                                           DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                                           IDirect3DDevice8** out) override;

  private:
    CallLog& log_;
};

}  // namespace rendertest
