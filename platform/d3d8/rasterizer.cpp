#include "platform/d3d8/rasterizer.h"

#include "platform/d3d8/span_walker.h"

#include <algorithm>
#include <cmath>

namespace d3d8 {

namespace {

uint32_t wideDiv255(uint32_t x) {
    return (x + 127) / 255;
}

bool compare(DWORD func, uint32_t value, uint32_t reference) {
    switch (func) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return value < reference;
        case D3DCMP_EQUAL:
            return value == reference;
        case D3DCMP_LESSEQUAL:
            return value <= reference;
        case D3DCMP_GREATER:
            return value > reference;
        case D3DCMP_NOTEQUAL:
            return value != reference;
        case D3DCMP_GREATEREQUAL:
            return value >= reference;
        default:
            return true;  // D3DCMP_ALWAYS and values outside the enumeration
    }
}

// An attribute as a plane over the screen: value(x, y) = at0 + dx·(x − x0) + dy·(y − y0).
struct Plane {
    double at0, dx, dy;
    double at(double x, double y, double x0, double y0) const {
        return at0 + dx * (x - x0) + dy * (y - y0);
    }
};

struct Setup {
    double x0, y0;    // snapped position of the first vertex
    double e1x, e1y;  // edges from it
    double e2x, e2y;
    double invDet;
    Plane make(double a0, double a1, double a2) const {
        const double d1 = a1 - a0, d2 = a2 - a0;
        return {a0, (d1 * e2y - d2 * e1y) * invDet, (d2 * e1x - d1 * e2x) * invDet};
    }
};

// ---- The general path: any state combination, one pixel at a time. ----

uint32_t channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Wrapping or clamping, the two address modes the device takes.
int addressTexel(int i, int n, DWORD mode) {
    if (mode == D3DTADDRESS_CLAMP) return std::clamp(i, 0, n - 1);
    const int m = i % n;
    return m < 0 ? m + n : m;
}

// Brings texel coordinates far outside the texture near it, so the int conversion cannot
// overflow: wrapping repeats every two sizes, and clamping does not care.
double tameCoordinate(double t, int n, DWORD mode) {
    if (!std::isfinite(t)) return 0.0;
    if (mode == D3DTADDRESS_WRAP) {
        if (std::abs(t) > 1.0e6) t = std::fmod(t, 2.0 * n);
        return t;
    }
    return std::clamp(t, -2.0, n + 2.0);
}

uint32_t fetch(const PixelPipeline& p, const SampledLevel& l, int x, int y) {
    x = addressTexel(x, l.width, p.addressU);
    y = addressTexel(y, l.height, p.addressV);
    return l.texels[static_cast<size_t>(y) * l.width + x] | p.texelOr;
}

uint32_t samplePoint(const PixelPipeline& p, const SampledLevel& l, double u, double v) {
    const double tu = tameCoordinate(u * l.width, l.width, p.addressU);
    const double tv = tameCoordinate(v * l.height, l.height, p.addressV);
    return fetch(p, l, static_cast<int>(std::floor(tu)), static_cast<int>(std::floor(tv)));
}

uint32_t sampleLinear(const PixelPipeline& p, const SampledLevel& l, double u, double v) {
    const double tu = tameCoordinate(u * l.width - 0.5, l.width, p.addressU);
    const double tv = tameCoordinate(v * l.height - 0.5, l.height, p.addressV);
    const double fu = std::floor(tu), fv = std::floor(tv);
    const int x = static_cast<int>(fu), y = static_cast<int>(fv);
    // Eight-bit weights, as filtering hardware uses.
    const uint32_t wu = static_cast<uint32_t>((tu - fu) * 256.0);
    const uint32_t wv = static_cast<uint32_t>((tv - fv) * 256.0);
    const uint32_t t00 = fetch(p, l, x, y), t10 = fetch(p, l, x + 1, y);
    const uint32_t t01 = fetch(p, l, x, y + 1), t11 = fetch(p, l, x + 1, y + 1);
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const uint32_t top = channel(t00, s) * (256 - wu) + channel(t10, s) * wu;
        const uint32_t bottom = channel(t01, s) * (256 - wu) + channel(t11, s) * wu;
        const uint32_t c = (top * (256 - wv) + bottom * wv + 32768) >> 16;
        out |= std::min<uint32_t>(c, 255) << s;
    }
    return out;
}

uint32_t lerpColor(uint32_t a, uint32_t b, uint32_t w) {  // w in 0..256
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= ((channel(a, s) * (256 - w) + channel(b, s) * w + 128) >> 8) << s;
    return out;
}

