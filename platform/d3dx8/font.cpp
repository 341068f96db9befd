#include "platform/d3dx8/font.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/common/counted_object.h"
#include "platform/d3dx8/cp932_decoder.h"

namespace d3dxfont {

namespace {

// Screen-space vertices: position with reciprocal w, diffuse colour, one texture coordinate.
struct TextVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kTextVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(TextVertex) == 28);

// Glyph cells never touch, so point sampling at a cell's edge cannot pick up a neighbour.
constexpr int kCellPadding = 1;
constexpr int kQuadsPerBatch = 64;
constexpr int kTabStopCharacters = 8;
// Transparent white: a texel's colour is always white and its alpha the coverage, so the
// vertex colour alone decides the text's colour.
constexpr DWORD kEmptyTexel = 0x00FFFFFF;

struct RenderStateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
struct StageStateValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

// Everything the text quads depend on, whatever the caller left set.
constexpr RenderStateValue kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
};
constexpr StageStateValue kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT},    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},     {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}, {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0},    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};
constexpr size_t kRenderStateCount = std::size(kRenderStates);
constexpr size_t kStageStateCount = std::size(kStageStates);

// A square cache big enough for a few hundred glyphs of the font's size.
UINT cacheSideFor(const LineMetrics& metrics) {
    int64_t wanted = (int64_t(std::max(1, metrics.height)) + kCellPadding) * 16;
    UINT side = 256;
    while (side < wanted && side < 2048) side *= 2;
    return side;
}

struct CachedGlyph {
    int x = 0, y = 0;  // texel position of the image in the cache
    int width = 0, height = 0;
    int bearingX = 0, bearingY = 0;
    int advance = 0;
};

class Font final : public platform::CountedObject<Font, ID3DXFont> {
  public:
    Font(IDirect3DDevice8* device, const LOGFONTA& logFont, std::unique_ptr<GlyphSource> glyphs)
        : device_(device), logFont_(logFont), glyphs_(std::move(glyphs)) {
        device_->AddRef();
        // Lookups while drawing must not allocate; a few hundred glyphs fit without a rehash.
        cachedGlyphs_.reserve(512);
    }

    HRESULT initialise() {
        if (!decoder_.valid()) return E_FAIL;
        const LineMetrics& metrics = glyphs_->metrics();
        if (metrics.height <= 0) return E_FAIL;
        cacheSide_ = cacheSideFor(metrics);
        HRESULT hr = device_->CreateTexture(cacheSide_, cacheSide_, 1, 0, D3DFMT_A8R8G8B8,
                                            D3DPOOL_MANAGED, &cache_);
        if (FAILED(hr) || !cache_) {
            cache_ = nullptr;
            return FAILED(hr) ? hr : E_FAIL;
        }
        return clearCache() ? S_OK : E_FAIL;
    }

    // IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // ID3DXFont.
    HRESULT STDMETHODCALLTYPE GetDevice(LPDIRECT3DDEVICE8* device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLogFont(LOGFONTA* logFont) override {
        if (!logFont) return D3DERR_INVALIDCALL;
        *logFont = logFont_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Begin() override {
        if (beginDepth_++ == 0) applyStates();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE End() override {
        if (beginDepth_ == 0) return D3DERR_INVALIDCALL;
        if (--beginDepth_ == 0) restoreStates();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLostDevice() override { return S_OK; }  // the cache is managed
    HRESULT STDMETHODCALLTYPE OnResetDevice() override { return S_OK; }

    INT STDMETHODCALLTYPE DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format,
                                    D3DCOLOR colour) override;

  private:
    friend class platform::CountedObject<Font, ID3DXFont>;
    ~Font() {
        if (beginDepth_ > 0) restoreStates();
        if (cache_) cache_->Release();
        device_->Release();
    }

    bool clearCache();
    const CachedGlyph* glyph(char32_t codePoint);
    bool place(int width, int height, int* x, int* y);
    template <class Visit>
    int walkLine(std::string_view bytes, bool expandTabs, Visit&& visit);
    void addQuad(const CachedGlyph& glyph, int left, int top, const RECT& clip, bool clipped,
                 D3DCOLOR colour);
    void flush();
    void applyStates();
    void restoreStates();

    IDirect3DDevice8* device_;
    LOGFONTA logFont_;
    std::unique_ptr<GlyphSource> glyphs_;
    Cp932Decoder decoder_;

    IDirect3DTexture8* cache_ = nullptr;
    UINT cacheSide_ = 0;
    std::unordered_map<char32_t, CachedGlyph> cachedGlyphs_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;

    TextVertex batch_[kQuadsPerBatch * 6];
    int batchQuads_ = 0;

    int beginDepth_ = 0;
    DWORD savedRenderStates_[kRenderStateCount];
    bool renderStateSaved_[kRenderStateCount];
    DWORD savedStageStates_[kStageStateCount];
    bool stageStateSaved_[kStageStateCount];
    IDirect3DBaseTexture8* savedTexture_ = nullptr;
    bool textureSaved_ = false;
    DWORD savedShader_ = 0;
    bool shaderSaved_ = false;
};

bool Font::clearCache() {
    cachedGlyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    D3DLOCKED_RECT locked;
    if (FAILED(cache_->LockRect(0, &locked, nullptr, 0))) return false;
    for (UINT y = 0; y < cacheSide_; ++y) {
        auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        std::fill(row, row + cacheSide_, kEmptyTexel);
    }
    cache_->UnlockRect(0);
    return true;
}

// Shelf packing: glyphs of one line of text are about the same height.
bool Font::place(int width, int height, int* x, int* y) {
    const int side = int(cacheSide_);
    if (shelfX_ + width + kCellPadding > side) {
        shelfY_ += shelfHeight_;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    if (shelfY_ + height + kCellPadding > side) return false;
    *x = shelfX_;
    *y = shelfY_;
    shelfX_ += width + kCellPadding;
    shelfHeight_ = std::max(shelfHeight_, height + kCellPadding);
    return true;
}

const CachedGlyph* Font::glyph(char32_t codePoint) {
    auto found = cachedGlyphs_.find(codePoint);
    if (found != cachedGlyphs_.end()) return &found->second;

    GlyphImage image;
    CachedGlyph entry;
    if (glyphs_->renderGlyph(codePoint, &image)) {
        entry.width = image.width;
        entry.height = image.height;
        entry.bearingX = image.bearingX;
        entry.bearingY = image.bearingY;
        entry.advance = image.advance;
        const int side = int(cacheSide_);
        if (entry.width + kCellPadding > side || entry.height + kCellPadding > side)
            entry.width = entry.height = 0;  // larger than the whole cache: never drawn
        if (entry.width > 0 && entry.height > 0 &&
            !place(entry.width, entry.height, &entry.x, &entry.y)) {
            // The cache is full: draw what is queued while its texels are still there, then
            // start the cache afresh.
            flush();
            if (!clearCache()) return nullptr;
            if (!place(entry.width, entry.height, &entry.x, &entry.y))
                entry.width = entry.height = 0;
        }
        if (entry.width > 0 && entry.height > 0) {
            RECT area{entry.x, entry.y, entry.x + entry.width, entry.y + entry.height};
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(cache_->LockRect(0, &locked, &area, 0))) {
                for (int y = 0; y < entry.height; ++y) {
                    auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) +
                                                         y * locked.Pitch);
                    const uint8_t* coverage = image.coverage + y * image.pitch;
                    for (int x = 0; x < entry.width; ++x)
                        row[x] = DWORD(coverage[x]) << 24 | kEmptyTexel;
                }
                cache_->UnlockRect(0);
            } else {
                entry.width = entry.height = 0;
            }
        }
    }
    // A glyph that cannot be drawn is remembered too, so it is not tried again every frame.
    return &cachedGlyphs_.emplace(codePoint, entry).first->second;
}

template <class Visit>
int Font::walkLine(std::string_view bytes, bool expandTabs, Visit&& visit) {
    const int tabStop = std::max(1, glyphs_->metrics().averageWidth * kTabStopCharacters);
    int pen = 0;
    char32_t chunk[64];
    while (size_t decoded = decoder_.decode(bytes, chunk, std::size(chunk))) {
        for (size_t i = 0; i < decoded; ++i) {
            char32_t c = chunk[i];
            if (c == U'\r' || c == U'\n') continue;
            if (c == U'\t' && expandTabs) {
                pen = (pen / tabStop + 1) * tabStop;
                continue;
            }
            const CachedGlyph* g = glyph(c);
            if (!g) continue;
            visit(*g, pen);
            pen += g->advance;
        }
    }
    return pen;
}

void Font::addQuad(const CachedGlyph& g, int left, int top, const RECT& clip, bool clipped,
                   D3DCOLOR colour) {
    if (g.width <= 0 || g.height <= 0) return;
    int x0 = left, y0 = top, x1 = left + g.width, y1 = top + g.height;
    if (clipped) {
        x0 = std::max<int>(x0, clip.left);
        y0 = std::max<int>(y0, clip.top);
        x1 = std::min<int>(x1, clip.right);
        y1 = std::min<int>(y1, clip.bottom);
        if (x1 <= x0 || y1 <= y0) return;
    }
    if (batchQuads_ == kQuadsPerBatch) flush();
    // Glyphs sit on whole pixels and clipping cuts whole texels, so texels map one to one onto
    // pixels; the half-pixel shift puts texel centres on the device's pixel centres.
    float side = float(cacheSide_);
    float u0 = float(g.x + (x0 - left)) / side, u1 = float(g.x + (x1 - left)) / side;
    float v0 = float(g.y + (y0 - top)) / side, v1 = float(g.y + (y1 - top)) / side;
    float px0 = float(x0) - 0.5f, px1 = float(x1) - 0.5f;
    float py0 = float(y0) - 0.5f, py1 = float(y1) - 0.5f;
    // Triangles (a, b, c) and (b, d, c) of the square a b / c d, its six vertices in a row: the
    // listing a device may draw as one square (the software device's fast spans do; a test of the
    // HUD lines holds this listing to it).
    TextVertex* v = batch_ + batchQuads_ * 6;
    v[0] = {px0, py0, 0.0f, 1.0f, colour, u0, v0};
    v[1] = {px1, py0, 0.0f, 1.0f, colour, u1, v0};
    v[2] = {px0, py1, 0.0f, 1.0f, colour, u0, v1};
    v[3] = {px1, py0, 0.0f, 1.0f, colour, u1, v0};
    v[4] = {px1, py1, 0.0f, 1.0f, colour, u1, v1};
    v[5] = {px0, py1, 0.0f, 1.0f, colour, u0, v1};
    ++batchQuads_;
}

void Font::flush() {
    if (batchQuads_ == 0) return;
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(batchQuads_ * 2), batch_, sizeof(TextVertex));
    batchQuads_ = 0;
}

