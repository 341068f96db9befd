// The specialised span for what sprites and text need: a point-sampled, wrapped A8R8G8B8
// texture of power-of-two size, modulated by a constant diffuse colour, at a constant depth tested
// less-or-equal, blended by source alpha or written; or, where no texture is read, that constant
// colour alone (the solid spans). One source in the compiler's own vectors, built for four pixels
// a step on every processor (SSE2, NEON, WebAssembly's 128-bit vectors), for eight on x86-64
// processors with AVX2 and for sixteen on those with AVX-512. All do the general path's integer
// arithmetic and address the texels by the same fixed point, so every kernel gives the general
// path's pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/d3d8/span_kernels.h"
#include "platform/host/settings.h"

// The helpers below pass vectors by value but are always inlined, so no call passes them at all.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace d3d8::fast {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZT_SPANS 1
#endif

#if defined(ZT_SPANS)

#define ZT_INLINE inline __attribute__((always_inline))

// The vectors of N pixels: a 32-bit lane each, two 16-bit lanes each for their channels, and a
// 16-bit lane each for depths; texel coordinates take a 64-bit lane each in two vectors of the
// processor's width, since the compiler keeps wider ones in memory.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    using U32 = uint32_t __attribute__((vector_size(16)));
    using I32 = int32_t __attribute__((vector_size(16)));
    using U16 = uint16_t __attribute__((vector_size(16)));
    using U64 = uint64_t __attribute__((vector_size(16)));  // half the pixels
    using Z = uint16_t __attribute__((vector_size(8)));
    using ZMask = int16_t __attribute__((vector_size(8)));
};
template <>
struct Lanes<8> {
    using U32 = uint32_t __attribute__((vector_size(32)));
    using I32 = int32_t __attribute__((vector_size(32)));
    using U16 = uint16_t __attribute__((vector_size(32)));
    using U64 = uint64_t __attribute__((vector_size(32)));  // half the pixels
    using Z = uint16_t __attribute__((vector_size(16)));
    using ZMask = int16_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<16> {
    using U32 = uint32_t __attribute__((vector_size(64)));
    using I32 = int32_t __attribute__((vector_size(64)));
    using U16 = uint16_t __attribute__((vector_size(64)));
    using U64 = uint64_t __attribute__((vector_size(64)));  // half the pixels
    using Z = uint16_t __attribute__((vector_size(32)));
    using ZMask = int16_t __attribute__((vector_size(32)));
};

template <typename V>
ZT_INLINE V loadVec(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V>
ZT_INLINE void storeVec(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
template <typename To, typename From>
ZT_INLINE To bits(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To t;
    std::memcpy(&t, &v, sizeof t);
    return t;
}

// Whether any lane of the mask is set.
template <typename M>
ZT_INLINE bool anyTrue(M m) {
#if defined(__wasm_simd128__)
    if constexpr (sizeof(M) == 8) {
        // One test of the whole vector, where comparing its halves would take lane extracts.
        const int32_t w __attribute__((vector_size(16))) =
            __builtin_convertvector(m, int32_t __attribute__((vector_size(16))));
        return wasm_v128_any_true(bits<v128_t>(w));
    }
#endif
    uint64_t w[sizeof(M) / 8];
    std::memcpy(w, &m, sizeof m);
    uint64_t any = 0;
    for (uint64_t x : w) any |= x;
    return any != 0;
}

// The texels under the lanes' coordinates (the first half of the pixels' in ua and va, the second
// in ub and vb), one load each, by shifts of one count for all lanes.
template <int N, typename U64, size_t... I>
ZT_INLINE typename Lanes<N>::U32 texelsAt(const uint32_t* texels, U64 ua, U64 ub, U64 va, U64 vb,
                                          int shiftU, int shiftV, int shiftRow,
                                          std::index_sequence<I...>) {
    using U32 = typename Lanes<N>::U32;
#if defined(__wasm_simd128__)
    // The backend takes 64-bit shifts apart, and vector shifts whose count it made into a vector
    // in another block (hoisted out of the loop): the high words alone hold the index, and the
    // counts, held here, reach the 32-bit shifts as scalars.
    int su = shiftU - 32, sv = shiftV - 32, sr = shiftRow;
    __asm__ volatile("" : "+r"(su), "+r"(sv), "+r"(sr));
    const v128_t uh = wasm_i32x4_shuffle(bits<v128_t>(ua), bits<v128_t>(ub), 1, 3, 5, 7);
    const v128_t vh = wasm_i32x4_shuffle(bits<v128_t>(va), bits<v128_t>(vb), 1, 3, 5, 7);
    const U32 index =
        bits<U32>(wasm_v128_or(wasm_i32x4_shl(wasm_u32x4_shr(vh, sv), sr), wasm_u32x4_shr(uh, su)));
    return U32{texels[index[I]]...};
#else
    const U64 a = ((va >> shiftV) << shiftRow) | (ua >> shiftU);
    const U64 b = ((vb >> shiftV) << shiftRow) | (ub >> shiftU);
    constexpr size_t kHalf = sizeof...(I) / 2;
    return U32{texels[I < kHalf ? a[I % kHalf] : b[I % kHalf]]...};
#endif
}

// round(x / 255) in each 16-bit lane, x <= 255 * 255, as div255 does it.
template <typename U16>
ZT_INLINE U16 div255v(U16 x) {
    const U16 t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// A pixel's channels in two 16-bit lanes each: B and R in the even bytes of the pixels, G and A
// in the odd bytes (x86 and arm64 byte order). Splitting and joining these takes a mask and
// shifts on every processor, where widening byte lanes does not.
template <int N>
ZT_INLINE typename Lanes<N>::U16 evenBytes(typename Lanes<N>::U32 px) {
    return bits<typename Lanes<N>::U16>(px) & 0xFF;
}
template <int N>
ZT_INLINE typename Lanes<N>::U16 oddBytes(typename Lanes<N>::U32 px) {
    return bits<typename Lanes<N>::U16>(px) >> 8;
}
// Back to pixels; every channel is at most 255.
template <int N>
ZT_INLINE typename Lanes<N>::U32 join(typename Lanes<N>::U16 even, typename Lanes<N>::U16 odd) {
    return bits<typename Lanes<N>::U32>(even | (odd << 8));
}
// Each pixel's alpha (its odd lanes' second) in both lanes of the pixel: one shuffle.
template <typename U16, size_t... I>
ZT_INLINE U16 alphaLanes(U16 odd, std::index_sequence<I...>) {
    return __builtin_shufflevector(odd, odd, (I | 1)...);
}
template <int N>
ZT_INLINE typename Lanes<N>::U16 alphaOf(typename Lanes<N>::U16 odd) {
    return alphaLanes(odd, std::make_index_sequence<2 * N>());
}

// A sliding window over it gives the first n lanes set, for the last group of a span.
alignas(64) const int32_t kLiveWindow[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, 0,  0,  0,  0,  0,  0,
                                             0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

enum class Depth { kNone, kTest, kTestWrite, kWrite };

template <int N>
struct Consts {
    using L = Lanes<N>;
    typename L::U16 diffuseEven, diffuseOdd, c255;
    typename L::U32 solid;
    // The solid spans' blend terms (colour × alpha) and 255 − alpha, even and odd channels.
    typename L::U16 solidTermEven, solidTermOdd, solidInv;
    typename L::Z z;
    int shiftU, shiftV, shiftRow;
    const uint32_t* texels;
};

// One group of N pixels. A full group lies inside the span; otherwise live holds the lanes that
// do.
template <int N, Depth kDepth, bool kBlend, bool kWhite, bool kSolid, bool kFull>
ZT_INLINE void group(const Consts<N>& c, uint32_t* color, uint16_t* depth,
                     const typename Lanes<N>::U64* uu, const typename Lanes<N>::U64* vv,
                     typename Lanes<N>::I32 live) {
    using L = Lanes<N>;
    using U16 = typename L::U16;
    using U32 = typename L::U32;
    if constexpr (kDepth == Depth::kTest || kDepth == Depth::kTestWrite) {
        const typename L::Z zb = loadVec<typename L::Z>(depth);
        typename L::ZMask pass = c.z <= zb;
        if constexpr (!kFull) pass &= __builtin_convertvector(live, typename L::ZMask);
        if constexpr (kDepth == Depth::kTestWrite) {
            // Less-or-equal keeps the smaller depth where it passes.
            if constexpr (kFull)
                storeVec(depth, c.z < zb ? c.z : zb);
            else
                storeVec(depth, pass ? c.z : zb);
        }
        if (!anyTrue(pass)) return;
        live = __builtin_convertvector(pass, typename L::I32);
    } else if constexpr (kDepth == Depth::kWrite) {
        if constexpr (kFull)
            storeVec(depth, c.z);
        else
            storeVec(depth, __builtin_convertvector(live, typename L::ZMask)
                                ? c.z
                                : loadVec<typename L::Z>(depth));
    }
    constexpr bool kMasked = kDepth == Depth::kTest || kDepth == Depth::kTestWrite || !kFull;
    const U32 m = bits<U32>(live);
    if constexpr (kSolid) {
        if constexpr (!kBlend && !kMasked) {
            storeVec(color, c.solid);
            return;
        }
        const U32 dst = loadVec<U32>(color);
        U32 out = c.solid;
        if constexpr (kBlend)
            out = join<N>(div255v(c.solidTermEven + evenBytes<N>(dst) * c.solidInv),
                          div255v(c.solidTermOdd + oddBytes<N>(dst) * c.solidInv));
        storeVec(color, kMasked ? (out & m) | (dst & ~m) : out);
        return;
    }
    U32 src = texelsAt<N>(c.texels, uu[0], uu[1], vv[0], vv[1], c.shiftU, c.shiftV, c.shiftRow,
                          std::make_index_sequence<N>());
    if constexpr (kBlend) {
        U16 even = evenBytes<N>(src), odd = oddBytes<N>(src);
        if constexpr (!kWhite) {
            even = div255v(even * c.diffuseEven);
            odd = div255v(odd * c.diffuseOdd);
        }
        const U32 dst = loadVec<U32>(color);
        // No branches on the texels' alpha: transparent texels give the destination and opaque
        // ones the source exactly, and mispredicted branches cost more than the arithmetic they
        // would skip. Lanes outside the span or behind the depth test take an alpha of zero,
        // which gives the destination, so they need no select of their own.
        U16 a = alphaOf<N>(odd);
        if constexpr (kMasked) a &= bits<U16>(m);
        const U16 inv = c.c255 - a;
        storeVec(color, join<N>(div255v(even * a + evenBytes<N>(dst) * inv),
                                div255v(odd * a + oddBytes<N>(dst) * inv)));
        return;
    }
    if constexpr (!kWhite)
        src = join<N>(div255v(evenBytes<N>(src) * c.diffuseEven),
                      div255v(oddBytes<N>(src) * c.diffuseOdd));
    if constexpr (kMasked) src = (src & m) | (loadVec<U32>(color) & ~m);
    storeVec(color, src);
}

template <int N, Depth kDepth, bool kBlend, bool kWhite, bool kSolid>
ZT_INLINE void rowsOf(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase,
                      uint16_t* depthBase, int pitch) {
    using L = Lanes<N>;
    Consts<N> c;
    // A shift by the lanes' whole width is undefined: a texture one texel across (or down)
    // shifts by 63 instead, from coordinates held at zero.
    c.shiftU = k.log2Width > 0 ? 64 - k.log2Width : 63;
    c.shiftV = k.log2Height > 0 ? 64 - k.log2Height : 63;
    c.shiftRow = k.log2Width;
    const uint64_t keepU = k.log2Width > 0 ? ~0ull : 0, keepV = k.log2Height > 0 ? ~0ull : 0;
    c.z = typename L::Z{} + k.depth;
    c.solid = typename L::U32{} + k.diffuse;
    c.diffuseEven = evenBytes<N>(c.solid);
    c.diffuseOdd = oddBytes<N>(c.solid);
    c.c255 = typename L::U16{} + 255;
    const typename L::U16 alpha = alphaOf<N>(c.diffuseOdd);
    c.solidTermEven = c.diffuseEven * alpha;
    c.solidTermOdd = c.diffuseOdd * alpha;
    c.solidInv = c.c255 - alpha;
    c.texels = k.texels;
    // Each lane's coordinate from the span's start by multiplication, as the general path has
    // it; the wrap comes from the integer overflow.
    const uint64_t du = r.uAcross & keepU, dv = r.vAcross & keepV;
    typename L::U64 lanesU[2], lanesV[2];
    for (int i = 0; i < N; ++i) {
        lanesU[i / (N / 2)][i % (N / 2)] = du * static_cast<uint64_t>(i);
        lanesV[i / (N / 2)][i % (N / 2)] = dv * static_cast<uint64_t>(i);
    }
    const uint64_t stepU = du * N, stepV = dv * N;
    const typename L::I32 all = typename L::I32{} - 1;

    for (int py = r.rowTop; py <= r.rowBottom; ++py, r.uRow += r.uDown, r.vRow += r.vDown) {
        int xl, xr;
        r.walk.next(xl, xr);
        if (xl > xr) continue;
        const uint64_t across = static_cast<uint64_t>(xl - r.colLeft);
        const uint64_t u0 = (r.uRow + across * r.uAcross) & keepU;
        const uint64_t v0 = (r.vRow + across * r.vAcross) & keepV;
        typename L::U64 uu[2] = {lanesU[0] + u0, lanesU[1] + u0};
        typename L::U64 vv[2] = {lanesV[0] + v0, lanesV[1] + v0};
        const size_t at =
            static_cast<size_t>(py) * static_cast<size_t>(pitch) + static_cast<size_t>(xl);
        uint32_t* color = colorBase + at;
        uint16_t* depth = kDepth != Depth::kNone ? depthBase + at : nullptr;
        const int count = xr - xl + 1;
        int x = 0;
        for (; x + N <= count; x += N) {
            group<N, kDepth, kBlend, kWhite, kSolid, true>(
                c, color + x, kDepth != Depth::kNone ? depth + x : nullptr, uu, vv, all);
            for (int h = 0; h < 2; ++h) {
                uu[h] += stepU;
                vv[h] += stepV;
            }
        }
        if (x < count) {
            const auto live = loadVec<typename L::I32>(kLiveWindow + 16 - (count - x));
            group<N, kDepth, kBlend, kWhite, kSolid, false>(
                c, color + x, kDepth != Depth::kNone ? depth + x : nullptr, uu, vv, live);
        }
    }
}

template <Depth kDepth, bool kBlend, bool kWhite, bool kSolid>
void rows4(const FastSpanConsts& k, FastRows& r, uint32_t* color, uint16_t* depth, int pitch) {
    rowsOf<4, kDepth, kBlend, kWhite, kSolid>(k, r, color, depth, pitch);
}

#if defined(__x86_64__)
#define ZT_SPANS_WIDE 1
template <Depth kDepth, bool kBlend, bool kWhite, bool kSolid>
__attribute__((target("avx2"))) void rows8(const FastSpanConsts& k, FastRows& r, uint32_t* color,
                                           uint16_t* depth, int pitch) {
    rowsOf<8, kDepth, kBlend, kWhite, kSolid>(k, r, color, depth, pitch);
}
template <Depth kDepth, bool kBlend, bool kWhite, bool kSolid>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void rows16(
    const FastSpanConsts& k, FastRows& r, uint32_t* color, uint16_t* depth, int pitch) {
    rowsOf<16, kDepth, kBlend, kWhite, kSolid>(k, r, color, depth, pitch);
}
#endif

template <Depth kDepth, bool kBlend, bool kWhite, bool kSolid>
FastRowsFn pickKernel(Kernel kernel) {
#if defined(ZT_SPANS_WIDE)
    if (kernel == Kernel::kWide16) return &rows16<kDepth, kBlend, kWhite, kSolid>;
    if (kernel == Kernel::kWide) return &rows8<kDepth, kBlend, kWhite, kSolid>;
#endif
    return kernel == Kernel::kPortable ? &rows4<kDepth, kBlend, kWhite, kSolid> : nullptr;
}

template <Depth kDepth>
FastRowsFn pickBlend(Kernel kernel, bool blend, bool white, bool solid) {
    // The solid spans read no texel, so a white diffuse colour is nothing special to them.
    if (solid)
        return blend ? pickKernel<kDepth, true, true, true>(kernel)
                     : pickKernel<kDepth, false, true, true>(kernel);
    if (blend)
        return white ? pickKernel<kDepth, true, true, false>(kernel)
                     : pickKernel<kDepth, true, false, false>(kernel);
    return white ? pickKernel<kDepth, false, true, false>(kernel)
                 : pickKernel<kDepth, false, false, false>(kernel);
}

#endif  // ZT_SPANS

Kernel widest() {
#if defined(ZT_SPANS_WIDE)
    __builtin_cpu_init();  // asked while static objects are made
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
        return Kernel::kWide16;
    if (__builtin_cpu_supports("avx2")) return Kernel::kWide;
#endif
#if defined(ZT_SPANS)
    return Kernel::kPortable;
#else
    return Kernel::kGeneral;
#endif
}

Kernel firstChoice() {
    // For tests and benchmarks: ZT_SPAN_KERNEL=general, portable, wide or wide16.
    using namespace host::settings;
    if (const std::string_view forced = value(Setting::SpanKernel); !forced.empty()) {
        for (Kernel k : {Kernel::kGeneral, Kernel::kPortable, Kernel::kWide, Kernel::kWide16})
            if (forced == kernelName(k) && kernelRuns(k)) return k;
        reportBad(Setting::SpanKernel, kernelName(widest()));
    }
    return widest();
}

Kernel inUse = firstChoice();

}  // namespace

const char* kernelName(Kernel k) {
    return k == Kernel::kWide16     ? "wide16"
           : k == Kernel::kWide     ? "wide"
           : k == Kernel::kPortable ? "portable"
                                    : "general";
}

bool kernelRuns(Kernel k) {
    // Each kernel's instructions are a part of the next one's.
    return k <= widest();
}

Kernel kernelInUse() {
    return inUse;
}

Kernel useKernel(Kernel k) {
    if (kernelRuns(k)) inUse = k;
    return inUse;
}

FastRowsFn pick(bool depthTest, bool depthWrite, bool blend, bool white, bool solid) {
#if defined(ZT_SPANS)
    if (depthTest)
        return depthWrite ? pickBlend<Depth::kTestWrite>(inUse, blend, white, solid)
                          : pickBlend<Depth::kTest>(inUse, blend, white, solid);
    return depthWrite ? pickBlend<Depth::kWrite>(inUse, blend, white, solid)
                      : pickBlend<Depth::kNone>(inUse, blend, white, solid);
#else
    (void)depthTest, (void)depthWrite, (void)blend, (void)white, (void)solid;
    return nullptr;
#endif
}

}  // namespace d3d8::fast