// How the texture is read in one triangle: the filter and the levels, chosen from the texel
// footprint at the triangle's centre.
struct SampleChoice {
    bool linear = false;
    int level = 0;
    int level2 = -1;  // second level of a linear mip blend
    uint32_t mipWeight = 0;
};

uint32_t sampleTexture(const PixelPipeline& p, const SampleChoice& c, double u, double v) {
    auto one = [&](int level) {
        const SampledLevel& l = p.levels[level];
        return c.linear ? sampleLinear(p, l, u, v) : samplePoint(p, l, u, v);
    };
    const uint32_t t = one(c.level);
    if (c.level2 < 0) return t;
    return lerpColor(t, one(c.level2), c.mipWeight);
}

SampleChoice chooseSampling(const PixelPipeline& p, double lod) {
    SampleChoice c;
    const bool magnified = lod <= 0.0;
    const DWORD filter = magnified ? p.magFilter : p.minFilter;
    // NONE as a minification or magnification filter reads like POINT; anisotropic and the
    // cubic filters read like LINEAR.
    c.linear = filter >= D3DTEXF_LINEAR;
    c.level = std::min(p.firstLevel, p.levelCount - 1);
    if (p.mipFilter == D3DTEXF_NONE || magnified || p.levelCount <= 1) return c;
    const double l = std::clamp(lod + p.mipLodBias, 0.0, static_cast<double>(p.levelCount - 1));
    if (p.mipFilter == D3DTEXF_POINT) {
        c.level = std::max(c.level, static_cast<int>(std::lround(l)));
    } else {
        const int base = static_cast<int>(std::floor(l));
        c.level = std::max(c.level, base);
        if (c.level == base && base + 1 < p.levelCount) {
            c.level2 = base + 1;
            c.mipWeight = static_cast<uint32_t>((l - base) * 256.0);
        }
    }
    return c;
}

uint32_t argument(DWORD arg, uint32_t diffuse, uint32_t texture, uint32_t factor) {
    uint32_t v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
        case D3DTA_CURRENT:
            v = diffuse;
            break;  // stage 0 reads the diffuse colour as current
        case D3DTA_TEXTURE:
            v = texture;
            break;
        case D3DTA_TFACTOR:
            v = factor;
            break;
        default:
            v = 0;
            break;  // specular and the temporary register are black here
    }
    if (arg & D3DTA_COMPLEMENT) v = ~v;
    if (arg & D3DTA_ALPHAREPLICATE) {
        const uint32_t a = v >> 24;
        v = pack(a, a, a, a);
    }
    return v;
}

uint32_t combineChannel(DWORD op, uint32_t a, uint32_t b) {
    switch (op) {
        case D3DTOP_SELECTARG1:
            return a;
        case D3DTOP_SELECTARG2:
            return b;
        case D3DTOP_MODULATE2X:
            return std::min<uint32_t>(div255(a * b) * 2, 255);
        case D3DTOP_MODULATE4X:
            return std::min<uint32_t>(div255(a * b) * 4, 255);
        case D3DTOP_ADD:
            return std::min<uint32_t>(a + b, 255);
        default:
            return div255(a * b);  // MODULATE; operations this device lacks act like it
    }
}

uint32_t blendFactor(DWORD f, uint32_t src, uint32_t dst, int s, bool isAlpha) {
    const uint32_t sa = src >> 24, da = dst >> 24;
    switch (f) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 255;
        case D3DBLEND_SRCCOLOR:
            return channel(src, s);
        case D3DBLEND_INVSRCCOLOR:
            return 255 - channel(src, s);
        case D3DBLEND_SRCALPHA:
            return sa;
        case D3DBLEND_INVSRCALPHA:
            return 255 - sa;
        case D3DBLEND_DESTALPHA:
            return da;
        case D3DBLEND_INVDESTALPHA:
            return 255 - da;
        case D3DBLEND_DESTCOLOR:
            return channel(dst, s);
        case D3DBLEND_INVDESTCOLOR:
            return 255 - channel(dst, s);
        case D3DBLEND_SRCALPHASAT:
            return isAlpha ? 255 : std::min(sa, 255 - da);
        default:
            return 255;
    }
}