// A render or stage state the device cannot report is left alone: it could not be put back.
void Font::applyStates() {
    for (size_t i = 0; i < kRenderStateCount; ++i) {
        renderStateSaved_[i] =
            SUCCEEDED(device_->GetRenderState(kRenderStates[i].state, &savedRenderStates_[i]));
        if (renderStateSaved_[i])
            device_->SetRenderState(kRenderStates[i].state, kRenderStates[i].value);
    }
    for (size_t i = 0; i < kStageStateCount; ++i) {
        const StageStateValue& s = kStageStates[i];
        stageStateSaved_[i] =
            SUCCEEDED(device_->GetTextureStageState(s.stage, s.type, &savedStageStates_[i]));
        if (stageStateSaved_[i]) device_->SetTextureStageState(s.stage, s.type, s.value);
    }
    // The texture and the vertex format are set even if unreadable: nothing draws without them.
    savedTexture_ = nullptr;
    textureSaved_ = SUCCEEDED(device_->GetTexture(0, &savedTexture_));
    device_->SetTexture(0, cache_);
    shaderSaved_ = SUCCEEDED(device_->GetVertexShader(&savedShader_));
    device_->SetVertexShader(kTextVertexFormat);
}

void Font::restoreStates() {
    flush();
    if (shaderSaved_) device_->SetVertexShader(savedShader_);
    if (textureSaved_) {
        device_->SetTexture(0, savedTexture_);
        if (savedTexture_) savedTexture_->Release();
        savedTexture_ = nullptr;
    }
    for (size_t i = kStageStateCount; i-- > 0;) {
        const StageStateValue& s = kStageStates[i];
        if (stageStateSaved_[i])
            device_->SetTextureStageState(s.stage, s.type, savedStageStates_[i]);
    }
    for (size_t i = kRenderStateCount; i-- > 0;)
        if (renderStateSaved_[i])
            device_->SetRenderState(kRenderStates[i].state, savedRenderStates_[i]);
}

