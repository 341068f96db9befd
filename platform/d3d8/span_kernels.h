// Inside the rasterizer: what its span kernels take (fast_spans.cpp) and how it picks one.
#pragma once

#include <cstdint>

#include "platform/d3d8/rasterizer.h"
#include "platform/d3d8/span_walker.h"

namespace d3d8 {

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

namespace fast {
// The span function of the kernel in use for the states; null when none fits. Without the test,
// depthWrite writes the depth everywhere. solid: the source is the diffuse colour alone.
FastRowsFn pick(bool depthTest, bool depthWrite, bool blend, bool white, bool solid);
}  // namespace fast

}  // namespace d3d8