uint32_t blendPixel(const PixelPipeline& p, uint32_t src, uint32_t dst) {
    DWORD sf = p.srcBlend, df = p.destBlend;
    if (sf == D3DBLEND_BOTHSRCALPHA) {
        sf = D3DBLEND_SRCALPHA;
        df = D3DBLEND_INVSRCALPHA;
    } else if (sf == D3DBLEND_BOTHINVSRCALPHA) {
        sf = D3DBLEND_INVSRCALPHA;
        df = D3DBLEND_SRCALPHA;
    }
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const bool isAlpha = s == 24;
        const uint32_t cs = channel(src, s) * blendFactor(sf, src, dst, s, isAlpha);
        const uint32_t cd = channel(dst, s) * blendFactor(df, src, dst, s, isAlpha);
        // The device blends only by adding.
        const uint32_t c = std::min<uint32_t>(wideDiv255(cs + cd), 255);
        out |= c << s;
    }
    return out;
}

uint32_t writeMask(DWORD colorWrite) {
    uint32_t m = 0;
    if (colorWrite & 1) m |= 0x00FF0000;  // D3DCOLORWRITEENABLE_RED
    if (colorWrite & 2) m |= 0x0000FF00;  // GREEN
    if (colorWrite & 4) m |= 0x000000FF;  // BLUE
    if (colorWrite & 8) m |= 0xFF000000;  // ALPHA
    return m;
}

int clampColor(double c) {
    return static_cast<int>(std::clamp(std::lround(c), 0L, 255L));
}

struct GeneralTriangle {
    Plane z, rhw;
    Plane attr[kAttrCount];  // each attribute times rhw, for perspective-correct values
    SampleChoice sampling;
    bool flat;
    uint32_t flatDiffuse;
};

void generalSpan(const RenderTarget& t, const PixelPipeline& p, const Setup& s,
                 const GeneralTriangle& g, int py, int xl, int xr) {
    uint32_t* color = t.color + static_cast<size_t>(py) * t.pitch;
    uint16_t* depth = t.depth ? t.depth + static_cast<size_t>(py) * t.pitch : nullptr;
    const bool testDepth = p.depthTest && depth;
    const bool writeDepth = testDepth && p.depthWrite;
    const uint32_t mask = writeMask(p.colorWriteMask);
    for (int px = xl; px <= xr; ++px) {
        const double x = px, y = py;
        const uint16_t zq = quantizeDepth(static_cast<float>(g.z.at(x, y, s.x0, s.y0)));
        if (testDepth && !compare(p.depthFunc, zq, depth[px])) continue;
        const double rhw = g.rhw.at(x, y, s.x0, s.y0);
        const double w = rhw != 0.0 ? 1.0 / rhw : 0.0;
        uint32_t diffuse = g.flatDiffuse;
        if (!g.flat) {
            int c[4];
            for (int i = 0; i < 4; ++i) c[i] = clampColor(g.attr[i].at(x, y, s.x0, s.y0) * w);
            diffuse = pack(c[kAlpha], c[kRed], c[kGreen], c[kBlue]);
        }
        uint32_t src = diffuse;
        if (p.stageEnabled) {
            uint32_t tex = 0xFFFFFFFF;  // an empty stage reads as opaque white
            if (p.hasTexture) {
                const double u = g.attr[kU].at(x, y, s.x0, s.y0) * w;
                const double v = g.attr[kV].at(x, y, s.x0, s.y0) * w;
                tex = sampleTexture(p, g.sampling, u, v);
            }
            const uint32_t c1 = argument(p.colorArg1, diffuse, tex, p.textureFactor);
            const uint32_t c2 = argument(p.colorArg2, diffuse, tex, p.textureFactor);
            const uint32_t a1 = argument(p.alphaArg1, diffuse, tex, p.textureFactor) >> 24;
            const uint32_t a2 = argument(p.alphaArg2, diffuse, tex, p.textureFactor) >> 24;
            const uint32_t a =
                p.alphaOp == D3DTOP_DISABLE ? diffuse >> 24 : combineChannel(p.alphaOp, a1, a2);
            src = pack(a, combineChannel(p.colorOp, channel(c1, 16), channel(c2, 16)),
                       combineChannel(p.colorOp, channel(c1, 8), channel(c2, 8)),
                       combineChannel(p.colorOp, channel(c1, 0), channel(c2, 0)));
        }
        if (p.alphaTest && !compare(p.alphaFunc, src >> 24, p.alphaRef)) continue;
        if (writeDepth) depth[px] = zq;
        uint32_t dst = color[px];
        if (!t.colorHasAlpha) dst |= 0xFF000000;  // a target without alpha reads as opaque
        const uint32_t out = p.blend ? blendPixel(p, src, dst) : src;
        color[px] = (out & mask) | (color[px] & ~mask);
    }
}

}  // namespace

