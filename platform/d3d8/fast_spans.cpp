// The specialised span for what sprites and text need: a point-sampled, wrapped A8R8G8B8
// texture of power-of-two size, modulated by a constant diffuse colour, at a constant depth tested
// less-or-equal, blended by source alpha or written; or, where no texture is read, that constant
// colour alone (the solid kernels). Sixteen pixels at a time with AVX-512, eight with AVX2, four
// with SSE2 (no -march flags: the processor's features are asked at run time), and four in the
// compiler's own vectors on any processor (the portable kernel). All do the general path's
// integer arithmetic, so every kernel gives the same pixels; the device uses the one that is
// fastest here by a short trial (see the end of the file).
// The x86 kernels build only for x86; where the compiler offers the SSE2 intrinsics on another
// processor (WebAssembly's 128-bit vectors) the four-pixel kernel builds there too.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define ZT_SPANS_X86 1
#define ZT_SPANS_SSE2 1
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__SSE2__)
#define ZT_SPANS_SSE2 1
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8/rasterizer.h"

namespace d3d8::fast {

namespace {

// A sliding window over it gives the first n lanes set, for the last group of a span.
alignas(32) const int32_t kLiveWindow[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                             0,  0,  0,  0,  0,  0,  0,  0};

#if defined(ZT_SPANS_SSE2)

// ---- SSE2, four pixels ----

// round(x / 255) in each 16-bit lane, x <= 255 * 255: ((x + 128) * 257) >> 16.
inline __m128i div255x8(__m128i x) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Each pixel's alpha in all four of its 16-bit channels.
inline __m128i broadcastAlpha(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

struct Consts4 {
    __m128i diffuse16, c255, z;
    // The solid kernels' source: the colour, and its blend term (colour × alpha) and 255 − alpha
    // in 16-bit channels.
    __m128i solid, solidTerm, solidInv;
    __m128i shiftU, shiftV, shiftRow;
    const uint32_t* texels;
};

// One group of four pixels; live holds the lanes inside the span.
template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
inline void group4(const Consts4& c, uint32_t* color, uint16_t* depth, __m128i uu, __m128i vv,
                   __m128i live) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (kDepthTest) {
        __m128i* zp = reinterpret_cast<__m128i*>(depth);
        const __m128i zb = _mm_loadl_epi64(zp);
        // z <= stored, unsigned: the saturating difference is zero.
        const __m128i pass16 = _mm_cmpeq_epi16(_mm_subs_epu16(c.z, zb), zero);
        const __m128i write16 = _mm_and_si128(pass16, _mm_packs_epi32(live, live));
        if constexpr (kDepthWrite) _mm_storel_epi64(zp, select(write16, c.z, zb));
        live = _mm_unpacklo_epi16(write16, write16);
        if (_mm_movemask_epi8(live) == 0) return;
    }
    __m128i* cp = reinterpret_cast<__m128i*>(color);
    const __m128i dst = _mm_loadu_si128(cp);
    if constexpr (kSolid) {
        __m128i out = c.solid;
        if constexpr (kBlend) {
            const __m128i rlo = div255x8(_mm_add_epi16(
                c.solidTerm, _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), c.solidInv)));
            const __m128i rhi = div255x8(_mm_add_epi16(
                c.solidTerm, _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), c.solidInv)));
            out = _mm_packus_epi16(rlo, rhi);
        }
        _mm_storeu_si128(cp, select(live, out, dst));
        return;
    }
    const __m128i index = _mm_or_si128(_mm_sll_epi32(_mm_srl_epi32(vv, c.shiftV), c.shiftRow),
                                       _mm_srl_epi32(uu, c.shiftU));
    alignas(16) uint32_t ix[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), index);
    __m128i src =
        _mm_setr_epi32(static_cast<int>(c.texels[ix[0]]), static_cast<int>(c.texels[ix[1]]),
                       static_cast<int>(c.texels[ix[2]]), static_cast<int>(c.texels[ix[3]]));
    __m128i lo = _mm_unpacklo_epi8(src, zero);
    __m128i hi = _mm_unpackhi_epi8(src, zero);
    if constexpr (!kWhite) {
        lo = div255x8(_mm_mullo_epi16(lo, c.diffuse16));
        hi = div255x8(_mm_mullo_epi16(hi, c.diffuse16));
        src = _mm_packus_epi16(lo, hi);
    }
    if constexpr (kBlend) {
        // No branches on the texels' alpha: see the eight-pixel kernel.
        const __m128i alo = broadcastAlpha(lo), ahi = broadcastAlpha(hi);
        const __m128i rlo = div255x8(_mm_add_epi16(
            _mm_mullo_epi16(lo, alo),
            _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(c.c255, alo))));
        const __m128i rhi = div255x8(_mm_add_epi16(
            _mm_mullo_epi16(hi, ahi),
            _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(c.c255, ahi))));
        src = _mm_packus_epi16(rlo, rhi);
    }
    _mm_storeu_si128(cp, select(live, src, dst));
}

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
void rows4(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase, uint16_t* depthBase,
           int pitch) {
    Consts4 c;
    c.shiftU = _mm_cvtsi32_si128(32 - k.log2Width);
    c.shiftV = _mm_cvtsi32_si128(32 - k.log2Height);
    c.shiftRow = _mm_cvtsi32_si128(k.log2Width);
    c.z = _mm_set1_epi16(static_cast<short>(k.depth));
    c.diffuse16 =
        _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(k.diffuse)), _mm_setzero_si128());
    c.c255 = _mm_set1_epi16(255);
    c.solid = _mm_set1_epi32(static_cast<int>(k.diffuse));
    const __m128i alpha16 = broadcastAlpha(c.diffuse16);
    c.solidTerm = _mm_mullo_epi16(c.diffuse16, alpha16);
    c.solidInv = _mm_sub_epi16(c.c255, alpha16);
    c.texels = k.texels;
    const uint32_t du = r.du, dv = r.dv;
    const __m128i lanesU =
        _mm_setr_epi32(0, static_cast<int>(du), static_cast<int>(2 * du), static_cast<int>(3 * du));
    const __m128i lanesV =
        _mm_setr_epi32(0, static_cast<int>(dv), static_cast<int>(2 * dv), static_cast<int>(3 * dv));
    const __m128i du4 = _mm_set1_epi32(static_cast<int>(4 * du));
    const __m128i dv4 = _mm_set1_epi32(static_cast<int>(4 * dv));
    const __m128i all = _mm_set1_epi32(-1);

    for (int py = r.rowTop; py <= r.rowBottom; ++py, r.uRow += r.uDown, r.vRow += r.vDown) {
        int xl, xr;
        r.walk.next(xl, xr);
        if (xl > xr) continue;
        const uint64_t across = static_cast<uint64_t>(xl - r.colLeft);
        __m128i uu = _mm_add_epi32(
            _mm_set1_epi32(static_cast<int>((r.uRow + across * r.uAcross) >> 16)), lanesU);
        __m128i vv = _mm_add_epi32(
            _mm_set1_epi32(static_cast<int>((r.vRow + across * r.vAcross) >> 16)), lanesV);
        const size_t at =
            static_cast<size_t>(py) * static_cast<size_t>(pitch) + static_cast<size_t>(xl);
        uint32_t* color = colorBase + at;
        uint16_t* depth = kDepthTest ? depthBase + at : nullptr;
        const int count = xr - xl + 1;
        int x = 0;
        for (; x + 4 <= count; x += 4) {
            group4<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>(
                c, color + x, kDepthTest ? depth + x : nullptr, uu, vv, all);
            uu = _mm_add_epi32(uu, du4);
            vv = _mm_add_epi32(vv, dv4);
        }
        if (x < count) {
            const __m128i live =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLiveWindow + 8 - (count - x)));
            group4<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>(
                c, color + x, kDepthTest ? depth + x : nullptr, uu, vv, live);
        }
    }
}

