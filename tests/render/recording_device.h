/*
 * Each double keeps a reference to a log owned by the test, so the log must be created first and
 * outlive it. Tests steer a double through its public fields, such as a result to return or the
 * attempt that succeeds, and afterwards read what it collected from other public fields. Reference
 * counts start at 1 as for a new COM object, but reaching zero deletes nothing, so doubles can
 * live on the stack. Small stubs answered inline, AddRef among them, leave no log entry.
 */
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

namespace rendertest {

using CallLog = std::vector<std::string>;

// Formats flags, colours and handles for the log, in lowercase with a 0x prefix: 255 gives "0xff".
std::string hex(DWORD value);

// Counts references so tests can see what was released and when.
class FakeTexture final : public IDirect3DTexture8 {
  public:
    // The name becomes the prefix of the log entry, as in "atlas.Release", so several textures can
    // be told apart in one log.
    FakeTexture(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Stands for the reference the creator holds. The type is unsigned, so one release too many
    // wraps to a huge value instead of going negative.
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

// One sprite as the device received it. The vertices are relative to the sprite's own centre, so a
// position on screen or in the world needs both fields together.
struct SpriteDraw {
    D3DMATRIX world;  // the world transform in force when the sprite was drawn
    // In fan order: bottom left, top left, top right, bottom right. Tests index the corners by
    // these positions.
    std::array<SpriteVertex, 4> vertices;
};

// Stands in for the real device. It draws nothing and keeps only the state that tests compare.
class RecordingDevice final : public IDirect3DDevice8 {
  public:
    explicit RecordingDevice(CallLog& log) : log_(log) {}

    ULONG refs = 1;
    // A test puts a failure code here to make Present fail; resetResult does the same for Reset.
    // The call is logged and recorded either way.
    HRESULT presentResult = D3D_OK;
    HRESULT resetResult = D3D_OK;
    std::vector<D3DPRESENT_PARAMETERS> resets;  // copies of what each Reset was given
    // For comparing addresses only: the record may be gone after the call. It also has an entry
    // for a Reset given null, which resets does not.
    std::vector<const D3DPRESENT_PARAMETERS*> resetPointers;
    // The three matrices start as all zeros, not identity. A sprite drawn before any world
    // transform is set would therefore have every corner land on the origin.
    D3DMATRIX view = {};
    D3DMATRIX projection = {};
    D3DMATRIX world = {};
    // In draw order, so the index of a sprite tells which pass or call produced it.
    std::vector<SpriteDraw> sprites;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window,
                                      const RGNDATA* dirty) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                            IDirect3DTexture8**) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                                    float z, DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8*) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8*) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE, DWORD*) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD, IDirect3DBaseTexture8**) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE,
                                                   DWORD*) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   DWORD value) override;
    // The vertices are copied during the call, because the caller's array need not outlive it.
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                              UINT stride) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD*) override;

    // What SetTexture was last given (null for an empty slot).
    IDirect3DBaseTexture8* texture = nullptr;

  private:
    CallLog& log_;
};

// Logs each text call with its bytes, rectangle, format and colour.
class RecordingFont final : public ID3DXFont {
  public:
    explicit RecordingFont(CallLog& log) : log_(log) {}
    ULONG refs = 1;
    // One entry per DrawTextA call, in call order, so the nth text belongs to the nth DrawTextA
    // line in the log.
    std::vector<std::string> texts;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(LPDIRECT3DDEVICE8*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLogFont(LOGFONTA*) override { return E_NOTIMPL; }
    // Begin, End and the two device-loss calls succeed without a log entry, so a compared log
    // shows only text draws and the release.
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
    // Reported as the desktop's format by GetAdapterDisplayMode; set it before initDevice runs.
    D3DFORMAT desktopFormat = D3DFMT_X8R8G8B8;
    // Counted from 1 by the length of attempts. Exactly this attempt succeeds, not the ones after
    // it.
    int succeedOnAttempt = 1;  // 0: every attempt fails
    // Handed out without adding a reference. A test has to set it, because a successful attempt
    // would otherwise return D3D_OK with a null device.
    IDirect3DDevice8* deviceToReturn = nullptr;
    // Each attempt's arguments and a copy of the record it was given.
    struct Attempt {
        UINT adapter;
        D3DDEVTYPE type;
        HWND window;
        DWORD behaviour;
        // Copied on entry, before any scribbling, so it shows what the caller passed.
        D3DPRESENT_PARAMETERS params;
        // The address of the caller's record, to see whether attempts share one. It must not be
        // read through later, as the record may no longer exist.
        const D3DPRESENT_PARAMETERS* pointer;
    };
    // Also serves as the attempt counter, so clearing it starts the numbering again at 1.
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
