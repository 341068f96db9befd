// D3DXCreateTextureFromFileExA for DDS files, over the public device interface only: the file is
// decoded to A8R8G8B8 levels first, then copied into a texture the device makes, row by row at
// the pitch the device reports.
#include <d3dx8.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/d3dx8/dds_decoder.h"

namespace {

// A full chain of the largest accepted size at 32 bits, plus the header: bytes past this cannot
// be image data of a file the decoder accepts, so they are never read.
constexpr std::uint64_t largestUsefulFile() {
    std::uint64_t bytes = dds::kHeaderBytes;
    for (std::uint64_t side = dds::kMaxDimension; side >= 1; side /= 2) bytes += side * side * 4;
    return bytes;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool readFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    const std::size_t cap = std::size_t(largestUsefulFile());
    // The size is only a hint for the first allocation; reading stops at the end or the cap.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(file.get());
        if (size > 0) bytes.reserve(std::min<std::size_t>(std::size_t(size), cap));
        std::rewind(file.get());
    }
    std::uint8_t chunk[1 << 16];
    while (bytes.size() < cap) {
        std::size_t want = std::min(sizeof chunk, cap - bytes.size());
        std::size_t got = std::fread(chunk, 1, want, file.get());
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < want) break;
    }
    return std::ferror(file.get()) == 0;
}

// The file's own format for D3DXIMAGE_INFO; layouts without a Direct3D 8 name give UNKNOWN.
D3DFORMAT sourceFormat(const dds::DdsDescription& d) {
    switch (d.encoding) {
        case dds::DdsEncoding::Dxt1:
            return D3DFMT_DXT1;
        case dds::DdsEncoding::Dxt3:
            return D3DFMT_DXT3;
        case dds::DdsEncoding::Dxt5:
            return D3DFMT_DXT5;
        case dds::DdsEncoding::Rgb:
            break;
    }
    struct Known {
        std::uint32_t bits, r, g, b, a;
        D3DFORMAT format;
    };
    static constexpr Known known[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
        {16, 0xF800, 0x07E0, 0x1F, 0, D3DFMT_R5G6B5},
        {16, 0x7C00, 0x03E0, 0x1F, 0, D3DFMT_X1R5G5B5},
        {16, 0x7C00, 0x03E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
        {16, 0x0F00, 0x00F0, 0x0F, 0xF000, D3DFMT_A4R4G4B4},
        {16, 0x0F00, 0x00F0, 0x0F, 0, D3DFMT_X4R4G4B4},
    };
    for (const Known& k : known)
        if (k.bits == d.bitCount && k.r == d.redMask && k.g == d.greenMask && k.b == d.blueMask &&
            k.a == d.alphaMask)
            return k.format;
    return D3DFMT_UNKNOWN;
}

bool sizeMatches(UINT asked, std::uint32_t fromFile) {
    return asked == 0 || asked == D3DX_DEFAULT || asked == fromFile;
}

struct TextureReleaser {
    void operator()(IDirect3DTexture8* t) const { t->Release(); }
};

// Copies every decoded level into the texture. A device that hands back other sizes, too small a
// pitch or no memory would be written out of bounds, so that is a failure too.
HRESULT fillTexture(IDirect3DTexture8* texture, const dds::DdsImage& image) {
    if (texture->GetLevelCount() != image.levels.size()) return E_FAIL;
    for (UINT i = 0; i < image.levels.size(); ++i) {
        const dds::DdsLevel& level = image.levels[i];
        D3DSURFACE_DESC desc{};
        if (HRESULT hr = texture->GetLevelDesc(i, &desc); FAILED(hr)) return hr;
        if (desc.Width != level.width || desc.Height != level.height ||
            desc.Format != D3DFMT_A8R8G8B8)
            return E_FAIL;
        D3DLOCKED_RECT locked{};
        if (HRESULT hr = texture->LockRect(i, &locked, nullptr, 0); FAILED(hr)) return hr;
        std::size_t rowBytes = std::size_t(level.width) * 4;
        if (locked.pBits == nullptr || locked.Pitch < 0 || std::size_t(locked.Pitch) < rowBytes) {
            texture->UnlockRect(i);
            return E_FAIL;
        }
        auto* dst = static_cast<std::uint8_t*>(locked.pBits);
        for (std::uint32_t y = 0; y < level.height; ++y)
            std::memcpy(dst + std::size_t(y) * std::size_t(locked.Pitch),
                        level.pixels.data() + std::size_t(y) * level.width, rowBytes);
        if (HRESULT hr = texture->UnlockRect(i); FAILED(hr)) return hr;
    }
    return D3D_OK;
}

}  // namespace

// Width and height must be 0, D3DX_DEFAULT or the file's own: this loader never resizes, so any
// other size is refused with D3DERR_INVALIDCALL. Only A8R8G8B8 textures are made. MipLevels 0 or
// D3DX_DEFAULT asks for the full chain, and more than the full chain is clamped to it. Filter and
// MipFilter are not consulted: the top level is never resampled and every level the file lacks
// is built by a 2 × 2 box filter. No format read has a palette, so pPalette is left untouched.
HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE8 pDevice, LPCSTR pSrcFile, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD /*Filter*/,
                                            DWORD /*MipFilter*/, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* /*pPalette*/,
                                            LPDIRECT3DTEXTURE8* ppTexture) {
    if (ppTexture != nullptr) *ppTexture = nullptr;
    if (pDevice == nullptr || pSrcFile == nullptr || ppTexture == nullptr)
        return D3DERR_INVALIDCALL;
    if (Format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;

    try {
        std::vector<std::uint8_t> bytes;
        if (!readFile(pSrcFile, bytes)) return D3DXERR_INVALIDDATA;

        dds::DdsDescription description;
        if (dds::parseDdsHeader(bytes, description) != dds::DdsError::None)
            return D3DXERR_INVALIDDATA;
        if (!sizeMatches(Width, description.width) || !sizeMatches(Height, description.height))
            return D3DERR_INVALIDCALL;

        dds::DdsImage image;
        UINT levels = MipLevels == D3DX_DEFAULT ? 0 : MipLevels;
        dds::DdsError error = dds::decodeDds(bytes, levels, image, ColorKey);
        if (error == dds::DdsError::OutOfMemory) return E_OUTOFMEMORY;
        if (error != dds::DdsError::None) return D3DXERR_INVALIDDATA;
        bytes = {};  // the file is no longer needed while the texture is filled

        IDirect3DTexture8* made = nullptr;
        HRESULT hr = pDevice->CreateTexture(description.width, description.height,
                                            UINT(image.levels.size()), Usage, Format, Pool, &made);
        if (FAILED(hr)) {
            if (made != nullptr) made->Release();
            return hr;
        }
        if (made == nullptr) return E_FAIL;
        std::unique_ptr<IDirect3DTexture8, TextureReleaser> texture(made);
        if (hr = fillTexture(texture.get(), image); FAILED(hr)) return hr;

        if (pSrcInfo != nullptr) {
            pSrcInfo->Width = description.width;
            pSrcInfo->Height = description.height;
            pSrcInfo->Depth = 1;
            pSrcInfo->MipLevels = description.levelCount;
            pSrcInfo->Format = sourceFormat(description);
            pSrcInfo->ResourceType = D3DRTYPE_TEXTURE;
            pSrcInfo->ImageFileFormat = D3DXIFF_DDS;
        }
        *ppTexture = texture.release();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