#endif  // ZT_SPANS_SSE2

// ---- Portable, four pixels: the compiler's own 16-byte vectors ----
//
// GCC and Clang map these onto whatever the processor has (NEON, SSE2, WebAssembly's 128-bit
// vectors), so one source serves every processor. The same integer arithmetic as the others,
// with round(x / 255) done in 16 bits as div255 does it, and the byte order of x86 and arm64
// (channels B, G, R, A from the lowest byte).

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZT_SPANS_PORTABLE 1
#endif

#if defined(ZT_SPANS_PORTABLE)

using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x4 = uint16_t __attribute__((vector_size(8)));
using I16x4 = int16_t __attribute__((vector_size(8)));
using U32x4 = uint32_t __attribute__((vector_size(16)));
using I32x4 = int32_t __attribute__((vector_size(16)));

template <typename V>
inline V loadVec(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V>
inline void storeVec(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
template <typename To, typename From>
inline To bits(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To t;
    std::memcpy(&t, &v, sizeof t);
    return t;
}

// round(x / 255) in each 16-bit lane, x <= 255 * 255, as div255 does it.
inline U16x8 div255x8p(U16x8 x) {
    const U16x8 t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// A pixel's channels in two 16-bit lanes each: B and R in the even bytes of the pixels, G and A
// in the odd bytes (x86 and arm64 byte order). Splitting and joining these takes a mask and
// shifts on every processor, where widening byte lanes does not.
inline U16x8 evenBytes(U32x4 px) {
    return bits<U16x8>(px) & 0xFF;
}
inline U16x8 oddBytes(U32x4 px) {
    return bits<U16x8>(px) >> 8;
}
// Back to pixels; every channel is at most 255.
inline U32x4 join(U16x8 even, U16x8 odd) {
    return bits<U32x4>(even | (odd << 8));
}
// Each pixel's alpha (its odd lanes' second) in both lanes of the pixel.
inline U16x8 alphaOf(U16x8 odd) {
    const U32x4 a = bits<U32x4>(odd) >> 16;
    return bits<U16x8>(a | (a << 16));
}
inline U32x4 selectP(I32x4 mask, U32x4 a, U32x4 b) {
    const U32x4 m = bits<U32x4>(mask);
    return (a & m) | (b & ~m);
}

struct ConstsP {
    U16x8 diffuseEven, diffuseOdd, c255;
    U32x4 solid;
    // The solid kernels' blend terms (colour × alpha) and 255 − alpha, even and odd channels.
    U16x8 solidTermEven, solidTermOdd, solidInv;
    U16x4 z;
    int shiftU, shiftV, shiftRow;
    const uint32_t* texels;
};

// One group of four pixels. A full group lies inside the span; otherwise live holds the lanes
// that do.
template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid, bool kFull>
inline __attribute__((always_inline)) void groupP(const ConstsP& c, uint32_t* color,
                                                  uint16_t* depth, U32x4 uu, U32x4 vv, I32x4 live) {
    if constexpr (kDepthTest) {
        const U16x4 zb = loadVec<U16x4>(depth);
        I16x4 pass = c.z <= zb;
        if constexpr (!kFull) pass &= __builtin_convertvector(live, I16x4);
        if constexpr (kDepthWrite)
            storeVec(depth, (c.z & bits<U16x4>(pass)) | (zb & ~bits<U16x4>(pass)));
        if (bits<uint64_t>(pass) == 0) return;
        live = __builtin_convertvector(pass, I32x4);
    }
    constexpr bool kMasked = kDepthTest || !kFull;
    if constexpr (kSolid) {
        if constexpr (!kBlend && !kMasked) {
            storeVec(color, c.solid);
            return;
        }
        const U32x4 dst = loadVec<U32x4>(color);
        U32x4 out = c.solid;
        if constexpr (kBlend)
            out = join(div255x8p(c.solidTermEven + evenBytes(dst) * c.solidInv),
                       div255x8p(c.solidTermOdd + oddBytes(dst) * c.solidInv));
        storeVec(color, kMasked ? selectP(live, out, dst) : out);
        return;
    }
    const U32x4 index = ((vv >> c.shiftV) << c.shiftRow) | (uu >> c.shiftU);
    U32x4 src = {c.texels[index[0]], c.texels[index[1]], c.texels[index[2]], c.texels[index[3]]};
    if constexpr (kBlend) {
        U16x8 even = evenBytes(src), odd = oddBytes(src);
        if constexpr (!kWhite) {
            even = div255x8p(even * c.diffuseEven);
            odd = div255x8p(odd * c.diffuseOdd);
        }
        const U32x4 dst = loadVec<U32x4>(color);
        // No branches on the texels' alpha: see the eight-pixel kernel.
        const U16x8 a = alphaOf(odd), inv = c.c255 - a;
        src = join(div255x8p(even * a + evenBytes(dst) * inv),
                   div255x8p(odd * a + oddBytes(dst) * inv));
        storeVec(color, kMasked ? selectP(live, src, dst) : src);
        return;
    }
    if constexpr (!kWhite)
        src = join(div255x8p(evenBytes(src) * c.diffuseEven),
                   div255x8p(oddBytes(src) * c.diffuseOdd));
    if constexpr (kMasked) src = selectP(live, src, loadVec<U32x4>(color));
    storeVec(color, src);
}

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
void rowsPortable(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase, uint16_t* depthBase,
                  int pitch) {
    ConstsP c;
    // A shift by the lanes' whole width is undefined in these vectors: a texture one texel
    // across (or down) shifts by 31 instead, from coordinates held at zero.
    c.shiftU = std::min(32 - k.log2Width, 31);
    c.shiftV = std::min(32 - k.log2Height, 31);
    c.shiftRow = k.log2Width;
    const uint32_t keepU = k.log2Width > 0 ? ~0u : 0u, keepV = k.log2Height > 0 ? ~0u : 0u;
    c.z = U16x4{} + k.depth;
    c.solid = U32x4{} + k.diffuse;
    c.diffuseEven = evenBytes(c.solid);
    c.diffuseOdd = oddBytes(c.solid);
    c.c255 = U16x8{} + 255;
    const U16x8 alpha = alphaOf(c.diffuseOdd);
    c.solidTermEven = c.diffuseEven * alpha;
    c.solidTermOdd = c.diffuseOdd * alpha;
    c.solidInv = c.c255 - alpha;
    c.texels = k.texels;
    const uint32_t du = r.du & keepU, dv = r.dv & keepV;
    const U32x4 lanes = {0, 1, 2, 3};
    const U32x4 lanesU = lanes * du, lanesV = lanes * dv;
    const uint32_t du4 = 4 * du, dv4 = 4 * dv;
    const I32x4 all = I32x4{} - 1;

    for (int py = r.rowTop; py <= r.rowBottom; ++py, r.uRow += r.uDown, r.vRow += r.vDown) {
        int xl, xr;
        r.walk.next(xl, xr);
        if (xl > xr) continue;
        const uint64_t across = static_cast<uint64_t>(xl - r.colLeft);
        U32x4 uu = lanesU + (static_cast<uint32_t>((r.uRow + across * r.uAcross) >> 16) & keepU);
        U32x4 vv = lanesV + (static_cast<uint32_t>((r.vRow + across * r.vAcross) >> 16) & keepV);
        const size_t at =
            static_cast<size_t>(py) * static_cast<size_t>(pitch) + static_cast<size_t>(xl);
        uint32_t* color = colorBase + at;
        uint16_t* depth = kDepthTest ? depthBase + at : nullptr;
        const int count = xr - xl + 1;
        int x = 0;
        for (; x + 4 <= count; x += 4) {
            groupP<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid, true>(
                c, color + x, kDepthTest ? depth + x : nullptr, uu, vv, all);
            uu += du4;
            vv += dv4;
        }
        if (x < count) {
            const I32x4 live = loadVec<I32x4>(kLiveWindow + 8 - (count - x));
            groupP<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid, false>(
                c, color + x, kDepthTest ? depth + x : nullptr, uu, vv, live);
        }
    }
}

#endif  // ZT_SPANS_PORTABLE

#if defined(ZT_SPANS_X86)

// ---- AVX2, eight pixels ----

#define ZT_AVX2 __attribute__((target("avx2")))

// The kernels' constants. They outnumber the vector registers, so they stay in memory where
// the operations read them; made again in registers inside the loop, they cost more.
struct Consts8 {
    // 255 in each 16-bit lane, which is also the mask of the even bytes.
    __m256i c255, c128, c257;
    __m256i diffuseEven, diffuseOdd;
    // Each pixel's alpha into both 16-bit lanes of the pixel: from the pixels themselves, and
    // from their odd channels.
    __m256i alphaOfPixels, alphaOfOdd;
    // The solid kernels' source: the colour, and its blend terms (colour × alpha, even and odd
    // channels) and 255 − alpha.
    __m256i solid, solidTermEven, solidTermOdd, solidInv;
    __m128i shiftU, shiftV, shiftRow, z;
    const int* texels;
};

// round(x / 255) in each 16-bit lane, x <= 255 * 255: ((x + 128) * 257) >> 16.
ZT_AVX2 inline __m256i div255x16(const Consts8& c, __m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, c.c128), c.c257);
}

// The channels in 16-bit lanes as the portable kernel has them, B and R of each pixel in one
// vector and G and A in the other: splitting and joining then take a mask and shifts, and only
// the alpha needs a shuffle, where unpacking and packing the bytes would take six.
ZT_AVX2 inline __m256i evenBytes8(const Consts8& c, __m256i px) {
    return _mm256_and_si256(px, c.c255);
}
ZT_AVX2 inline __m256i oddBytes8(__m256i px) {
    return _mm256_srli_epi16(px, 8);
}
ZT_AVX2 inline __m256i join8(__m256i even, __m256i odd) {
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
}

// One group of eight pixels. A full group lies inside the span; otherwise live holds the
// lanes that do.
template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid, bool kFull>
ZT_AVX2 inline __attribute__((always_inline)) void group8(const Consts8& c, uint32_t* color,
                                                          uint16_t* depth, __m256i uu, __m256i vv,
                                                          __m256i live) {
    if constexpr (kDepthTest) {
        __m128i* zp = reinterpret_cast<__m128i*>(depth);
        const __m128i zb = _mm_loadu_si128(zp);
        // Less-or-equal passes where min(z, stored) is z, and min(z, stored) is then the
        // depth to keep everywhere.
        const __m128i kept = _mm_min_epu16(c.z, zb);
        __m128i pass16 = _mm_cmpeq_epi16(kept, c.z);
        if constexpr (kFull) {
            if constexpr (kDepthWrite) _mm_storeu_si128(zp, kept);
        } else {
            pass16 = _mm_and_si128(pass16, _mm_packs_epi32(_mm256_castsi256_si128(live),
                                                           _mm256_extracti128_si256(live, 1)));
            if constexpr (kDepthWrite) _mm_storeu_si128(zp, _mm_blendv_epi8(zb, c.z, pass16));
        }
        live = _mm256_cvtepi16_epi32(pass16);
        if (_mm256_testz_si256(live, live)) return;
    }
    constexpr bool kMasked = kDepthTest || !kFull;
    __m256i* cp = reinterpret_cast<__m256i*>(color);
    if constexpr (kSolid) {
        if constexpr (!kBlend && !kMasked) {
            _mm256_storeu_si256(cp, c.solid);
            return;
        }
        const __m256i dst = _mm256_loadu_si256(cp);
        __m256i out = c.solid;
        if constexpr (kBlend)
            out = join8(
                div255x16(c, _mm256_add_epi16(c.solidTermEven,
                                              _mm256_mullo_epi16(evenBytes8(c, dst), c.solidInv))),
                div255x16(c, _mm256_add_epi16(c.solidTermOdd,
                                              _mm256_mullo_epi16(oddBytes8(dst), c.solidInv))));
        _mm256_storeu_si256(cp, kMasked ? _mm256_blendv_epi8(dst, out, live) : out);
        return;
    }
    const __m256i index =
        _mm256_or_si256(_mm256_sll_epi32(_mm256_srl_epi32(vv, c.shiftV), c.shiftRow),
                        _mm256_srl_epi32(uu, c.shiftU));
    // Every lane's index lies inside the texture (the wrap keeps it there), so the gather
    // needs no mask and need not wait for the depth test. It merges into its destination, so
    // that starts from zero: else the register it reuses can chain each group's gather to the
    // last one's.
    // (The compiler drops a zero start under a mask it knows is full, so it is hidden.)
    __m256i full = _mm256_set1_epi32(-1);
    __asm__("" : "+x"(full));
    __m256i src = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), c.texels, index, full, 4);
    if constexpr (kBlend) {
        __m256i even = evenBytes8(c, src), odd = oddBytes8(src), alpha;
        if constexpr (kWhite) {
            alpha = _mm256_shuffle_epi8(src, c.alphaOfPixels);
        } else {
            even = div255x16(c, _mm256_mullo_epi16(even, c.diffuseEven));
            odd = div255x16(c, _mm256_mullo_epi16(odd, c.diffuseOdd));
            alpha = _mm256_shuffle_epi8(odd, c.alphaOfOdd);
        }
        const __m256i dst = _mm256_loadu_si256(cp);
        // No branches on the texels' alpha here: transparent texels give the destination and
        // opaque ones the source exactly, and mispredicted branches cost more than the
        // arithmetic they would skip. For the same reason the lanes outside the span or behind
        // the depth test need no blend of their own: with their alpha taken as zero they give
        // the destination.
        if constexpr (kMasked) alpha = _mm256_and_si256(alpha, live);
        const __m256i inv = _mm256_sub_epi16(c.c255, alpha);
        src = join8(div255x16(c, _mm256_add_epi16(_mm256_mullo_epi16(even, alpha),
                                                  _mm256_mullo_epi16(evenBytes8(c, dst), inv))),
                    div255x16(c, _mm256_add_epi16(_mm256_mullo_epi16(odd, alpha),
                                                  _mm256_mullo_epi16(oddBytes8(dst), inv))));
        _mm256_storeu_si256(cp, src);
        return;
    }
    if constexpr (!kWhite)
        src = join8(div255x16(c, _mm256_mullo_epi16(evenBytes8(c, src), c.diffuseEven)),
                    div255x16(c, _mm256_mullo_epi16(oddBytes8(src), c.diffuseOdd)));
    if constexpr (kMasked) src = _mm256_blendv_epi8(_mm256_loadu_si256(cp), src, live);
    _mm256_storeu_si256(cp, src);
}

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
ZT_AVX2 void rows8(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase, uint16_t* depthBase,
                   int pitch) {
    Consts8 c;
    c.shiftU = _mm_cvtsi32_si128(32 - k.log2Width);
    c.shiftV = _mm_cvtsi32_si128(32 - k.log2Height);
    c.shiftRow = _mm_cvtsi32_si128(k.log2Width);
    c.z = _mm_set1_epi16(static_cast<short>(k.depth));
    c.solid = _mm256_set1_epi32(static_cast<int>(k.diffuse));
    c.c255 = _mm256_set1_epi16(255);
    c.c128 = _mm256_set1_epi16(128);
    c.c257 = _mm256_set1_epi16(257);
    // Hidden from the compiler, which would rather make them again in each group than read
    // them from memory.
    __asm__("" : "+x"(c.c255), "+x"(c.c128), "+x"(c.c257));
    c.diffuseEven = evenBytes8(c, c.solid);
    c.diffuseOdd = oddBytes8(c.solid);
    c.alphaOfPixels = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,
                                       3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    c.alphaOfOdd = _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1, 2,
                                    -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
    const __m256i alpha16 = _mm256_shuffle_epi8(c.solid, c.alphaOfPixels);
    c.solidTermEven = _mm256_mullo_epi16(c.diffuseEven, alpha16);
    c.solidTermOdd = _mm256_mullo_epi16(c.diffuseOdd, alpha16);
    c.solidInv = _mm256_sub_epi16(c.c255, alpha16);
    c.texels = reinterpret_cast<const int*>(k.texels);
    const uint32_t du = r.du, dv = r.dv;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lanesU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(du)));
    const __m256i lanesV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(dv)));
    const __m256i du8 = _mm256_set1_epi32(static_cast<int>(8 * du));
    const __m256i dv8 = _mm256_set1_epi32(static_cast<int>(8 * dv));
    const __m256i all = _mm256_set1_epi32(-1);

    for (int py = r.rowTop; py <= r.rowBottom; ++py, r.uRow += r.uDown, r.vRow += r.vDown) {
        int xl, xr;
        r.walk.next(xl, xr);
        if (xl > xr) continue;
        const uint64_t across = static_cast<uint64_t>(xl - r.colLeft);
        __m256i uu = _mm256_add_epi32(
            _mm256_set1_epi32(static_cast<int>((r.uRow + across * r.uAcross) >> 16)), lanesU);
        __m256i vv = _mm256_add_epi32(
            _mm256_set1_epi32(static_cast<int>((r.vRow + across * r.vAcross) >> 16)), lanesV);
        const size_t at =
            static_cast<size_t>(py) * static_cast<size_t>(pitch) + static_cast<size_t>(xl);
        uint32_t* color = colorBase + at;
        uint16_t* depth = kDepthTest ? depthBase + at : nullptr;
        const int count = xr - xl + 1;
        int x = 0;
        for (; x + 8 <= count; x += 8) {
            group8<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid, true>(
                c, color + x, kDepthTest ? depth + x : nullptr, uu, vv, all);
            uu = _mm256_add_epi32(uu, du8);
            vv = _mm256_add_epi32(vv, dv8);
        }
        if (x < count) {
            const __m256i live =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLiveWindow + 8 - (count - x)));
            group8<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid, false>(
                c, color + x, kDepthTest ? depth + x : nullptr, uu, vv, live);
        }
    }
}