uint16_t quantizeDepth(float z) {
    if (!(z > 0.0f)) return 0;
    if (z >= 1.0f) return 0xFFFF;
    return static_cast<uint16_t>(z * 65535.0f + 0.5f);
}

namespace {

// The operation multiplies the texture by the diffuse colour, the arguments in either order.
bool modulatesTextureByDiffuse(DWORD op, DWORD arg1, DWORD arg2) {
    auto isDiffuse = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    return op == D3DTOP_MODULATE && ((arg1 == D3DTA_TEXTURE && isDiffuse(arg2)) ||
                                     (arg2 == D3DTA_TEXTURE && isDiffuse(arg1)));
}

}  // namespace

void choosePixelKernels(PixelPipeline& p) {
    p.fastWhite = p.fastTinted = nullptr;
    p.fastSolid = p.fastInsideU = p.fastInsideV = false;
    const bool modulate = modulatesTextureByDiffuse(p.colorOp, p.colorArg1, p.colorArg2) &&
                          modulatesTextureByDiffuse(p.alphaOp, p.alphaArg1, p.alphaArg2);
    const bool blendOk =
        !p.blend || (p.srcBlend == D3DBLEND_SRCALPHA && p.destBlend == D3DBLEND_INVSRCALPHA);
    const bool depthOk = !p.depthTest || p.depthFunc == D3DCMP_LESSEQUAL;
    if (!blendOk || !depthOk || p.alphaTest || p.colorWriteMask != 0xF) return;
    // An empty stage reads as opaque white, and white modulated by the diffuse colour is that
    // colour exactly; a disabled stage passes the diffuse colour on unchanged.
    if (!p.stageEnabled || (!p.hasTexture && modulate)) {
        p.fastSolid = true;
        p.fastWhite = p.fastTinted = fast::pick(p.depthTest, p.depthWrite, p.blend, true, true);
        return;
    }
    const bool pointSampled = p.magFilter <= D3DTEXF_POINT && p.minFilter <= D3DTEXF_POINT;
    const bool levelZero = p.firstLevel == 0 && (p.mipFilter == D3DTEXF_NONE || p.levelCount == 1);
    if (!p.hasTexture || p.texelOr != 0 || !pointSampled || !levelZero || !modulate ||
        p.levels[0].log2Width < 0 || p.levels[0].log2Height < 0)
        return;
    p.fastInsideU = p.addressU != D3DTADDRESS_WRAP;
    p.fastInsideV = p.addressV != D3DTADDRESS_WRAP;
    p.fastWhite = fast::pick(p.depthTest, p.depthWrite, p.blend, true, false);
    p.fastTinted = fast::pick(p.depthTest, p.depthWrite, p.blend, false, false);
}

