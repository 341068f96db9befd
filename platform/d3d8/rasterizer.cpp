#include "platform/d3d8/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/span_kernels.h"

namespace d3d8 {

// A polygon set up and kept, to be drawn later a band of rows at a time.
struct SetUpPolygon {
    const PixelPipeline* pipeline;
    int n, top, bottom, left, right;  // clockwise corners; the rows and columns it may cover
    Edge edges[4];
    int64_t yFrom[4], yTo[4];
    FastSteps texels;  // the fixed-point texel coordinates, where fixed
    uint32_t diffuse;
    uint16_t depth;
    bool constantColor, fixed, fast;
    // For the general path only, which sets the polygon up again for each band (not copied for
    // the fast spans, to keep what the threads share small).
    ScreenVertex v[4];
    int64_t X[4], Y[4];  // snapped
};

namespace {

// Sixteen bytes, which the compiler keeps in one vector register on every processor.
using Block16 = uint32_t __attribute__((vector_size(16)));

// Fills with 16-byte stores: the clear of a whole frame is a good part of a light frame.
void fill128(uint8_t* p, size_t bytes, Block16 pattern) {
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) std::memcpy(p + i, &pattern, 16);
    // Whole pixels are left over: repeat the pattern byte by byte from its start.
    uint8_t bytesOf[16];
    std::memcpy(bytesOf, &pattern, 16);
    for (size_t k = 0; i < bytes; ++i, ++k) p[i] = bytesOf[k];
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

uint32_t channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

int clampColor(double c) {
    return static_cast<int>(std::clamp(std::lround(c), 0L, 255L));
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

// ---- Texel addressing ----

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

// A texel coordinate in the fixed point of FastRows, where the texture spans 2^64, to the
// nearest unit: a unit is far below the resolution of the double it comes from.
uint64_t toFixed(double texels, int log2Size) {
    if (!(std::abs(texels) < 1.0e12)) return 0u;
    // Powers of two by multiplication, exact, without calls into the maths library.
    const double size = static_cast<double>(uint64_t{1} << log2Size), t = std::abs(texels);
    const double scale = static_cast<double>(uint64_t{1} << (63 - log2Size)) * 2.0;
    const double scaled = (t - floorOf(t / size) * size) * scale;
    const double high = floorOf(scaled * 0x1p-32);
    const uint64_t fixed = (static_cast<uint64_t>(high) << 32) +
                           static_cast<uint64_t>(roundToInt(scaled - high * 0x1p32));
    return texels < 0 ? 0 - fixed : fixed;
}

// Whether the plane stays inside 0..size, by a margin far wider than the rounding, at every
// pixel centre of the polygon's bounding rows and columns (an affine plane is extreme at their
// corners).
bool staysInside(const Plane& pl, const PixelRect& box, const Setup& s, double size) {
    constexpr double kMargin = 1.0 / 256.0;
    for (int x : {box.left, box.right})
        for (int y : {box.top, box.bottom}) {
            const double at = pl.at(x, y, s.x0, s.y0);
            if (!(at >= kMargin && at <= size - kMargin)) return false;
        }
    return true;
}

// ---- Polygons ----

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

Plane texelPlane(const Setup& s, const Outline& o, int attr, double size) {
    return s.make(o.v[0]->attr[attr] * size, o.v[1]->attr[attr] * size, o.v[2]->attr[attr] * size);
}

// The texel coordinates of an affine polygon over a power-of-two texture in FastRows' fixed
// point, from the planes at the polygon's first row and column; false where the texture is
// clamped and the polygon reaches its edge, or the planes are not finite.
bool fixedTexels(const PixelPipeline& p, const Outline& o, const Setup& s, FastRows& rows) {
    const SampledLevel& l = p.level;
    if (l.log2Width < 0 || l.log2Height < 0) return false;
    const Plane pu = texelPlane(s, o, kU, l.width), pv = texelPlane(s, o, kV, l.height);
    if (!std::isfinite(pu.dx) || !std::isfinite(pu.dy) || !std::isfinite(pv.dx) ||
        !std::isfinite(pv.dy) || !std::isfinite(pu.at0) || !std::isfinite(pv.at0))
        return false;
    const PixelRect box{o.colLeft, o.rowTop, o.colRight, o.rowBottom};
    if ((p.addressU != D3DTADDRESS_WRAP && !staysInside(pu, box, s, l.width)) ||
        (p.addressV != D3DTADDRESS_WRAP && !staysInside(pv, box, s, l.height)))
        return false;
    rows.uAcross = toFixed(pu.dx, l.log2Width);
    rows.vAcross = toFixed(pv.dx, l.log2Height);
    rows.uDown = toFixed(pu.dy, l.log2Width);
    rows.vDown = toFixed(pv.dy, l.log2Height);
    rows.rowTop = o.rowTop;
    rows.colLeft = o.colLeft;
    rows.uRow = toFixed(pu.at(o.colLeft, o.rowTop, s.x0, s.y0), l.log2Width);
    rows.vRow = toFixed(pv.at(o.colLeft, o.rowTop, s.x0, s.y0), l.log2Height);
    return true;
}

// ---- The general path: any state the device takes, one pixel at a time. ----

uint32_t stageOutput(const PixelPipeline& p, uint32_t diffuse, uint32_t texture) {
    if (!p.stageEnabled) return diffuse;
    auto arg = [&](DWORD a) { return a == D3DTA_TEXTURE ? texture : diffuse; };
    auto combine = [](DWORD op, uint32_t a, uint32_t b, int s) {
        if (op == D3DTOP_SELECTARG1) return channel(a, s);
        if (op == D3DTOP_SELECTARG2) return channel(b, s);
        return div255(channel(a, s) * channel(b, s));  // MODULATE
    };
    uint32_t out = p.alphaOp == D3DTOP_DISABLE
                       ? diffuse & 0xFF000000
                       : combine(p.alphaOp, arg(p.alphaArg1), arg(p.alphaArg2), 24) << 24;
    for (int s = 0; s < 24; s += 8)
        out |= combine(p.colorOp, arg(p.colorArg1), arg(p.colorArg2), s) << s;
    return out;
}

uint32_t blendPixel(const PixelPipeline& p, uint32_t src, uint32_t dst) {
    const uint32_t sa = src >> 24;
    const uint32_t fs = p.srcAlpha ? sa : 255, fd = p.invSrcAlpha ? 255 - sa : 0;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= std::min<uint32_t>((channel(src, s) * fs + channel(dst, s) * fd + 127) / 255, 255)
               << s;
    return out;
}

struct GeneralPolygon {
    Plane z, rhw;
    Plane attr[kAttrCount];  // each attribute times rhw, for perspective-correct values
    bool flat;
    uint32_t flatDiffuse;
    const FastRows* fixed;  // the texel coordinates of every path where the polygon allows
};

void generalSpan(const RenderTarget& t, const PixelPipeline& p, const Setup& s,
                 const GeneralPolygon& g, int py, int xl, int xr, uint16_t& written) {
    uint32_t* color = t.color + static_cast<size_t>(py) * t.pitch;
    uint16_t* depth = t.depth ? t.depth + static_cast<size_t>(py) * t.pitch : nullptr;
    const bool testDepth = p.depthTest && depth;
    const bool writeDepth = testDepth && p.depthWrite;
    const SampledLevel& l = p.level;
    for (int px = xl; px <= xr; ++px) {
        const double x = px, y = py;
        const uint16_t zq = quantizeDepth(static_cast<float>(g.z.at(x, y, s.x0, s.y0)));
        if (testDepth && zq > depth[px]) continue;
        const double rhw = g.rhw.at(x, y, s.x0, s.y0);
        const double w = rhw != 0.0 ? 1.0 / rhw : 0.0;
        uint32_t diffuse = g.flatDiffuse;
        if (!g.flat) {
            int c[4];
            for (int i = 0; i < 4; ++i) c[i] = clampColor(g.attr[i].at(x, y, s.x0, s.y0) * w);
            diffuse = pack(c[kAlpha], c[kRed], c[kGreen], c[kBlue]);
        }
        uint32_t tex = 0xFFFFFFFF;  // an empty stage reads as opaque white
        if (p.hasTexture && p.stageEnabled) {
            int tx, ty;
            if (g.fixed) {
                const FastRows& f = *g.fixed;
                const uint64_t down = static_cast<uint64_t>(py - f.rowTop);
                const uint64_t across = static_cast<uint64_t>(px - f.colLeft);
                tx = static_cast<int>((f.uRow + down * f.uDown + across * f.uAcross) >>
                                      (63 - l.log2Width) >> 1);
                ty = static_cast<int>((f.vRow + down * f.vDown + across * f.vAcross) >>
                                      (63 - l.log2Height) >> 1);
            } else {
                const double u = g.attr[kU].at(x, y, s.x0, s.y0) * w;
                const double v = g.attr[kV].at(x, y, s.x0, s.y0) * w;
                tx = static_cast<int>(std::floor(tameCoordinate(u * l.width, l.width, p.addressU)));
                ty = static_cast<int>(
                    std::floor(tameCoordinate(v * l.height, l.height, p.addressV)));
            }
            tx = addressTexel(tx, l.width, p.addressU);
            ty = addressTexel(ty, l.height, p.addressV);
            tex = l.texels[static_cast<size_t>(ty) * l.width + tx] | p.texelOr;
        }
        const uint32_t src = stageOutput(p, diffuse, tex);
        if (writeDepth) {
            depth[px] = zq;
            written = std::min(written, zq);
        }
        color[px] = p.blend ? blendPixel(p, src, color[px]) : src;
    }
}

void generalPolygon(const RenderTarget& t, const PixelPipeline& p, Outline& o, const Setup& s,
                    bool constantColor, uint32_t constDiffuse, const FastRows* fixed) {
    const ScreenVertex* const* v = o.v;
    GeneralPolygon g;
    g.z = s.make(v[0]->z, v[1]->z, v[2]->z);
    g.rhw = s.make(v[0]->rhw, v[1]->rhw, v[2]->rhw);
    for (int i = 0; i < kAttrCount; ++i)
        g.attr[i] = s.make(static_cast<double>(v[0]->attr[i]) * v[0]->rhw,
                           static_cast<double>(v[1]->attr[i]) * v[1]->rhw,
                           static_cast<double>(v[2]->attr[i]) * v[2]->rhw);
    g.flat = constantColor;
    g.flatDiffuse = constDiffuse;
    g.fixed = fixed;
    SpanWalker walk;
    int firstRow = o.rowTop, lastRow = o.rowBottom;
    if (!walk.start(o.edges, o.yFrom, o.yTo, o.n, firstRow, lastRow, o.colLeft, o.colRight)) return;
    uint16_t written = 0xFFFF;
    for (int py = firstRow; py <= lastRow; ++py) {
        int xl, xr;
        walk.next(xl, xr);
        if (xl <= xr) generalSpan(t, p, s, g, py, xl, xr, written);
    }
    if (t.depthFloor) *t.depthFloor = std::min(*t.depthFloor, written);
}

// The rows first..last of a set-up polygon: with the fast spans where its states and corners
// allow, else by the general path; both read the texels by the same fixed point where the
// polygon allows. The depth floor is the rows' own, so bands give the pixels of the whole.
void polygonRows(const RenderTarget& t, const SetUpPolygon& q, int first, int last) {
    const PixelPipeline& p = *q.pipeline;
    first = std::max(first, q.top);
    last = std::min(last, q.bottom);
    if (first > last) return;
    FastRows rows;
    static_cast<FastSteps&>(rows) = q.texels;
    if (!q.fast) {
        Outline o;
        o.n = q.n;
        for (int i = 0; i < q.n; ++i) {
            o.v[i] = &q.v[i];
            o.X[i] = q.X[i];
            o.Y[i] = q.Y[i];
        }
        if (makeOutline(o, {q.left, first, q.right + 1, last + 1}))
            generalPolygon(t, p, o, makeSetup(o), q.constantColor, q.diffuse,
                           q.fixed ? &rows : nullptr);
        return;
    }
    // Every stored depth is at least the floor, so a polygon at or below it passes everywhere.
    const bool passes = t.depthFloor && q.depth <= *t.depthFloor;
    const FastRowsFn fn = p.fast[q.diffuse == 0xFFFFFFFF][passes];
    rows.rowTop = first;
    rows.rowBottom = last;
    if (!rows.walk.start(q.edges, q.yFrom, q.yTo, q.n, rows.rowTop, rows.rowBottom, q.left,
                         q.right))
        return;
    // The coordinates follow the walk to its first row, exactly (modulo 2^64).
    rows.uRow += static_cast<uint64_t>(rows.rowTop - q.texels.rowTop) * rows.uDown;
    rows.vRow += static_cast<uint64_t>(rows.rowTop - q.texels.rowTop) * rows.vDown;
    const FastSpanConsts k{p.level.texels, p.level.log2Width, p.level.log2Height, q.diffuse,
                           q.depth};
    fn(k, rows, t.color, t.depth, t.pitch);
    if (p.depthTest && p.depthWrite && t.depthFloor)
        *t.depthFloor = std::min(*t.depthFloor, q.depth);
}

}  // namespace

// Sets up a clockwise polygon at the end of the list.
struct PolygonSetup {
    static void add(PolygonList& list, const PixelPipeline& p, Outline& o);
};

void PolygonSetup::add(PolygonList& list, const PixelPipeline& p, Outline& o) {
    SetUpPolygon& q = list.polygons_.emplace_back();
    list.bounds_.push_back({o.rowTop, o.rowBottom, o.colLeft, o.colRight});
    q.pipeline = &p;
    q.n = o.n;
    q.top = o.rowTop;
    q.bottom = o.rowBottom;
    q.left = o.colLeft;
    q.right = o.colRight;
    for (int i = 0; i < o.n; ++i) {
        q.edges[i] = o.edges[i];
        q.yFrom[i] = o.yFrom[i];
        q.yTo[i] = o.yTo[i];
    }
    const Setup s = makeSetup(o);
    bool affine = true, flatDepth = true;
    q.constantColor = true;
    for (int i = 1; i < o.n; ++i) {
        q.constantColor = q.constantColor && sameColor(*o.v[0], *o.v[i]);
        affine = affine && o.v[0]->rhw == o.v[i]->rhw;
        flatDepth = flatDepth && o.v[0]->z == o.v[i]->z;
    }
    q.diffuse = packedColor(o.v[0]->attr);
    FastRows rows;
    q.fixed = p.hasTexture && p.stageEnabled && affine && fixedTexels(p, o, s, rows);
    q.texels = q.fixed ? static_cast<const FastSteps&>(rows) : FastSteps{};
    q.texels.rowTop = o.rowTop;
    q.texels.colLeft = o.colLeft;
    q.depth = quantizeDepth(o.v[0]->z);
    q.fast = p.fast[0][0] && affine && flatDepth && q.constantColor && (q.fixed || p.fastSolid);
    for (int i = 0; i < o.n && !q.fast; ++i) {
        q.v[i] = *o.v[i];
        q.X[i] = o.X[i];
        q.Y[i] = o.Y[i];
    }
}

namespace {

// The operation multiplies the texture by the diffuse colour, the arguments in either order.
bool modulatesTextureByDiffuse(DWORD op, DWORD arg1, DWORD arg2) {
    auto isDiffuse = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    return op == D3DTOP_MODULATE && ((arg1 == D3DTA_TEXTURE && isDiffuse(arg2)) ||
                                     (arg2 == D3DTA_TEXTURE && isDiffuse(arg1)));
}

}  // namespace

uint16_t quantizeDepth(float z) {
    if (!(z > 0.0f)) return 0;
    if (z >= 1.0f) return 0xFFFF;
    return static_cast<uint16_t>(z * 65535.0f + 0.5f);
}

void choosePixelKernels(PixelPipeline& p) {
    p.fast[0][0] = p.fast[0][1] = p.fast[1][0] = p.fast[1][1] = nullptr;
    p.fastSolid = false;
    const bool modulate = modulatesTextureByDiffuse(p.colorOp, p.colorArg1, p.colorArg2) &&
                          modulatesTextureByDiffuse(p.alphaOp, p.alphaArg1, p.alphaArg2);
    if (p.blend && !(p.srcAlpha && p.invSrcAlpha)) return;
    // An empty stage reads as opaque white, and white modulated by the diffuse colour is that
    // colour exactly; a disabled stage passes the diffuse colour on unchanged.
    p.fastSolid = !p.stageEnabled || (!p.hasTexture && modulate);
    if (!p.fastSolid && (!p.hasTexture || p.texelOr != 0 || !modulate || p.level.log2Width < 0 ||
                         p.level.log2Height < 0))
        return;
    for (int white = 0; white < 2; ++white) {
        p.fast[white][0] = fast::pick(p.depthTest, p.depthWrite && p.depthTest, p.blend,
                                      white || p.fastSolid, p.fastSolid);
        p.fast[white][1] = p.depthTest ? fast::pick(false, p.depthWrite, p.blend,
                                                    white || p.fastSolid, p.fastSolid)
                                       : p.fast[white][0];
    }
}

void clearRows(const RenderTarget& t, const PixelRect& r, DWORD flags, uint32_t color, uint16_t z,
               int first, int last) {
    // The depth floor of the rows first..last: the clear's depth where it covers them all.
    if ((flags & D3DCLEAR_ZBUFFER) && t.depthFloor) {
        const bool all = r.left == 0 && r.right == t.width && r.top <= first && r.bottom > last;
        *t.depthFloor = all ? z : std::min(*t.depthFloor, z);
    }
    first = std::max(first, r.top);
    last = std::min(last, r.bottom - 1);
    if (first > last || r.left >= r.right) return;
    // Whole rows are one run of memory (with the slack between them, which nothing shows).
    const bool wholeRows = r.left == 0 && r.right == t.width;
    const size_t pitch = static_cast<size_t>(t.pitch),
                 width = static_cast<size_t>(r.right - r.left);
    const size_t run = wholeRows ? (last - first) * pitch + width : width;
    const uint32_t z2 = z * 0x10001u;
    for (int y = first; y <= (wholeRows ? first : last); ++y) {
        const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(r.left);
        if (flags & D3DCLEAR_TARGET)
            fill128(reinterpret_cast<uint8_t*>(t.color + at), run * 4,
                    Block16{color, color, color, color});
        if (flags & D3DCLEAR_ZBUFFER)
            fill128(reinterpret_cast<uint8_t*>(t.depth + at), run * 2, Block16{z2, z2, z2, z2});
    }
}

PolygonList::PolygonList() = default;
PolygonList::~PolygonList() = default;

void PolygonList::clear() {
    polygons_.clear();
    bounds_.clear();
}

void PolygonList::reserve(size_t polygons) {
    polygons_.reserve(polygons);
    bounds_.reserve(polygons);
}

void PolygonList::drawRows(const RenderTarget& t, size_t i, int first, int last) const {
    polygonRows(t, polygons_[i], first, last);
}

void PolygonList::addTriangle(const PixelRect& scissor, const PixelPipeline& p,
                              const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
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
    if (makeOutline(o, scissor)) PolygonSetup::add(*this, p, o);
}

void PolygonList::addQuad(const PixelRect& scissor, const PixelPipeline& p, const ScreenVertex& a,
                          const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d) {
    if (addFlatQuad(scissor, p, a, b, c, d)) return;
    addTriangle(scissor, p, a, b, c);
    addTriangle(scissor, p, a, c, d);
}

bool PolygonList::addFlatQuad(const PixelRect& scissor, const PixelPipeline& p,
                              const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                              const ScreenVertex& d) {
    // One convex polygon covers exactly the pixels of the two triangles either diagonal splits
    // it into under the top-left rule, in one pass over the rows instead of two.
    const bool sameAll = a.rhw == b.rhw && a.rhw == c.rhw && a.rhw == d.rhw && a.z == b.z &&
                         a.z == c.z && a.z == d.z && sameColor(a, b) && sameColor(a, c) &&
                         sameColor(a, d);
    if (!sameAll) return false;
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
    if (p.hasTexture && p.stageEnabled) {
        // The fourth corner must lie on the texture's plane through the first three.
        const Setup s = makeSetup(o);
        const SampledLevel& l = p.level;
        const Plane pu = texelPlane(s, o, kU, l.width), pv = texelPlane(s, o, kV, l.height);
        const double x3 = o.v[3]->x, y3 = o.v[3]->y;
        if (!(std::abs(pu.at(x3, y3, s.x0, s.y0) - o.v[3]->attr[kU] * l.width) < 1e-3) ||
            !(std::abs(pv.at(x3, y3, s.x0, s.y0) - o.v[3]->attr[kV] * l.height) < 1e-3))
            return false;
    }
    if (makeOutline(o, scissor)) PolygonSetup::add(*this, p, o);
    return true;
}

}  // namespace d3d8