// ---- AVX-512, sixteen pixels: masks instead of blends, and no tail of its own ----

#define ZT_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// This compiler's AVX-512 headers start results from an undefined vector, which its own
// uninitialised-use check then reports (GCC bug 105593); nothing here reads such a value.
// Clang has no such check and rejects the warning's name.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

ZT_AVX512 inline __m512i div255x32(__m512i x) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

// The channels in 16-bit lanes split as for eight pixels.
ZT_AVX512 inline __m512i evenBytes16(__m512i px) {
    return _mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF));
}
ZT_AVX512 inline __m512i oddBytes16(__m512i px) {
    return _mm512_srli_epi16(px, 8);
}
ZT_AVX512 inline __m512i join16(__m512i even, __m512i odd) {
    return _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
}

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
ZT_AVX512 void rows16(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase,
                      uint16_t* depthBase, int pitch) {
    // Shift counts as vectors: the shifts by one count are not clean in this compiler's headers.
    const __m512i shiftU = _mm512_set1_epi32(32 - k.log2Width);
    const __m512i shiftV = _mm512_set1_epi32(32 - k.log2Height);
    const __m512i shiftRow = _mm512_set1_epi32(k.log2Width);
    const __m256i z = _mm256_set1_epi16(static_cast<short>(k.depth));
    const __m512i c255 = _mm512_set1_epi16(255);
    const __m512i solid = _mm512_set1_epi32(static_cast<int>(k.diffuse));
    const __m512i diffuseEven = evenBytes16(solid), diffuseOdd = oddBytes16(solid);
    // Each pixel's alpha into both 16-bit lanes of the pixel, from the pixels and from their odd
    // channels.
    const __m512i alphaOfPixels = _mm512_broadcast_i32x4(
        _mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    const __m512i alphaOfOdd = _mm512_broadcast_i32x4(
        _mm_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1));
    const __m512i solidAlpha = _mm512_shuffle_epi8(solid, alphaOfPixels);
    const __m512i solidTermEven = _mm512_mullo_epi16(diffuseEven, solidAlpha);
    const __m512i solidTermOdd = _mm512_mullo_epi16(diffuseOdd, solidAlpha);
    const __m512i solidInv = _mm512_sub_epi16(c255, solidAlpha);
    const int* texels = reinterpret_cast<const int*>(k.texels);
    const uint32_t du = r.du, dv = r.dv;
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i lanesU = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(du)));
    const __m512i lanesV = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(dv)));
    const __m512i du16 = _mm512_set1_epi32(static_cast<int>(16 * du));
    const __m512i dv16 = _mm512_set1_epi32(static_cast<int>(16 * dv));

    for (int py = r.rowTop; py <= r.rowBottom; ++py, r.uRow += r.uDown, r.vRow += r.vDown) {
        int xl, xr;
        r.walk.next(xl, xr);
        if (xl > xr) continue;
        const uint64_t across = static_cast<uint64_t>(xl - r.colLeft);
        __m512i uu = _mm512_add_epi32(
            _mm512_set1_epi32(static_cast<int>((r.uRow + across * r.uAcross) >> 16)), lanesU);
        __m512i vv = _mm512_add_epi32(
            _mm512_set1_epi32(static_cast<int>((r.vRow + across * r.vAcross) >> 16)), lanesV);
        const size_t at =
            static_cast<size_t>(py) * static_cast<size_t>(pitch) + static_cast<size_t>(xl);
        uint32_t* color = colorBase + at;
        const int count = xr - xl + 1;
        for (int x = 0; x < count; x += 16) {
            const int left = count - x;
            __mmask16 live = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
            if constexpr (kDepthTest) {
                uint16_t* zp = depthBase + at + x;
                const __m256i zb = _mm256_maskz_loadu_epi16(live, zp);
                // Less-or-equal: the stored depth is not below z.
                live = _mm256_mask_cmple_epu16_mask(live, z, zb);
                if constexpr (kDepthWrite) _mm256_mask_storeu_epi16(zp, live, z);
            }
            uint32_t* cp = color + x;
            if constexpr (kSolid) {
                __m512i out = solid;
                if constexpr (kBlend) {
                    const __m512i dst = _mm512_maskz_loadu_epi32(live, cp);
                    out =
                        join16(div255x32(_mm512_add_epi16(
                                   solidTermEven, _mm512_mullo_epi16(evenBytes16(dst), solidInv))),
                               div255x32(_mm512_add_epi16(
                                   solidTermOdd, _mm512_mullo_epi16(oddBytes16(dst), solidInv))));
                }
                _mm512_mask_storeu_epi32(cp, live, out);
            } else if (live != 0) {
                const __m512i index =
                    _mm512_or_si512(_mm512_sllv_epi32(_mm512_srlv_epi32(vv, shiftV), shiftRow),
                                    _mm512_srlv_epi32(uu, shiftU));
                // Every lane's index lies inside the texture (the wrap keeps it there), so
                // the gather needs no mask and need not wait for the depth test; it starts
                // from zero, as for eight pixels.
                __mmask16 full = 0xFFFF;
                __asm__("" : "+k"(full));
                __m512i src =
                    _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), full, index, texels, 4);
                if constexpr (kBlend) {
                    __m512i even = evenBytes16(src), odd = oddBytes16(src), alpha;
                    if constexpr (kWhite) {
                        alpha = _mm512_shuffle_epi8(src, alphaOfPixels);
                    } else {
                        even = div255x32(_mm512_mullo_epi16(even, diffuseEven));
                        odd = div255x32(_mm512_mullo_epi16(odd, diffuseOdd));
                        alpha = _mm512_shuffle_epi8(odd, alphaOfOdd);
                    }
                    const __m512i dst = _mm512_maskz_loadu_epi32(live, cp);
                    // No branches on the texels' alpha: see the eight-pixel kernel.
                    const __m512i inv = _mm512_sub_epi16(c255, alpha);
                    src = join16(
                        div255x32(_mm512_add_epi16(_mm512_mullo_epi16(even, alpha),
                                                   _mm512_mullo_epi16(evenBytes16(dst), inv))),
                        div255x32(_mm512_add_epi16(_mm512_mullo_epi16(odd, alpha),
                                                   _mm512_mullo_epi16(oddBytes16(dst), inv))));
                } else if constexpr (!kWhite) {
                    src = join16(div255x32(_mm512_mullo_epi16(evenBytes16(src), diffuseEven)),
                                 div255x32(_mm512_mullo_epi16(oddBytes16(src), diffuseOdd)));
                }
                _mm512_mask_storeu_epi32(cp, live, src);
            }
            uu = _mm512_add_epi32(uu, du16);
            vv = _mm512_add_epi32(vv, dv16);
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // ZT_SPANS_X86

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
FastRowsFn pickKernel(Kernel kernel) {
    switch (kernel) {
#if defined(ZT_SPANS_X86)
        case Kernel::kAvx512:
            return &rows16<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
        case Kernel::kAvx2:
            return &rows8<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
#endif
#if defined(ZT_SPANS_SSE2)
        case Kernel::kSse2:
            return &rows4<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
#endif
#if defined(ZT_SPANS_PORTABLE)
        case Kernel::kPortable:
            return &rowsPortable<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
#endif
        default:
            return nullptr;
    }
}