INT Font::DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) {
    // Left-aligned lines from the rectangle's top left, tabs expanded or not, clipped to the
    // rectangle unless DT_NOCLIP: the program passes DT_EXPANDTABS, the glyph cache's tests
    // DT_NOCLIP. Measuring, alignment and single lines are refused: nothing asks for them.
    if (!text || !rect || (format & ~DWORD(DT_EXPANDTABS | DT_NOCLIP)) != 0) return 0;
    std::string_view all(text, count < 0 ? std::strlen(text) : size_t(count));
    if (all.empty()) return 0;
    const LineMetrics& metrics = glyphs_->metrics();
    const bool expandTabs = format & DT_EXPANDTABS;
    auto nextLine = [](std::string_view& rest) {
        // No Shift-JIS trail byte is below 0x40, so a line feed byte is always a line feed.
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return line;
    };

    Begin();
    const RECT clip = *rect;
    const bool clipped = !(format & DT_NOCLIP);
    std::string_view rest = all;
    int top = rect->top;
    int lines = 0;
    do {
        std::string_view line = nextLine(rest);
        const int baseline = top + metrics.ascent;
        walkLine(line, expandTabs, [&](const CachedGlyph& g, int pen) {
            addQuad(g, rect->left + pen + g.bearingX, baseline - g.bearingY, clip, clipped, colour);
        });
        top += metrics.height;
        ++lines;
    } while (!rest.empty());
    flush();
    End();
    return lines * metrics.height;
}

}  // namespace

HRESULT createFont(IDirect3DDevice8* device, const LOGFONTA& logFont,
                   std::unique_ptr<GlyphSource> glyphs, ID3DXFont** font) {
    if (!font) return D3DERR_INVALIDCALL;
    *font = nullptr;
    if (!device || !glyphs) return D3DERR_INVALIDCALL;
    Font* made = new Font(device, logFont, std::move(glyphs));
    HRESULT hr = made->initialise();
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *font = made;
    return S_OK;
}

}  // namespace d3dxfont

HRESULT WINAPI D3DXCreateFontIndirect(LPDIRECT3DDEVICE8 pDevice, const LOGFONTA* pLogFont,
                                      LPD3DXFONT* ppFont) {
    if (!ppFont) return D3DERR_INVALIDCALL;
    *ppFont = nullptr;
    if (!pDevice || !pLogFont) return D3DERR_INVALIDCALL;
    std::unique_ptr<d3dxfont::GlyphSource> glyphs = d3dxfont::createGlyphSource(*pLogFont);
    if (!glyphs) return E_FAIL;
    return d3dxfont::createFont(pDevice, *pLogFont, std::move(glyphs), ppFont);
}