namespace {

// A clockwise convex polygon of three or four corners, snapped, with its edges and the rows
// and columns it may cover inside the scissor rectangle.
struct Outline {
    const ScreenVertex* v[4];
    int64_t X[4], Y[4];
    int n = 0;
    Edge edges[4];
    int64_t yFrom[4], yTo[4];
    int rowTop, rowBottom, colLeft, colRight;
};

bool makeOutline(Outline& o, const PixelRect& scissor) {
    int64_t minX = o.X[0], maxX = o.X[0], minY = o.Y[0], maxY = o.Y[0];
    for (int i = 0; i < o.n; ++i) {
        const int j = (i + 1) % o.n;
        o.edges[i] = makeEdge(o.X[i], o.Y[i], o.X[j], o.Y[j]);
        o.yFrom[i] = o.Y[i];
        o.yTo[i] = o.Y[j];
        minX = std::min(minX, o.X[i]);
        maxX = std::max(maxX, o.X[i]);
        minY = std::min(minY, o.Y[i]);
        maxY = std::max(maxY, o.Y[i]);
    }
    o.rowTop = static_cast<int>(std::max<int64_t>(-floorDiv(-minY, kSub), scissor.top));
    o.rowBottom = static_cast<int>(std::min<int64_t>(floorDiv(maxY, kSub), scissor.bottom - 1));
    o.colLeft = static_cast<int>(std::max<int64_t>(-floorDiv(-minX, kSub), scissor.left));
    o.colRight = static_cast<int>(std::min<int64_t>(floorDiv(maxX, kSub), scissor.right - 1));
    return o.rowTop <= o.rowBottom && o.colLeft <= o.colRight;
}

// Rounds half away from zero, as llround does, without a call into the maths library; for
// magnitudes below 2^52, which the guard band and the wrapped texel coordinates keep.
int64_t roundToInt(double x) {
    int64_t i = static_cast<int64_t>(x);
    const double rest = x - static_cast<double>(i);
    if (rest >= 0.5)
        ++i;
    else if (rest <= -0.5)
        --i;
    return i;
}

double floorOf(double x) {  // for magnitudes below 2^52
    const double t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1.0 : t;
}

void snap(const ScreenVertex& v, int64_t& x, int64_t& y) {
    x = roundToInt(static_cast<double>(v.x) * kSub);
    y = roundToInt(static_cast<double>(v.y) * kSub);
}

int64_t cross(const int64_t* X, const int64_t* Y, int i, int j, int k) {
    return (X[j] - X[i]) * (Y[k] - Y[i]) - (Y[j] - Y[i]) * (X[k] - X[i]);
}

// Attribute planes over the corners' own positions, so that the triangles of one flat
// polygon share their planes; the snapped positions serve if those are degenerate.
Setup makeSetup(const Outline& o) {
    Setup s;
    s.x0 = o.v[0]->x;
    s.y0 = o.v[0]->y;
    s.e1x = static_cast<double>(o.v[1]->x) - s.x0;
    s.e1y = static_cast<double>(o.v[1]->y) - s.y0;
    s.e2x = static_cast<double>(o.v[2]->x) - s.x0;
    s.e2y = static_cast<double>(o.v[2]->y) - s.y0;
    s.invDet = 1.0 / (s.e1x * s.e2y - s.e2x * s.e1y);
    if (!std::isfinite(s.invDet)) {
        s.x0 = static_cast<double>(o.X[0]) / kSub;
        s.y0 = static_cast<double>(o.Y[0]) / kSub;
        s.e1x = static_cast<double>(o.X[1] - o.X[0]) / kSub;
        s.e1y = static_cast<double>(o.Y[1] - o.Y[0]) / kSub;
        s.e2x = static_cast<double>(o.X[2] - o.X[0]) / kSub;
        s.e2y = static_cast<double>(o.Y[2] - o.Y[0]) / kSub;
        s.invDet = 1.0 / (s.e1x * s.e2y - s.e2x * s.e1y);
    }
    return s;
}

bool sameColor(const ScreenVertex& a, const ScreenVertex& b) {
    return a.attr[kRed] == b.attr[kRed] && a.attr[kGreen] == b.attr[kGreen] &&
           a.attr[kBlue] == b.attr[kBlue] && a.attr[kAlpha] == b.attr[kAlpha];
}

uint32_t packedColor(const float* c) {
    return pack(
        static_cast<uint32_t>(clampColor(c[kAlpha])), static_cast<uint32_t>(clampColor(c[kRed])),
        static_cast<uint32_t>(clampColor(c[kGreen])), static_cast<uint32_t>(clampColor(c[kBlue])));
}

// Texel coordinates of the fast path as fractions of the texture in 32-bit fixed point.
uint32_t toFixed(double texels, double wrap, double scale) {
    if (!(std::abs(texels) < 1.0e12)) return 0u;
    texels -= floorOf(texels / wrap) * wrap;
    return static_cast<uint32_t>(roundToInt(texels * scale));
}

// The same with 16 more fractional bits, for row starts: stepping down many rows then adds
// no visible error.
uint64_t toWideFixed(double texels, double wrap, double scale) {
    if (!(std::abs(texels) < 1.0e12)) return 0u;
    texels -= floorOf(texels / wrap) * wrap;
    const double scaled = texels * scale;
    const int64_t fixed = roundToInt(scaled);
    const double frac = scaled - static_cast<double>(fixed);
    return (static_cast<uint64_t>(fixed) << 16) + static_cast<uint64_t>(roundToInt(frac * 65536.0));
}

// Whether the plane stays inside 0..size, by a margin far wider than either path's rounding, at
// every pixel centre of the polygon's bounding rows and columns (an affine plane is extreme at
// their corners).
bool staysInside(const Plane& pl, const Outline& o, const Setup& s, double size) {
    constexpr double kMargin = 1.0 / 256.0;
    const double xs[2] = {static_cast<double>(o.colLeft), static_cast<double>(o.colRight)};
    const double ys[2] = {static_cast<double>(o.rowTop), static_cast<double>(o.rowBottom)};
    for (double x : xs)
        for (double y : ys) {
            const double at = pl.at(x, y, s.x0, s.y0);
            if (!(at >= kMargin && at <= size - kMargin)) return false;
        }
    return true;
}

// Runs the kernel over the rows, or keeps them for drawQueued.
void emit(const RenderTarget& t, FastRowsFn fn, const FastSpanConsts& k, FastRows& rows,
          const Outline& o) {
    if (!t.queue) {
        fn(k, rows, t.color, t.depth, t.pitch);
        return;
    }
    QueuedPolygon& q = t.queue->emplace_back();
    q.top = rows.rowTop;
    q.bottom = rows.rowBottom;
    q.fn = fn;
    q.k = k;
    q.steps = rows;
    std::copy(o.edges, o.edges + o.n, q.edges);
    std::copy(o.yFrom, o.yFrom + o.n, q.yFrom);
    std::copy(o.yTo, o.yTo + o.n, q.yTo);
    q.n = o.n;
    q.colRight = o.colRight;
}

// Draws the polygon with the fast spans; false, with nothing drawn, where its texel coordinates
// leave a texture that is not wrapped.
bool fastPolygon(const RenderTarget& t, const PixelPipeline& p, FastRowsFn fn, uint32_t diffuse,
                 Outline& o, const Setup& s, const Plane& pu, const Plane& pv) {
    FastRows rows;
    rows.rowTop = o.rowTop;
    rows.rowBottom = o.rowBottom;
    rows.colLeft = o.colLeft;
    const uint16_t depth = quantizeDepth(o.v[0]->z);
    if (p.fastSolid) {
        rows.du = rows.dv = 0;
        rows.uRow = rows.vRow = rows.uDown = rows.vDown = rows.uAcross = rows.vAcross = 0;
        if (!rows.walk.start(o.edges, o.yFrom, o.yTo, o.n, rows.rowTop, rows.rowBottom, o.colLeft,
                             o.colRight))
            return true;
        emit(t, fn, {nullptr, 0, 0, diffuse, depth}, rows, o);
        return true;
    }
    const SampledLevel& l = p.levels[0];
    if (!std::isfinite(pu.dx) || !std::isfinite(pu.dy) || !std::isfinite(pv.dx) ||
        !std::isfinite(pv.dy) || !std::isfinite(pu.at0) || !std::isfinite(pv.at0))
        return true;
    if ((p.fastInsideU && !staysInside(pu, o, s, l.width)) ||
        (p.fastInsideV && !staysInside(pv, o, s, l.height)))
        return false;
    const double uScale = std::ldexp(1.0, 32 - l.log2Width);
    const double vScale = std::ldexp(1.0, 32 - l.log2Height);
    const double wrapU = l.width, wrapV = l.height;
    rows.du = toFixed(pu.dx, wrapU, uScale);
    rows.dv = toFixed(pv.dx, wrapV, vScale);
    rows.uAcross = toWideFixed(pu.dx, wrapU, uScale);
    rows.vAcross = toWideFixed(pv.dx, wrapV, vScale);
    rows.uDown = toWideFixed(pu.dy, wrapU, uScale);
    rows.vDown = toWideFixed(pv.dy, wrapV, vScale);
    if (!rows.walk.start(o.edges, o.yFrom, o.yTo, o.n, rows.rowTop, rows.rowBottom, o.colLeft,
                         o.colRight))
        return true;
    // A lift of as many fixed-point units as the rounded steps along the widest row can lose
    // (half a unit each), so a centre exactly on a texel border reads the texel after it, as
    // exact arithmetic does; the lift stays far below a texel.
    const uint64_t lift = static_cast<uint64_t>(t.width / 2 + 2) << 16;
    const double bx = o.colLeft, by = rows.rowTop;
    rows.uRow = toWideFixed(pu.at(bx, by, s.x0, s.y0), wrapU, uScale) + lift;
    rows.vRow = toWideFixed(pv.at(bx, by, s.x0, s.y0), wrapV, vScale) + lift;
    emit(t, fn, {l.texels, l.log2Width, l.log2Height, diffuse, depth}, rows, o);
    return true;
}

Plane texelPlane(const Setup& s, const Outline& o, int attr, double size) {
    return s.make(o.v[0]->attr[attr] * size, o.v[1]->attr[attr] * size, o.v[2]->attr[attr] * size);
}

void generalTriangle(const RenderTarget& t, const PixelPipeline& p, Outline& o, bool constantColor,
                     uint32_t constDiffuse) {
    const Setup s = makeSetup(o);
    const ScreenVertex* const* v = o.v;
    const int rowTop = o.rowTop, rowBottom = o.rowBottom, colLeft = o.colLeft,
              colRight = o.colRight;
    const Edge* edges = o.edges;
    const int64_t* yFrom = o.yFrom;
    const int64_t* yTo = o.yTo;
    GeneralTriangle g;
    g.z = s.make(v[0]->z, v[1]->z, v[2]->z);
    g.rhw = s.make(v[0]->rhw, v[1]->rhw, v[2]->rhw);
    for (int i = 0; i < kAttrCount; ++i)
        g.attr[i] = s.make(static_cast<double>(v[0]->attr[i]) * v[0]->rhw,
                           static_cast<double>(v[1]->attr[i]) * v[1]->rhw,
                           static_cast<double>(v[2]->attr[i]) * v[2]->rhw);
    g.flat = constantColor;
    g.flatDiffuse = constDiffuse;
    if (p.hasTexture) {
        // The texel footprint of a pixel at the triangle's centre decides magnification,
        // minification and the mip level.
        const double cx = (s.e1x + s.e2x) / 3.0 + s.x0, cy = (s.e1y + s.e2y) / 3.0 + s.y0;
        const double q = g.rhw.at(cx, cy, s.x0, s.y0);
        double lod = 0.0;
        if (q > 0.0) {
            const double U = g.attr[kU].at(cx, cy, s.x0, s.y0);
            const double V = g.attr[kV].at(cx, cy, s.x0, s.y0);
            const double w0 = p.levels[0].width, h0 = p.levels[0].height;
            const double dudx = (g.attr[kU].dx * q - U * g.rhw.dx) / (q * q) * w0;
            const double dudy = (g.attr[kU].dy * q - U * g.rhw.dy) / (q * q) * w0;
            const double dvdx = (g.attr[kV].dx * q - V * g.rhw.dx) / (q * q) * h0;
            const double dvdy = (g.attr[kV].dy * q - V * g.rhw.dy) / (q * q) * h0;
            const double rho = std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
            if (rho > 0.0 && std::isfinite(rho)) lod = std::log2(rho);
        }
        g.sampling = chooseSampling(p, lod);
    }
    SpanWalker walk;
    int firstRow = rowTop, lastRow = rowBottom;
    if (!walk.start(edges, yFrom, yTo, 3, firstRow, lastRow, colLeft, colRight)) return;
    for (int py = firstRow; py <= lastRow; ++py) {
        int xl, xr;
        walk.next(xl, xr);
        if (xl <= xr) generalSpan(t, p, s, g, py, xl, xr);
    }
}

// generalOnly: a queued triangle's band, which the general path draws as it drew the whole.
void triangle(const RenderTarget& t, const PixelRect& scissor, const PixelPipeline& p,
              const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
              bool generalOnly) {
    Outline o;
    o.n = 3;
    o.v[0] = &a;
    o.v[1] = &b;
    o.v[2] = &c;
    for (int i = 0; i < 3; ++i) snap(*o.v[i], o.X[i], o.Y[i]);
    const int64_t area2 = cross(o.X, o.Y, 0, 1, 2);
    if (area2 == 0) return;
    const bool clockwise = area2 > 0;  // on the screen, whose y runs down
    if (p.cullMode == D3DCULL_CW && clockwise) return;
    if (p.cullMode == D3DCULL_CCW && !clockwise) return;
    if (!clockwise) {
        std::swap(o.v[1], o.v[2]);
        std::swap(o.X[1], o.X[2]);
        std::swap(o.Y[1], o.Y[2]);
    }
    if (!makeOutline(o, scissor)) return;

    // Flat shading takes the colour of the triangle's first vertex as the caller gave it (the
    // first corner is never swapped).
    const bool constantColor = p.flatShading || (sameColor(a, b) && sameColor(a, c));
    const uint32_t constDiffuse = packedColor(a.attr);
    const bool affine = a.rhw == b.rhw && a.rhw == c.rhw;
    const bool flatDepth = a.z == b.z && a.z == c.z;
    FastRowsFn fastFn = nullptr;
    if (affine && flatDepth && constantColor && !generalOnly)
        fastFn = constDiffuse == 0xFFFFFFFF ? p.fastWhite : p.fastTinted;
    if (fastFn) {
        const Setup s = makeSetup(o);
        const SampledLevel& l = p.levels[0];
        if (fastPolygon(t, p, fastFn, constDiffuse, o, s, texelPlane(s, o, kU, l.width),
                        texelPlane(s, o, kV, l.height)))
            return;
    }
    if (t.queue) {
        QueuedPolygon& q = t.queue->emplace_back();
        q.top = o.rowTop;
        q.bottom = o.rowBottom;
        q.fn = nullptr;
        q.pipeline = &p;
        q.scissor = scissor;
        q.v[0] = a;
        q.v[1] = b;
        q.v[2] = c;
        return;
    }
    generalTriangle(t, p, o, constantColor, constDiffuse);
}

}  // namespace

