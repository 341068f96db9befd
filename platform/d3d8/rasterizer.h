// The software rasterizer behind the device: one triangle in screen space at a time, with
// Direct3D's fill conventions (pixel centres on integer coordinates, top-left rule), the depth
// test, texture stage 0 and alpha blending into a 32-bit colour buffer and a 16-bit depth buffer.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <vector>

#include "platform/d3d8/span_walker.h"

namespace d3d8 {

// Vertex attributes carried to the pixels: diffuse colour (0..255 a channel) and one texture
// coordinate pair.
enum Attr { kRed, kGreen, kBlue, kAlpha, kU, kV, kAttrCount };

struct ScreenVertex {
    float x, y, z, rhw;
    float attr[kAttrCount];
};

struct QueuedPolygon;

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
    // When set, polygons are set up and kept here instead of drawn (see drawQueued).
    std::vector<QueuedPolygon>* queue = nullptr;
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

// Constants of one fast polygon: a point-sampled wrapped A8R8G8B8 texture of power-of-two
// size, a constant diffuse colour and a constant depth.
struct FastSpanConsts {
    const uint32_t* texels;
    int log2Width;
    int log2Height;
    uint32_t diffuse;
    uint16_t depth;
};
// The rows of one polygon. Texel coordinates are fixed point in which the whole texture spans
// 2^64, so the wrap comes from the integer overflow; the coordinate of the pixel (x, row) is
// uRow + (x − colLeft) · uAcross in every path, so all read the same texels.
struct FastSteps {
    int rowTop, rowBottom, colLeft;
    uint64_t uRow, vRow;        // at (colLeft, the current row)
    uint64_t uDown, vDown;      // per row
    uint64_t uAcross, vAcross;  // per column
};
struct FastRows : FastSteps {  // with the walk, which cannot be copied
    SpanWalker walk;           // at the first row
};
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

// Rasterizes one triangle inside the scissor rectangle (which lies inside the target).
void drawTriangle(const RenderTarget& target, const PixelRect& scissor, const PixelPipeline& p,
                  const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);

// Rasterizes a fan of two triangles (a, b, c) and (a, c, d): in one pass where the square is
// convex and flat, else as the two triangles.
void drawQuad(const RenderTarget& target, const PixelRect& scissor, const PixelPipeline& p,
              const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
              const ScreenVertex& d);

// Rasterizes the convex square a, b, c, d in one pass, which covers the same pixels as either
// pair of triangles that splits it; false, with nothing drawn, where the square is not convex
// and flat (its colour, depth and texture coordinates on one plane), and then the caller draws
// its triangles. Every path draws squares so, and so gives the same pixels.
bool drawFlatQuad(const RenderTarget& target, const PixelRect& scissor, const PixelPipeline& p,
                  const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                  const ScreenVertex& d);

// A polygon set up and kept, to be drawn later a band of rows at a time (by other threads too):
// drawing every band gives the pixels of drawing it whole.
struct QueuedPolygon {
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

// Draws the rows first..last (inclusive) of a queued polygon.
void drawQueued(const RenderTarget& target, const QueuedPolygon& q, int first, int last);

// The D16 value of a depth in 0..1.
uint16_t quantizeDepth(float z);

// round(x / 255) for x in 0..65535, the blend and modulate arithmetic of every path.
inline uint32_t div255(uint32_t x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

namespace fast {
// The span kernels: none (the general path draws everything), four pixels a step (every
// processor) and eight (x86-64 with AVX2). All give the same pixels.
enum class Kernel { kGeneral, kPortable, kWide };

// "general", "portable", "wide": the names ZT_SPAN_KERNEL takes.
const char* kernelName(Kernel k);
// Whether this build has the kernel and the processor its instructions.
bool kernelRuns(Kernel k);
// The kernel of pipelines resolved from now on: the widest that runs here, or the one
// ZT_SPAN_KERNEL names, until useKernel is called.
Kernel kernelInUse();
// Uses the kernel from now on where it runs here; gives the kernel now in use.
Kernel useKernel(Kernel k);
// The span function of the kernel in use for the states; null when none fits. Without the test,
// depthWrite writes the depth everywhere. solid: the source is the diffuse colour alone.
FastRowsFn pick(bool depthTest, bool depthWrite, bool blend, bool white, bool solid);
}  // namespace fast

}  // namespace d3d8
