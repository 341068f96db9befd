// Fixed-function vertex processing: reading vertices by their flexible vertex format,
// world × view × projection, clipping, the perspective divide and the viewport, then the
// triangles of a primitive to the rasterizer.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <vector>

#include "platform/d3d8/rasterizer.h"

namespace d3d8 {

struct VertexLayout {
    bool valid = false;
    bool pretransformed = false;  // D3DFVF_XYZRHW: screen-space x, y, z and 1/w
    UINT size = 0;                // bytes of one vertex
    int diffuse = -1;             // byte offsets, -1 when absent
    int texCoords[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texDims[8] = {};
    int texCount = 0;

    bool operator==(const VertexLayout&) const = default;
};

VertexLayout describeVertexFormat(DWORD fvf);

// What vertex processing needs of the device states for one draw.
struct VertexSetup {
    VertexLayout layout;
    D3DMATRIX worldViewProjection;
    D3DVIEWPORT8 viewport;
    int texCoordSet = 0;
    bool lighting = false;  // unlit colour as Direct3D's lighting with no lights leaves it
    int targetWidth = 0, targetHeight = 0;  // the guard band lies around the target
};

// Whether two setups are alike but for their transform (a field added above belongs here too).
inline bool sameButTransform(const VertexSetup& a, const VertexSetup& b) {
    const D3DVIEWPORT8 &v = a.viewport, &w = b.viewport;
    return a.layout == b.layout && v.X == w.X && v.Y == w.Y && v.Width == w.Width &&
           v.Height == w.Height && v.MinZ == w.MinZ && v.MaxZ == w.MaxZ &&
           a.texCoordSet == b.texCoordSet && a.lighting == b.lighting &&
           a.targetWidth == b.targetWidth && a.targetHeight == b.targetHeight;
}

// What the device has drawn since it was made: squares of a triangle list taken whole by the fast
// spans, and triangles taken one at a time. A list of screen-space squares whose triangles are
// (a, b, c) and (b, d, c), each square's six vertices in a row, as the D3DX font lists its
// glyphs, is drawn as squares where the pipeline allows; this is how a test sees that it is.
struct DrawCounts {
    uint64_t listedSquares = 0;
    uint64_t triangles = 0;
};

class VertexProcessor {
  public:
    // Sets the primitives up from the caller's vertices into the list; the scratch buffers only
    // grow.
    void draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
              const VertexSetup& setup, const PixelRect& scissor, const PixelPipeline& pixels,
              PolygonList& polygons);

    // Grows the scratch buffers for draws of that many vertices.
    void reserve(size_t vertices);

    const DrawCounts& counts() const { return counts_; }

  private:
    struct ClipVertex {
        float p[4];
        float attr[kAttrCount];
    };
    void fetch(const uint8_t* v, const VertexSetup& s, ClipVertex& out) const;
    uint32_t outcode(const ClipVertex& v) const;
    ScreenVertex project(const ClipVertex& v, const VertexSetup& s) const;
    // The two triangles of the list from this vertex on, as one square where the fast spans
    // can draw it; false when nothing was drawn.
    bool listQuad(uint32_t first, const VertexSetup& s, const PixelRect& scissor,
                  const PixelPipeline& pixels, PolygonList& polygons);
    void triangle(uint32_t i0, uint32_t i1, uint32_t i2, const VertexSetup& s,
                  const PixelRect& scissor, const PixelPipeline& pixels, PolygonList& polygons);

    struct ClipPlane {
        float a, b, c, d, e;
        float distance(const ClipVertex& v) const {
            return a * v.p[0] + b * v.p[1] + c * v.p[2] + d * v.p[3] + e;
        }
    };
    ClipPlane planes_[8];
    int planeCount_ = 0;

    std::vector<ClipVertex> clip_;
    std::vector<uint32_t> codes_;
    std::vector<ScreenVertex> screen_;
    std::vector<uint8_t> projected_;
    DrawCounts counts_;
};

}  // namespace d3d8
