// The software rasterizer behind the device: one triangle in screen space at a time, with
// Direct3D's fill conventions (pixel centres on integer coordinates, top-left rule), the depth
// test, texture stage 0 and alpha blending into a 32-bit colour buffer and a 16-bit depth buffer.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <vector>

#include "platform/common/surface_limits.h"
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
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool colorHasAlpha = false;  // whether destination alpha is stored (A8R8G8B8)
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

constexpr int kMaxLevels = platform::kMaxChainLength;  // the largest texture down to 1 x 1

// Constants of one fast polygon: a point-sampled wrapped A8R8G8B8 texture of power-of-two
// size, a constant diffuse colour and a constant depth.
struct FastSpanConsts {
    const uint32_t* texels;
    int log2Width;
    int log2Height;
    uint32_t diffuse;
    uint16_t depth;
};
// The rows of one polygon for a fast kernel. Texture coordinates are fixed point in which the
// whole texture spans 2^32 (2^48 for the row starts), so the wrap comes from the integer
// overflow.
struct FastSteps {
    int rowTop, rowBottom, colLeft;
    uint64_t uRow, vRow;        // at (colLeft, the current row)
    uint64_t uDown, vDown;      // per row
    uint64_t uAcross, vAcross;  // per column
    uint32_t du, dv;            // per column, in 32 bits
};
struct FastRows : FastSteps {  // with the walk, which cannot be copied
    SpanWalker walk;           // at the first row
};
using FastRowsFn = void (*)(const FastSpanConsts& k, FastRows& rows, uint32_t* color,
                            uint16_t* depth, int pitch);

// The device states, resolved once when they change.
struct PixelPipeline {
    DWORD cullMode = D3DCULL_CCW;
    bool flatShading = false;

    bool depthTest = false;
    bool depthWrite = false;
    DWORD depthFunc = D3DCMP_LESSEQUAL;

    bool stageEnabled = true;  // stage 0 colour operation is not DISABLE
    DWORD colorOp = D3DTOP_MODULATE;
    DWORD colorArg1 = D3DTA_TEXTURE;
    DWORD colorArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_SELECTARG1;
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;
    uint32_t textureFactor = 0xFFFFFFFF;

    bool hasTexture = false;
    int levelCount = 0;
    SampledLevel levels[kMaxLevels];
    uint32_t texelOr = 0;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
    float mipLodBias = 0.0f;
    int firstLevel = 0;
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;

    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;

    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE;
    DWORD destBlend = D3DBLEND_ZERO;
    DWORD colorWriteMask = 0xF;

    // Filled by choosePixelKernels: the specialised spans for a white and for a tinted diffuse
    // colour, or null where the general path must run.
    FastRowsFn fastWhite = nullptr;
    FastRowsFn fastTinted = nullptr;
    // The spans write the diffuse colour itself: no texture is read (none bound, or the stage off).
    bool fastSolid = false;
    // The texture is addressed otherwise than by wrapping on these axes, so the spans take only
    // polygons whose texel coordinates stay inside the texture, where every mode reads alike.
    bool fastInsideU = false;
    bool fastInsideV = false;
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

// Rasterizes the convex square a, b, c, d in one pass of the fast spans, which covers the same
// pixels as either pair of triangles that splits it; false, with nothing drawn, where the square
// or the states do not allow it (then the caller draws its triangles).
bool drawFastQuad(const RenderTarget& target, const PixelRect& scissor, const PixelPipeline& p,
                  const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                  const ScreenVertex& d);

// A polygon set up and kept, to be drawn later a band of rows at a time (by other threads too):
// the rows of the fast spans, or a triangle left to the general path, which sets it up again
// for each band. Either way a band's pixels are those that drawing it whole gives there.
struct QueuedPolygon {
    int top, bottom;  // the rows it may cover
    FastRowsFn fn;    // null for the general path
    FastSpanConsts k;
    FastSteps steps;
    Edge edges[4];
    int64_t yFrom[4], yTo[4];
    int n, colRight;
    const PixelPipeline* pipeline;  // the general path's triangle, clockwise or not as given
    PixelRect scissor;
    ScreenVertex v[3];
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
// The span kernels: none (the general path draws everything), the portable one in the
// compiler's own vectors, and the x86 ones of four, eight and sixteen pixels a step. All give
// the same pixels.
enum class Kernel { kGeneral, kPortable, kSse2, kAvx2, kAvx512, kCount };
constexpr int kKernelCount = static_cast<int>(Kernel::kCount);

// "general", "portable", "sse2", "avx2", "avx512": the names ZT_SPAN_KERNEL takes.
const char* kernelName(Kernel k);
// Whether this build has the kernel and the processor its instructions.
bool kernelRuns(Kernel k);
// The kernel the device uses unless told otherwise, decided the first time it is asked for: the
// one the environment variable ZT_SPAN_KERNEL names, else the trial's choice.
Kernel chosenKernel();
// The kernel known to suit the processor's family best: the widest it runs, but for AMD's
// Zen 4, whose AVX-512 kernels are slower than its AVX2 ones.
Kernel preferredKernel();
struct KernelTrialResult {
    double seconds[kKernelCount];  // each kernel's fastest pass; 0 where it was not timed
    Kernel preferred;              // preferredKernel()
    Kernel fastest;                // the fastest pass
    Kernel chosen;                 // the fastest where it beats the preferred one clearly
};
// The trial the device's choice makes: each kernel that runs here timed in turn over a few
// rounds of a fixed set of sprite-like polygons (some hundred microseconds in all). Where only
// one kernel runs, nothing is timed.
KernelTrialResult runKernelTrial();
// The kernel of pipelines resolved from now on (the chosen one until useKernel is called).
Kernel kernelInUse();
// Uses the kernel from now on where it runs here; gives the kernel now in use.
Kernel useKernel(Kernel k);
// The span function of the kernel in use for the states; null when none fits.
// solid: the source is the diffuse colour alone, no texel read.
FastRowsFn pick(bool depthTest, bool depthWrite, bool blend, bool white, bool solid);
}  // namespace fast

}  // namespace d3d8