template <bool kDepthTest, bool kDepthWrite>
FastRowsFn pickBlend(Kernel kernel, bool blend, bool white, bool solid) {
    // The solid kernels read no texel, so a white diffuse colour is nothing special to them.
    if (solid)
        return blend ? pickKernel<kDepthTest, kDepthWrite, true, true, true>(kernel)
                     : pickKernel<kDepthTest, kDepthWrite, false, true, true>(kernel);
    if (blend)
        return white ? pickKernel<kDepthTest, kDepthWrite, true, true, false>(kernel)
                     : pickKernel<kDepthTest, kDepthWrite, true, false, false>(kernel);
    return white ? pickKernel<kDepthTest, kDepthWrite, false, true, false>(kernel)
                 : pickKernel<kDepthTest, kDepthWrite, false, false, false>(kernel);
}

FastRowsFn pickFor(Kernel kernel, bool depthTest, bool depthWrite, bool blend, bool white,
                   bool solid) {
    if (!depthTest) return pickBlend<false, false>(kernel, blend, white, solid);
    return depthWrite ? pickBlend<true, true>(kernel, blend, white, solid)
                      : pickBlend<true, false>(kernel, blend, white, solid);
}

// ---- The choice ----

// How much faster than the family's own kernel another must be in the trial to be used.
constexpr double kTrialMargin = 0.10;

