// The D3DX 8 names the program uses: matrix builders, the texture-file loader and the text font.
// This library is ours on every platform; it works on any device through the public interface.
#pragma once

#include <windows.h>
#include <d3d8.h>

// All bits set, 0xFFFFFFFF as a UINT. The texture loader takes it like 0: the file's own size, or
// the full mip chain.
#define D3DX_DEFAULT ((UINT)-1)

// These are consecutive numbers, not independent bits: LINEAR is 3, which equals NONE | POINT, so
// compare whole values rather than testing bits.
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)

#define _FACDD 0x876
// Puts the code in the low 16 bits under 0x8876, so it must fit in 16 bits. The top bit is set,
// which makes FAILED() true: 2905 is 0xB59 and gives 0x88760B59.
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)

// Adds constructors but no fields, so the layout stays that of D3DVECTOR. The default constructor
// leaves the components uninitialised.
struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float fx, float fy, float fz) {
        x = fx;
        y = fy;
        z = fz;
    }
};

struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() = default;
    // Arguments run row by row. Vectors are rows multiplied from the left, so a translation sits
    // in the fourth row, _41 to _43.
    D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23,
               float f24, float f31, float f32, float f33, float f34, float f41, float f42,
               float f43, float f44) {
        _11 = f11, _12 = f12, _13 = f13, _14 = f14;
        _21 = f21, _22 = f22, _23 = f23, _24 = f24;
        _31 = f31, _32 = f32, _33 = f33, _34 = f34;
        _41 = f41, _42 = f42, _43 = f43, _44 = f44;
    }
    // Indices count from zero and must stay within 0 to 3, while the field names count from one:
    // (3, 0) is _41.
    float& operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }
};

D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, float Angle);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z);
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2);
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp);
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn,
                                              float zf);

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4
};

// Describes the source file rather than the texture made from it. MipLevels is the number stored
// in the file, even when the texture gets more, and Format can be D3DFMT_UNKNOWN for a layout that
// has no Direct3D 8 name.
struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// On success the caller owns one reference in *ppTexture. On failure a non-null ppTexture receives
// null, and pSrcInfo is written only once the texture has been filled.
HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE8 pDevice, LPCSTR pSrcFile, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                            DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            LPDIRECT3DTEXTURE8* ppTexture);

struct ID3DXFont : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LPDIRECT3DDEVICE8* ppDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLogFont(LOGFONTA* pLogFont) = 0;
    virtual HRESULT STDMETHODCALLTYPE Begin() = 0;
    virtual INT STDMETHODCALLTYPE DrawTextA(LPCSTR pString, INT Count, LPRECT pRect, DWORD Format,
                                            D3DCOLOR Color) = 0;
    virtual HRESULT STDMETHODCALLTYPE End() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLostDevice() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnResetDevice() = 0;

  protected:
    // Protected and non-virtual, so code holding the interface cannot delete it and must end its
    // use with Release().
    ~ID3DXFont() = default;
};
typedef ID3DXFont* LPD3DXFONT;

HRESULT WINAPI D3DXCreateFontIndirect(LPDIRECT3DDEVICE8 pDevice, const LOGFONTA* pLogFont,
                                      LPD3DXFONT* ppFont);