void drawTriangle(const RenderTarget& t, const PixelRect& scissor, const PixelPipeline& p,
                  const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    triangle(t, scissor, p, a, b, c, false);
}

void drawQueued(const RenderTarget& t, const QueuedPolygon& q, int first, int last) {
    first = std::max(first, q.top);
    last = std::min(last, q.bottom);
    if (first > last) return;
    if (!q.fn) {
        PixelRect band = q.scissor;
        band.top = first;
        band.bottom = last + 1;
        triangle(t, band, *q.pipeline, q.v[0], q.v[1], q.v[2], true);
        return;
    }
    // Stepping down the rows is exact (integer, modulo 2^64), so the rows from the band's first
    // on are those the whole polygon's walk reaches there.
    FastRows rows;
    static_cast<FastSteps&>(rows) = q.steps;
    const uint64_t skipped = static_cast<uint64_t>(first - q.steps.rowTop);
    rows.uRow += skipped * rows.uDown;
    rows.vRow += skipped * rows.vDown;
    rows.rowTop = first;
    rows.rowBottom = last;
    if (!rows.walk.start(q.edges, q.yFrom, q.yTo, q.n, rows.rowTop, rows.rowBottom, q.steps.colLeft,
                         q.colRight))
        return;
    q.fn(q.k, rows, t.color, t.depth, t.pitch);
}