constexpr Kernel kSpanKernels[] = {Kernel::kPortable, Kernel::kSse2, Kernel::kAvx2,
                                   Kernel::kAvx512};

// A fixed set of polygons of the kind a frame of sprites draws: squares of sprite size (24 to 72
// pixels a side) at slants, each at one of two depths so that some pixels fail the depth test,
// drawn blended with the white and a tinted diffuse colour in turn.
class KernelTrial {
  public:
    KernelTrial() {
        for (int y = 0; y < kTexSide; ++y)
            for (int x = 0; x < kTexSide; ++x) {
                const uint32_t alpha = (x / 4 + y / 4) % 3 == 0 ? 0 : (x * 37 + y * 11) & 0xFF;
                texels_[y * kTexSide + x] = (alpha << 24) | static_cast<uint32_t>(x * 0x040000) |
                                            static_cast<uint32_t>(y * 0x000400) |
                                            static_cast<uint32_t>((x ^ y) & 0xFF);
            }
        uint32_t seed = 2024;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        for (Square& q : squares_) {
            const int side = 24 + next(48), slant = next(side / 2 + 1);
            const int x = next(kWidth - side - slant), y = next(kHeight - side - slant);
            // Corners clockwise on the screen, in sub-pixels, off the pixel grid.
            const int64_t X[4] = {x + slant, x + side + slant, x + side, x};
            const int64_t Y[4] = {y, y + slant, y + side + slant, y + side};
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) % 4;
                q.edges[i] = makeEdge(X[i] * kSub + 77, Y[i] * kSub + 33, X[j] * kSub + 77,
                                      Y[j] * kSub + 33);
                q.yFrom[i] = Y[i] * kSub + 33;
                q.yTo[i] = Y[j] * kSub + 33;
            }
            q.top = y;
            q.bottom = y + side + slant;
            q.left = x;
            q.right = x + side + slant;
            q.du = static_cast<uint32_t>(next(1 << 16)) << 10;
            q.dv = static_cast<uint32_t>(next(1 << 16)) << 8;
            q.depth = next(2) ? 0x4000 : 0x6000;
        }
    }

    // The fastest of a few passes over the set, in seconds.
    double time(Kernel kernel) {
        const FastRowsFn fns[2] = {pickFor(kernel, true, true, true, true, false),
                                   pickFor(kernel, true, true, true, false, false)};
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSquares; ++i)
            draw(fns[i % 2], squares_[i], i % 2 == 0 ? 0xFFFFFFFF : 0xC0FFD080);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

  private:
    static constexpr int kWidth = 256, kHeight = 192, kTexSide = 64, kSquares = 6;
    struct Square {
        Edge edges[4];
        int64_t yFrom[4], yTo[4];
        int top, bottom, left, right;
        uint32_t du, dv;
        uint16_t depth;
    };

    void draw(FastRowsFn fn, const Square& q, uint32_t diffuse) {
        FastRows r;
        r.rowTop = q.top;
        r.rowBottom = q.bottom;
        r.colLeft = q.left;
        if (!r.walk.start(q.edges, q.yFrom, q.yTo, 4, r.rowTop, r.rowBottom, q.left, q.right))
            return;
        r.du = q.du;
        r.dv = q.dv;
        r.uAcross = static_cast<uint64_t>(q.du) << 16;
        r.vAcross = static_cast<uint64_t>(q.dv) << 16;
        r.uDown = r.vAcross;
        r.vDown = r.uAcross;
        r.uRow = r.vRow = 0;
        const FastSpanConsts k{texels_, 6, 6, diffuse, q.depth};
        fn(k, r, color_, depth_, kWidth);
    }

    static constexpr size_t kPixels = kWidth * kHeight + 16;  // with room for a last group
    uint32_t texels_[kTexSide * kTexSide];
    uint32_t color_[kPixels] = {};
    uint16_t depth_[kPixels] = {};
    Square squares_[kSquares];
};

}  // namespace

