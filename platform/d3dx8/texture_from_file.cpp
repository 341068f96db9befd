// D3DXCreateTextureFromFileExA for DDS files, over the public device interface only: the file's
// levels are decoded to A8R8G8B8 straight into a texture the device makes, row by row at the
// pitch the device reports, and the missing levels are built there.
#include <d3dx8.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/d3dx8/dds_decoder.h"

namespace {

// A file opened for reading that never waits: opening a FIFO or a device does not block, and
// only a regular file's bytes are ever read.
class InputFile {
  public:
    explicit InputFile(const char* path) {
#ifdef _WIN32
        fd_ = ::_open(path, _O_RDONLY | _O_BINARY);
#else
        fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
    }
    ~InputFile() {
#ifdef _WIN32
        if (fd_ >= 0) ::_close(fd_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size of what was opened, if it is a regular file. Asked of the open file itself, so
    // the answer is about the bytes that will be read, whatever the path names by then.
    std::optional<std::uint64_t> regularFileSize() const {
        if (fd_ < 0) return std::nullopt;
#ifdef _WIN32
        struct _stat64 info {};
        if (::_fstat64(fd_, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
            return std::nullopt;
#else
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
#endif
        if (info.st_size < 0) return std::nullopt;
        return std::uint64_t(info.st_size);
    }

    // Reads up to `size` bytes; the count read, short only at the end of the file, or nothing
    // on a read error.
    std::optional<std::size_t> read(std::uint8_t* to, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            constexpr std::size_t kChunk = std::size_t(1) << 30;
            std::size_t want = std::min(size - done, kChunk);
#ifdef _WIN32
            int got = ::_read(fd_, to + done, unsigned(want));
#else
            ssize_t got = ::read(fd_, to + done, want);
            if (got < 0 && errno == EINTR) continue;
#endif
            if (got < 0) return std::nullopt;
            if (got == 0) break;
            done += std::size_t(got);
        }
        return done;
    }

  private:
    int fd_ = -1;
};

// The whole of a regular file no longer than the largest DDS the decoder accepts; anything else
// (a FIFO, a device, a folder, a longer file) is refused before a byte is read.
bool readFile(const char* path, std::vector<std::uint8_t>& bytes) {
    InputFile file(path);
    std::optional<std::uint64_t> size = file.regularFileSize();
    if (!size || *size > dds::largestFileBytes()) return false;
    bytes.resize(std::size_t(*size));
    std::optional<std::size_t> got = file.read(bytes.data(), bytes.size());
    if (!got) return false;
    bytes.resize(*got);  // a file cut short while being read is judged by what was there
    return true;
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

// A level of the texture, locked for as long as this lives.
class LockedLevel {
  public:
    LockedLevel(IDirect3DTexture8* texture, UINT level, DWORD flags)
        : texture_(texture), level_(level) {
        D3DSURFACE_DESC desc{};
        result_ = texture->GetLevelDesc(level, &desc);
        if (FAILED(result_)) return;
        // A device that hands back another size or format, too small a pitch or no memory would
        // be written out of bounds, so that is a failure too.
        if (desc.Format != D3DFMT_A8R8G8B8) {
            result_ = E_FAIL;
            return;
        }
        D3DLOCKED_RECT locked{};
        result_ = texture->LockRect(level, &locked, nullptr, flags);
        if (FAILED(result_)) return;
        held_ = true;
        if (locked.pBits == nullptr || locked.Pitch < 0 || locked.Pitch % 4 != 0 ||
            std::size_t(locked.Pitch) / 4 < desc.Width ||
            reinterpret_cast<std::uintptr_t>(locked.pBits) % alignof(std::uint32_t) != 0) {
            result_ = E_FAIL;
            return;
        }
        view_ = {static_cast<std::uint32_t*>(locked.pBits), desc.Width, desc.Height,
                 std::size_t(locked.Pitch) / 4};
    }
    ~LockedLevel() {
        if (held_) texture_->UnlockRect(level_);
    }
    LockedLevel(const LockedLevel&) = delete;
    LockedLevel& operator=(const LockedLevel&) = delete;

    HRESULT result() const { return result_; }
    const dds::LevelView& view() const { return view_; }
    HRESULT unlock() {
        held_ = false;
        return texture_->UnlockRect(level_);
    }

  private:
    IDirect3DTexture8* texture_;
    UINT level_;
    HRESULT result_ = E_FAIL;
    bool held_ = false;
    dds::LevelView view_;
};

// Decodes the stored levels straight into the texture, lets go of the file, then builds the
// levels the file lacks from the texture's own: at no time is there more than the file and the
// texture.
HRESULT fillTexture(IDirect3DTexture8* texture, std::vector<std::uint8_t>& file,
                    const dds::DdsDescription& description, UINT levels, D3DCOLOR colorKey) {
    if (texture->GetLevelCount() != levels) return E_FAIL;
    UINT stored = std::min<UINT>(levels, description.levelCount);
    for (UINT i = 0; i < stored; ++i) {
        LockedLevel level(texture, i, 0);
        if (FAILED(level.result())) return level.result();
        if (!dds::decodeStoredLevel(file, description, i, level.view(), colorKey)) return E_FAIL;
        if (HRESULT hr = level.unlock(); FAILED(hr)) return hr;
    }
    std::vector<std::uint8_t>().swap(file);
    for (UINT i = stored; i < levels; ++i) {
        LockedLevel source(texture, i - 1, D3DLOCK_READONLY);
        if (FAILED(source.result())) return source.result();
        LockedLevel next(texture, i, 0);
        if (FAILED(next.result())) return next.result();
        const dds::LevelView& from = source.view();
        if (!dds::boxFilter({from.pixels, from.width, from.height, from.pitchPixels}, next.view()))
            return E_FAIL;
        if (HRESULT hr = next.unlock(); FAILED(hr)) return hr;
        if (HRESULT hr = source.unlock(); FAILED(hr)) return hr;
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

        // The header is checked against the whole file here, so decoding cannot fail later.
        dds::DdsDescription description;
        if (dds::parseDdsHeader(bytes, description) != dds::DdsError::None)
            return D3DXERR_INVALIDDATA;
        if (!sizeMatches(Width, description.width) || !sizeMatches(Height, description.height))
            return D3DERR_INVALIDCALL;
        UINT levels = dds::levelsToMake(description, MipLevels == D3DX_DEFAULT ? 0 : MipLevels);

        IDirect3DTexture8* made = nullptr;
        HRESULT hr = pDevice->CreateTexture(description.width, description.height, levels, Usage,
                                            Format, Pool, &made);
        if (FAILED(hr)) {
            if (made != nullptr) made->Release();
            return hr;
        }
        if (made == nullptr) return E_FAIL;
        std::unique_ptr<IDirect3DTexture8, TextureReleaser> texture(made);
        if (hr = fillTexture(texture.get(), bytes, description, levels, ColorKey); FAILED(hr))
            return hr;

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