void drawQuad(const RenderTarget& t, const PixelRect& scissor, const PixelPipeline& p,
              const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
              const ScreenVertex& d) {
    if (drawFastQuad(t, scissor, p, a, b, c, d)) return;
    drawTriangle(t, scissor, p, a, b, c);
    drawTriangle(t, scissor, p, a, c, d);
}

bool drawFastQuad(const RenderTarget& t, const PixelRect& scissor, const PixelPipeline& p,
                  const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                  const ScreenVertex& d) {
    // One convex polygon covers exactly the pixels of the two triangles either diagonal splits
    // it into under the top-left rule, in one pass over the rows instead of two. Only where the
    // fast path draws both, with one texture plane for the whole square.
    if (!p.fastTinted) return false;
    const bool sameAll = a.rhw == b.rhw && a.rhw == c.rhw && a.rhw == d.rhw && a.z == b.z &&
                         a.z == c.z && a.z == d.z &&
                         (p.flatShading || (sameColor(a, b) && sameColor(a, c) && sameColor(a, d)));
    if (!sameAll) return false;
    const uint32_t diffuse = packedColor(a.attr);
    const FastRowsFn fn = diffuse == 0xFFFFFFFF ? p.fastWhite : p.fastTinted;
    Outline o;
    o.n = 4;
    const ScreenVertex* in[4] = {&a, &b, &c, &d};
    int64_t X[4], Y[4];
    for (int i = 0; i < 4; ++i) snap(*in[i], X[i], Y[i]);
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t turn = cross(X, Y, i, (i + 1) % 4, (i + 2) % 4);
        positive += turn > 0;
        negative += turn < 0;
    }
    if (positive != 4 && negative != 4) return false;
    const bool clockwise = positive == 4;
    if (p.cullMode == D3DCULL_CW && clockwise) return true;
    if (p.cullMode == D3DCULL_CCW && !clockwise) return true;
    static constexpr int kClockwise[4] = {0, 1, 2, 3}, kReversed[4] = {0, 3, 2, 1};
    for (int i = 0; i < 4; ++i) {
        const int k = clockwise ? kClockwise[i] : kReversed[i];
        o.v[i] = in[k];
        o.X[i] = X[k];
        o.Y[i] = Y[k];
    }
    const Setup s = makeSetup(o);
    Plane pu{}, pv{};
    if (!p.fastSolid) {
        const SampledLevel& l = p.levels[0];
        pu = texelPlane(s, o, kU, l.width);
        pv = texelPlane(s, o, kV, l.height);
        // The fourth corner must lie on the plane of the first three.
        const double x3 = o.v[3]->x, y3 = o.v[3]->y;
        if (!(std::abs(pu.at(x3, y3, s.x0, s.y0) - o.v[3]->attr[kU] * l.width) < 1e-3) ||
            !(std::abs(pv.at(x3, y3, s.x0, s.y0) - o.v[3]->attr[kV] * l.height) < 1e-3))
            return false;
    }
    if (!makeOutline(o, scissor)) return true;
    return fastPolygon(t, p, fn, diffuse, o, s, pu, pv);
}

}  // namespace d3d8