KernelTrialResult runKernelTrial() {
    KernelTrialResult result{};
    Kernel candidates[4];
    int n = 0;
    for (Kernel k : kSpanKernels)
        if (kernelRuns(k)) candidates[n++] = k;
    result.preferred = preferredKernel();
    result.fastest = result.chosen = result.preferred;
    if (n < 2) return result;
    // Large for the stack of a caller's thread.
    static KernelTrial trial;
    double best[4];
    for (int i = 0; i < n; ++i) best[i] = trial.time(candidates[i]);  // warms caches and clocks
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < n; ++i) {
            const int c = (i + round) % n;
            best[c] = std::min(best[c], trial.time(candidates[c]));
        }
    int fastest = 0;
    for (int i = 0; i < n; ++i) {
        result.seconds[static_cast<int>(candidates[i])] = best[i];
        if (best[i] < best[fastest]) fastest = i;
    }
    result.fastest = candidates[fastest];
    // Another kernel than the family's own must win clearly: a trial on a busy machine scatters
    // by some per cent, and kernels that close are as good as each other.
    const double preferred = result.seconds[static_cast<int>(result.preferred)];
    if (best[fastest] * (1.0 + kTrialMargin) < preferred) result.chosen = result.fastest;
    return result;
}

namespace {

Kernel kernelNamed(const char* name) {
    for (int k = 0; k < kKernelCount; ++k)
        if (std::strcmp(name, kernelName(static_cast<Kernel>(k))) == 0)
            return static_cast<Kernel>(k);
    return Kernel::kCount;
}

Kernel firstChoice() {
    if (const char* forced = std::getenv("ZT_SPAN_KERNEL"); forced && *forced) {
        const Kernel k = kernelNamed(forced);
        if (k != Kernel::kCount && kernelRuns(k)) return k;
        std::fprintf(stderr, "ZT_SPAN_KERNEL=%s: no such span kernel on this processor\n", forced);
    }
    return runKernelTrial().chosen;
}

std::atomic<int> inUse{-1};

}  // namespace

