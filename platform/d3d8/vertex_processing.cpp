#include "platform/d3d8/vertex_processing.h"

#include <cmath>
#include <cstring>

namespace d3d8 {

namespace {

constexpr uint32_t kRejected = 0x80000000u;  // a vertex that can take no part in drawing
// Geometry may reach this far outside the target before it is clipped; inside it the
// rasterizer's fixed point is exact.
constexpr float kGuardBand = 8192.0f;

float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

uint32_t readColor(const uint8_t* p) {
    uint32_t c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

}  // namespace

VertexLayout describeVertexFormat(DWORD fvf) {
    VertexLayout l;
    constexpr DWORD kPositionMask = 0x00E;
    constexpr DWORD kKnownBits = kPositionMask | D3DFVF_NORMAL | 0x020 /* D3DFVF_PSIZE */ |
                                 D3DFVF_DIFFUSE | D3DFVF_SPECULAR | 0xF00 /* tex count */;
    const DWORD position = fvf & kPositionMask;
    const DWORD texCount = (fvf >> 8) & 0xF;
    if ((fvf & 0xFFFF & ~kKnownBits) != 0 || position == 0 || texCount > 8) return l;
    // The size bits of coordinate sets beyond the count must be clear.
    if (texCount < 8 && (fvf >> (16 + 2 * texCount)) != 0) return l;
    UINT offset = 0;
    if (position == D3DFVF_XYZRHW) {
        if (fvf & D3DFVF_NORMAL) return l;  // screen-space vertices carry no normal
        l.pretransformed = true;
        offset = 16;
    } else {
        // XYZ, or XYZ with one to five blend weights, which are skipped: no vertex blending.
        offset = 12 + (position == D3DFVF_XYZ ? 0 : 4 * ((position - 0x006) / 2 + 1));
    }
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & 0x020) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;  // read by nothing: specular is not drawn
    for (DWORD i = 0; i < texCount; ++i) {
        static constexpr int kDims[4] = {2, 3, 4, 1};  // D3DFVF_TEXCOORDSIZE codes
        const int dims = kDims[(fvf >> (16 + 2 * i)) & 3];
        l.texCoords[i] = static_cast<int>(offset);
        l.texDims[i] = dims;
        offset += 4 * dims;
    }
    l.texCount = static_cast<int>(texCount);
    l.size = offset;
    l.valid = true;
    return l;
}

void VertexProcessor::fetch(const uint8_t* v, const VertexSetup& s, ClipVertex& out) const {
    const float x = readFloat(v), y = readFloat(v + 4), z = readFloat(v + 8);
    if (s.layout.pretransformed) {
        // Screen-space vertices become homogeneous screen coordinates (x·w, y·w, z·w, w), so
        // clipping interpolates their attributes with the right perspective.
        const float rhw = readFloat(v + 12);
        // Without a positive 1/w the vertex cannot be placed; NaN marks it rejected.
        const float w = rhw > 0.0f ? 1.0f / rhw : std::nanf("");
        out.p[0] = x * w;
        out.p[1] = y * w;
        out.p[2] = z * w;
        out.p[3] = w;
    } else {
        const D3DMATRIX& m = s.worldViewProjection;
        for (int c = 0; c < 4; ++c)
            out.p[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    }
    const uint32_t diffuse = s.layout.diffuse >= 0 ? readColor(v + s.layout.diffuse) : 0xFFFFFFFF;
    out.attr[kRed] = static_cast<float>((diffuse >> 16) & 0xFF);
    out.attr[kGreen] = static_cast<float>((diffuse >> 8) & 0xFF);
    out.attr[kBlue] = static_cast<float>(diffuse & 0xFF);
    out.attr[kAlpha] = static_cast<float>(diffuse >> 24);
    if (s.lighting) {
        // With no lights and the default material, lighting leaves black with the vertex
        // colour's alpha (the diffuse material follows the vertex colour).
        out.attr[kRed] = out.attr[kGreen] = out.attr[kBlue] = 0.0f;
        if (s.layout.diffuse < 0) out.attr[kAlpha] = 0.0f;
    }
    out.attr[kU] = out.attr[kV] = 0.0f;
    if (s.texCoordSet < s.layout.texCount) {
        const uint8_t* t = v + s.layout.texCoords[s.texCoordSet];
        out.attr[kU] = readFloat(t);
        if (s.layout.texDims[s.texCoordSet] >= 2) out.attr[kV] = readFloat(t + 4);
    }
}

uint32_t VertexProcessor::outcode(const ClipVertex& v) const {
    for (float f : v.p)
        if (!std::isfinite(f)) return kRejected;
    for (float f : v.attr)
        if (!std::isfinite(f)) return kRejected;
    uint32_t code = 0;
    for (int i = 0; i < planeCount_; ++i)
        if (planes_[i].distance(v) < 0.0f) code |= 1u << i;
    return code;
}

ScreenVertex VertexProcessor::project(const ClipVertex& v, const VertexSetup& s) const {
    ScreenVertex out;
    const float rhw = 1.0f / v.p[3];
    if (s.layout.pretransformed) {
        out.x = v.p[0] * rhw;
        out.y = v.p[1] * rhw;
        out.z = v.p[2] * rhw;
    } else {
        const D3DVIEWPORT8& vp = s.viewport;
        const float halfW = static_cast<float>(vp.Width) * 0.5f;
        const float halfH = static_cast<float>(vp.Height) * 0.5f;
        out.x = static_cast<float>(vp.X) + (1.0f + v.p[0] * rhw) * halfW;
        out.y = static_cast<float>(vp.Y) + (1.0f - v.p[1] * rhw) * halfH;
        out.z = vp.MinZ + v.p[2] * rhw * (vp.MaxZ - vp.MinZ);
    }
    out.rhw = rhw;
    std::memcpy(out.attr, v.attr, sizeof out.attr);
    return out;
}

void VertexProcessor::triangle(uint32_t i0, uint32_t i1, uint32_t i2, const VertexSetup& s,
                               const PixelRect& scissor, const PixelPipeline& pixels,
                               PolygonList& polygons) {
    ++counts_.triangles;
    const uint32_t c0 = codes_[i0], c1 = codes_[i1], c2 = codes_[i2];
    if (((c0 | c1 | c2) & kRejected) || (c0 & c1 & c2) != 0) return;
    if ((c0 | c1 | c2) == 0) {
        for (uint32_t i : {i0, i1, i2})
            if (!projected_[i]) {
                screen_[i] = project(clip_[i], s);
                projected_[i] = 1;
            }
        polygons.addTriangle(scissor, pixels, screen_[i0], screen_[i1], screen_[i2]);
        return;
    }
    // Sutherland-Hodgman against the planes the triangle crosses; the order of the corners,
    // and so the winding, is kept.
    ClipVertex bufA[3 + 8], bufB[3 + 8];
    ClipVertex* in = bufA;
    ClipVertex* out = bufB;
    in[0] = clip_[i0];
    in[1] = clip_[i1];
    in[2] = clip_[i2];
    int n = 3;
    const uint32_t crossed = c0 | c1 | c2;
    for (int pi = 0; pi < planeCount_ && n >= 3; ++pi) {
        if (!(crossed & (1u << pi))) continue;
        const ClipPlane& plane = planes_[pi];
        int m = 0;
        for (int k = 0; k < n; ++k) {
            const ClipVertex& a = in[k];
            const ClipVertex& b = in[(k + 1) % n];
            const float da = plane.distance(a), db = plane.distance(b);
            if (da >= 0.0f) out[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) {
                // Always from the inner end, so the neighbour sharing this edge gets the very
                // same new corner and no crack opens between the two.
                const bool aIn = da >= 0.0f;
                const ClipVertex& i = aIn ? a : b;
                const ClipVertex& o = aIn ? b : a;
                const float di = aIn ? da : db, dout = aIn ? db : da;
                const float t = di / (di - dout);
                ClipVertex& c = out[m++];
                for (int q = 0; q < 4; ++q) c.p[q] = i.p[q] + (o.p[q] - i.p[q]) * t;
                for (int q = 0; q < kAttrCount; ++q)
                    c.attr[q] = i.attr[q] + (o.attr[q] - i.attr[q]) * t;
            }
        }
        n = m;
        std::swap(in, out);
    }
    if (n < 3) return;
    ScreenVertex sv[3 + 8];
    for (int k = 0; k < n; ++k) {
        if (!(in[k].p[3] > 0.0f)) return;
        sv[k] = project(in[k], s);
    }
    for (int k = 1; k + 1 < n; ++k) polygons.addTriangle(scissor, pixels, sv[0], sv[k], sv[k + 1]);
}

bool VertexProcessor::listQuad(uint32_t first, const VertexSetup& s, const PixelRect& scissor,
                               const PixelPipeline& pixels, PolygonList& polygons) {
    // Two listed triangles (a, b, c) and (b, d, c) sharing the edge b-c make the square a, b, d,
    // c: the listing of DrawCounts, which the font's glyphs follow.
    const uint32_t a = first, b = first + 1, c = first + 2, d = first + 4;
    if ((codes_[a] | codes_[b] | codes_[c] | codes_[first + 3] | codes_[d] | codes_[first + 5]) !=
        0)
        return false;
    if (std::memcmp(&clip_[first + 3], &clip_[b], sizeof(ClipVertex)) != 0 ||
        std::memcmp(&clip_[first + 5], &clip_[c], sizeof(ClipVertex)) != 0)
        return false;
    for (uint32_t i : {a, b, c, d})
        if (!projected_[i]) {
            screen_[i] = project(clip_[i], s);
            projected_[i] = 1;
        }
    if (!polygons.addFlatQuad(scissor, pixels, screen_[a], screen_[b], screen_[d], screen_[c]))
        return false;
    ++counts_.listedSquares;
    return true;
}

void VertexProcessor::reserve(size_t vertices) {
    if (clip_.size() >= vertices) return;
    clip_.resize(vertices);
    codes_.resize(vertices);
    screen_.resize(vertices);
    projected_.resize(vertices);
}

void VertexProcessor::draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
                           const VertexSetup& s, const PixelRect& scissor,
                           const PixelPipeline& pixels, PolygonList& polygons) {
    UINT vertices = 0;
    switch (type) {
        case D3DPT_TRIANGLELIST:
            vertices = primitives * 3;
            break;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            vertices = primitives + 2;
            break;
        default:
            return;
    }

    // The clip volume in the space the vertices arrive in.
    planeCount_ = 0;
    const float gl = static_cast<float>(-kGuardBand);
    const float gr = static_cast<float>(s.targetWidth) + kGuardBand;
    const float gt = static_cast<float>(-kGuardBand);
    const float gb = static_cast<float>(s.targetHeight) + kGuardBand;
    if (s.layout.pretransformed) {
        // Screen-space vertices are not clipped by depth; only the guard band keeps their
        // coordinates in the rasterizer's range, and w must be positive.
        planes_[planeCount_++] = {1, 0, 0, -gl, 0};
        planes_[planeCount_++] = {-1, 0, 0, gr, 0};
        planes_[planeCount_++] = {0, 1, 0, -gt, 0};
        planes_[planeCount_++] = {0, -1, 0, gb, 0};
    } else {
        const D3DVIEWPORT8& vp = s.viewport;
        const float hw = static_cast<float>(vp.Width) * 0.5f;
        const float hh = static_cast<float>(vp.Height) * 0.5f;
        const float cx = static_cast<float>(vp.X) + hw, cy = static_cast<float>(vp.Y) + hh;
        planes_[planeCount_++] = {0, 0, 1, 0, 0};   // near: z >= 0
        planes_[planeCount_++] = {0, 0, -1, 1, 0};  // far: z <= w
        planes_[planeCount_++] = {hw, 0, 0, cx - gl, 0};
        planes_[planeCount_++] = {-hw, 0, 0, gr - cx, 0};
        planes_[planeCount_++] = {0, -hh, 0, cy - gt, 0};
        planes_[planeCount_++] = {0, hh, 0, gb - cy, 0};
    }
    planes_[planeCount_++] = {0, 0, 0, 1, -1.0e-6f};  // w > 0, for the divide

    reserve(vertices);
    for (UINT i = 0; i < vertices; ++i) {
        fetch(data + static_cast<size_t>(i) * stride, s, clip_[i]);
        codes_[i] = outcode(clip_[i]);
        projected_[i] = 0;
    }
    if (type == D3DPT_TRIANGLEFAN && primitives == 2 &&
        (codes_[0] | codes_[1] | codes_[2] | codes_[3]) == 0) {
        // A square, as every sprite and glyph is drawn.
        for (int i = 0; i < 4; ++i) screen_[i] = project(clip_[i], s);
        polygons.addQuad(scissor, pixels, screen_[0], screen_[1], screen_[2], screen_[3]);
        return;
    }
    for (UINT k = 0; k < primitives; ++k) {
        switch (type) {
            case D3DPT_TRIANGLELIST:
                if (k + 1 < primitives && listQuad(3 * k, s, scissor, pixels, polygons)) {
                    ++k;
                    break;
                }
                triangle(3 * k, 3 * k + 1, 3 * k + 2, s, scissor, pixels, polygons);
                break;
            case D3DPT_TRIANGLESTRIP:
                // Every other triangle of a strip is turned back to the strip's winding, still
                // starting at its first vertex.
                if (k & 1)
                    triangle(k, k + 2, k + 1, s, scissor, pixels, polygons);
                else
                    triangle(k, k + 1, k + 2, s, scissor, pixels, polygons);
                break;
            default:
                triangle(0, k + 1, k + 2, s, scissor, pixels, polygons);
                break;
        }
    }
}

}  // namespace d3d8
