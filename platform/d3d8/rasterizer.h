// The software rasterizer behind the device: polygons in screen space with Direct3D's fill
// conventions (pixel centres on integer coordinates, top-left rule), the depth test, texture
// stage 0 and alpha blending into a 32-bit colour buffer and a 16-bit depth buffer, and the
// clears. Polygons are set up into a list first and drawn from it a band of rows at a time, so
// that several threads can draw one list; the kernels' own types are in span_kernels.h.
#pragma once

#include <d3d8.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3d8 {

// Vertex attributes carried to the pixels: diffuse colour (0..255 a channel) and one texture
// coordinate pair.
enum Attr { kRed, kGreen, kBlue, kAlpha, kU, kV, kAttrCount };

struct ScreenVertex {
    float x, y, z, rhw;
    float attr[kAttrCount];
};

struct RenderTarget {
    // Rows of pitch pixels: the slack after each row's width takes the pixels that groups of
    // several read and write back past a span's end, so no row touches the next one's.
    uint32_t* color = nullptr;
    uint16_t* depth = nullptr;  // same layout; null without a depth buffer
    // At most the smallest depth the buffer holds (of the rows drawn), kept by every clear and
    // depth write: a polygon at or below it passes the less-or-equal test everywhere.
    uint16_t* depthFloor = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

struct PixelRect {
    int left, top, right, bottom;  // right and bottom excluded
};

struct SampledLevel {
    const uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    int log2Width = -1;  // -1 when the size is not a power of two
    int log2Height = -1;
};

struct FastSpanConsts;
struct FastRows;
// A span kernel: the rows of one fast polygon (span_kernels.h).
using FastRowsFn = void (*)(const FastSpanConsts& k, FastRows& rows, uint32_t* color,
                            uint16_t* depth, int pitch);

// The device states, resolved once when they change: what the program and the font draw with.
struct PixelPipeline {
    DWORD cullMode = D3DCULL_CCW;

    bool depthTest = false;  // less-or-equal
    bool depthWrite = false;

    // Stage 0: colour and alpha each the texture times the diffuse colour or one of the two
    // alone; with the colour disabled, the diffuse colour.
    bool stageEnabled = true;
    DWORD colorOp = D3DTOP_MODULATE;
    DWORD colorArg1 = D3DTA_TEXTURE;
    DWORD colorArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_SELECTARG1;
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;

    bool hasTexture = false;
    SampledLevel level;  // the top level, point sampled
    uint32_t texelOr = 0;
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;

    // Blending adds the source times its alpha (or one) to the destination times one minus the
    // source alpha (or zero); off, or one and zero, the source is written.
    bool blend = false;
    bool srcAlpha = false;
    bool invSrcAlpha = false;

    // Filled by choosePixelKernels: the specialised spans for a white [1] and a tinted [0]
    // diffuse colour, with the depth test [0] and without it where it provably passes [1]; null
    // where the general path must run.
    FastRowsFn fast[2][2] = {};
    // The spans write the diffuse colour itself: no texture is read (none bound, or the stage off).
    bool fastSolid = false;
};

// Picks the specialised span functions the resolved states allow.
void choosePixelKernels(PixelPipeline& p);

// Fills the rows first..last of the rectangle (inside the target) with the colour, the depth or
// both, as the flags say; the target's depth floor is that of those rows.
void clearRows(const RenderTarget& t, const PixelRect& r, DWORD flags, uint32_t color, uint16_t z,
               int first, int last);

// The rows and columns a set-up polygon may cover (inclusive).
struct PolygonBounds {
    int top, bottom, left, right;
};

struct SetUpPolygon;  // the rasterizer's own record of one

// Polygons set up in the order they come and kept, to be drawn later a band of rows at a time
// (by several threads at once too): drawing every band gives the pixels of drawing each polygon
// whole. The list only grows its storage.
class PolygonList {
  public:
    PolygonList();
    ~PolygonList();
    PolygonList(const PolygonList&) = delete;
    PolygonList& operator=(const PolygonList&) = delete;

    void clear();
    void reserve(size_t polygons);
    size_t size() const { return bounds_.size(); }
    const PolygonBounds& bounds(size_t i) const { return bounds_[i]; }

    // One triangle inside the scissor rectangle (which lies inside the target), culled as the
    // pipeline says. The pipeline is read when the polygon is drawn and must live until then.
    void addTriangle(const PixelRect& scissor, const PixelPipeline& p, const ScreenVertex& v0,
                     const ScreenVertex& v1, const ScreenVertex& v2);
    // A fan of two triangles (a, b, c) and (a, c, d): one polygon where the square is convex
    // and flat, else the two triangles.
    void addQuad(const PixelRect& scissor, const PixelPipeline& p, const ScreenVertex& a,
                 const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d);
    // The convex square a, b, c, d as one polygon, which covers the same pixels as either pair
    // of triangles that splits it; false, with nothing added, where the square is not convex
    // and flat (its colour, depth and texture coordinates on one plane), and then the caller
    // adds its triangles. Every path draws squares so, and so gives the same pixels.
    bool addFlatQuad(const PixelRect& scissor, const PixelPipeline& p, const ScreenVertex& a,
                     const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d);

    // Draws the rows first..last (inclusive) of polygon i.
    void drawRows(const RenderTarget& t, size_t i, int first, int last) const;

  private:
    friend struct PolygonSetup;
    std::vector<SetUpPolygon> polygons_;
    std::vector<PolygonBounds> bounds_;
};

// The D16 value of a depth in 0..1.
uint16_t quantizeDepth(float z);

// round(x / 255) for x in 0..65535, the blend and modulate arithmetic of every path.
inline uint32_t div255(uint32_t x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

namespace fast {
// The span kernels: none (the general path draws everything), four pixels a step (every
// processor), eight (x86-64 with AVX2) and sixteen (x86-64 with AVX-512). All give the same
// pixels.
enum class Kernel { kGeneral, kPortable, kWide, kWide16 };

// "general", "portable", "wide", "wide16": the names ZT_SPAN_KERNEL takes.
const char* kernelName(Kernel k);
// Whether this build has the kernel and the processor its instructions.
bool kernelRuns(Kernel k);
// The kernel of pipelines resolved from now on: the widest that runs here, or the one
// ZT_SPAN_KERNEL names, until useKernel is called.
Kernel kernelInUse();
// Uses the kernel from now on where it runs here; gives the kernel now in use.
Kernel useKernel(Kernel k);
}  // namespace fast

}  // namespace d3d8