Kernel preferredKernel() {
#if defined(ZT_SPANS_X86)
    if (kernelRuns(Kernel::kAvx512)) {
        // AMD's family 19h (Zen 4) runs 512-bit operations as two 256-bit halves, and its
        // sixteen-pixel kernels were measured slower than its eight-pixel ones.
        unsigned eax, ebx, ecx, edx;
        const bool amd = __get_cpuid(0, &eax, &ebx, &ecx, &edx) && ebx == 0x68747541;  // "Auth"
        const bool zen4 = amd && __get_cpuid(1, &eax, &ebx, &ecx, &edx) &&
                          ((eax >> 8) & 0xF) == 0xF && 0xF + ((eax >> 20) & 0xFF) == 0x19;
        if (!zen4) return Kernel::kAvx512;
    }
    return kernelRuns(Kernel::kAvx2) ? Kernel::kAvx2 : Kernel::kSse2;
#elif defined(ZT_SPANS_SSE2)
    return Kernel::kSse2;
#elif defined(ZT_SPANS_PORTABLE)
    return Kernel::kPortable;
#else
    return Kernel::kGeneral;
#endif
}

const char* kernelName(Kernel k) {
    switch (k) {
        case Kernel::kGeneral:
            return "general";
        case Kernel::kPortable:
            return "portable";
        case Kernel::kSse2:
            return "sse2";
        case Kernel::kAvx2:
            return "avx2";
        case Kernel::kAvx512:
            return "avx512";
        default:
            return "?";
    }
}

bool kernelRuns(Kernel k) {
    switch (k) {
        case Kernel::kGeneral:
            return true;
#if defined(ZT_SPANS_PORTABLE)
        case Kernel::kPortable:
            return true;
#endif
#if defined(ZT_SPANS_X86)
        case Kernel::kSse2:
            return true;
        case Kernel::kAvx2:
            return __builtin_cpu_supports("avx2");
        case Kernel::kAvx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
#elif defined(ZT_SPANS_SSE2)
        case Kernel::kSse2:
            return true;
#endif
        default:
            return false;
    }
}

Kernel chosenKernel() {
    static const Kernel chosen = firstChoice();
    return chosen;
}

Kernel kernelInUse() {
    int k = inUse.load(std::memory_order_relaxed);
    if (k < 0) {
        k = static_cast<int>(chosenKernel());
        inUse.store(k, std::memory_order_relaxed);
    }
    return static_cast<Kernel>(k);
}

Kernel useKernel(Kernel k) {
    if (kernelRuns(k)) inUse.store(static_cast<int>(k), std::memory_order_relaxed);
    return kernelInUse();
}

FastRowsFn pick(bool depthTest, bool depthWrite, bool blend, bool white, bool solid) {
    return pickFor(kernelInUse(), depthTest, depthWrite, blend, white, solid);
}

}  // namespace d3d8::fast
