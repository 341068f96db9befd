// The specialised span for what sprites and text need: a point-sampled, wrapped A8R8G8B8
// texture of power-of-two size, modulated by a constant diffuse colour, at a constant depth tested
// less-or-equal, blended by source alpha or written; or, where no texture is read, that constant
// colour alone (the solid kernels). Sixteen pixels at a time with AVX-512,
// eight with AVX2, four with SSE2, as far as the processor goes (chosen at run time, no -march
// flags); all do the general path's integer arithmetic, so every path gives the same pixels.
// The x86 kernels build only for x86; where the compiler offers the SSE2 intrinsics on another
// processor (WebAssembly's 128-bit vectors) the four-pixel kernel builds there too.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define ZT_SPANS_X86 1
#define ZT_SPANS_SSE2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#define ZT_SPANS_SSE2 1
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>

#include "platform/d3d8/rasterizer.h"

namespace d3d8::fast {

namespace {

// The widest kernels the processor runs, in pixels a step: 16 (AVX-512), 8 (AVX2) or 4 (SSE2);
// 0 where there is none and the general path draws everything.
int supportedWidth() {
#if defined(ZT_SPANS_X86)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return 16;
    return __builtin_cpu_supports("avx2") ? 8 : 4;
#elif defined(ZT_SPANS_SSE2)
    return 4;
#else
    return 0;
#endif
}
int kernelWidth = supportedWidth();

#if defined(ZT_SPANS_SSE2)

// A sliding window over it gives the first n lanes set, for the last group of a span.
alignas(32) const int32_t kLiveWindow[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                             0,  0,  0,  0,  0,  0,  0,  0};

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

#if defined(ZT_SPANS_X86)

// ---- AVX2, eight pixels ----

#define ZT_AVX2 __attribute__((target("avx2")))

ZT_AVX2 inline __m256i div255x16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

struct Consts8 {
    __m256i diffuse16, c255, alphaShuffle;
    __m256i solid, solidTerm, solidInv;  // as for four pixels
    __m128i shiftU, shiftV, shiftRow, z;
    const int* texels;
};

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
    const __m256i zero = _mm256_setzero_si256();
    if constexpr (kSolid) {
        __m256i* cp = reinterpret_cast<__m256i*>(color);
        if constexpr (!kBlend && kFull && !kDepthTest) {
            _mm256_storeu_si256(cp, c.solid);
            return;
        }
        const __m256i dst = _mm256_loadu_si256(cp);
        __m256i out = c.solid;
        if constexpr (kBlend) {
            const __m256i rlo = div255x16(_mm256_add_epi16(
                c.solidTerm, _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), c.solidInv)));
            const __m256i rhi = div255x16(_mm256_add_epi16(
                c.solidTerm, _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), c.solidInv)));
            out = _mm256_packus_epi16(rlo, rhi);
        }
        if constexpr (kFull && !kDepthTest)
            _mm256_storeu_si256(cp, out);
        else
            _mm256_storeu_si256(cp, _mm256_blendv_epi8(dst, out, live));
        return;
    }
    const __m256i index =
        _mm256_or_si256(_mm256_sll_epi32(_mm256_srl_epi32(vv, c.shiftV), c.shiftRow),
                        _mm256_srl_epi32(uu, c.shiftU));
    // Every lane's index lies inside the texture (the wrap keeps it there), so the gather
    // needs no mask and need not wait for the depth test.
    __m256i src = _mm256_i32gather_epi32(c.texels, index, 4);
    __m256i lo = _mm256_unpacklo_epi8(src, zero);
    __m256i hi = _mm256_unpackhi_epi8(src, zero);
    if constexpr (!kWhite) {
        lo = div255x16(_mm256_mullo_epi16(lo, c.diffuse16));
        hi = div255x16(_mm256_mullo_epi16(hi, c.diffuse16));
        src = _mm256_packus_epi16(lo, hi);
    }
    __m256i* cp = reinterpret_cast<__m256i*>(color);
    const __m256i dst = _mm256_loadu_si256(cp);
    if constexpr (kBlend) {
        // No branches on the texels' alpha here: transparent texels give the destination and
        // opaque ones the source exactly, and mispredicted branches cost more than the
        // arithmetic they would skip.
        const __m256i alo = _mm256_shuffle_epi8(lo, c.alphaShuffle);
        const __m256i ahi = _mm256_shuffle_epi8(hi, c.alphaShuffle);
        const __m256i rlo = div255x16(_mm256_add_epi16(
            _mm256_mullo_epi16(lo, alo),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_sub_epi16(c.c255, alo))));
        const __m256i rhi = div255x16(_mm256_add_epi16(
            _mm256_mullo_epi16(hi, ahi),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_sub_epi16(c.c255, ahi))));
        src = _mm256_packus_epi16(rlo, rhi);
    }
    if constexpr (kFull && !kDepthTest)
        _mm256_storeu_si256(cp, src);
    else
        _mm256_storeu_si256(cp, _mm256_blendv_epi8(dst, src, live));
}

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
ZT_AVX2 void rows8(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase, uint16_t* depthBase,
                   int pitch) {
    Consts8 c;
    c.shiftU = _mm_cvtsi32_si128(32 - k.log2Width);
    c.shiftV = _mm_cvtsi32_si128(32 - k.log2Height);
    c.shiftRow = _mm_cvtsi32_si128(k.log2Width);
    c.z = _mm_set1_epi16(static_cast<short>(k.depth));
    c.diffuse16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(k.diffuse)),
                                       _mm256_setzero_si256());
    c.c255 = _mm256_set1_epi16(255);
    // Each pixel's alpha (the fourth 16-bit channel) into all four of its channels.
    c.alphaShuffle = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6,
                                      -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    c.solid = _mm256_set1_epi32(static_cast<int>(k.diffuse));
    const __m256i alpha16 = _mm256_shuffle_epi8(c.diffuse16, c.alphaShuffle);
    c.solidTerm = _mm256_mullo_epi16(c.diffuse16, alpha16);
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

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite, bool kSolid>
ZT_AVX512 void rows16(const FastSpanConsts& k, FastRows& r, uint32_t* colorBase,
                      uint16_t* depthBase, int pitch) {
    // Shift counts as vectors: the shifts by one count are not clean in this compiler's headers.
    const __m512i shiftU = _mm512_set1_epi32(32 - k.log2Width);
    const __m512i shiftV = _mm512_set1_epi32(32 - k.log2Height);
    const __m512i shiftRow = _mm512_set1_epi32(k.log2Width);
    const __m256i z = _mm256_set1_epi16(static_cast<short>(k.depth));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i diffuse16 =
        _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(k.diffuse)), zero);
    const __m512i c255 = _mm512_set1_epi16(255);
    // Each pixel's alpha (the fourth 16-bit channel) into all four of its channels.
    const __m512i alphaShuffle = _mm512_broadcast_i32x4(
        _mm_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1));
    const __m512i solid = _mm512_set1_epi32(static_cast<int>(k.diffuse));
    const __m512i solidAlpha = _mm512_shuffle_epi8(diffuse16, alphaShuffle);
    const __m512i solidTerm = _mm512_mullo_epi16(diffuse16, solidAlpha);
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
            if constexpr (kSolid) {
                uint32_t* cp = color + x;
                __m512i out = solid;
                if constexpr (kBlend) {
                    const __m512i dst = _mm512_maskz_loadu_epi32(live, cp);
                    const __m512i rlo = div255x32(_mm512_add_epi16(
                        solidTerm, _mm512_mullo_epi16(_mm512_unpacklo_epi8(dst, zero), solidInv)));
                    const __m512i rhi = div255x32(_mm512_add_epi16(
                        solidTerm, _mm512_mullo_epi16(_mm512_unpackhi_epi8(dst, zero), solidInv)));
                    out = _mm512_packus_epi16(rlo, rhi);
                }
                _mm512_mask_storeu_epi32(cp, live, out);
            } else if (live != 0) {
                const __m512i index =
                    _mm512_or_si512(_mm512_sllv_epi32(_mm512_srlv_epi32(vv, shiftV), shiftRow),
                                    _mm512_srlv_epi32(uu, shiftU));
                // Every lane's index lies inside the texture (the wrap keeps it there), so
                // the gather needs no mask and need not wait for the depth test.
                __m512i src = _mm512_i32gather_epi32(index, texels, 4);
                __m512i lo = _mm512_unpacklo_epi8(src, zero);
                __m512i hi = _mm512_unpackhi_epi8(src, zero);
                if constexpr (!kWhite) {
                    lo = div255x32(_mm512_mullo_epi16(lo, diffuse16));
                    hi = div255x32(_mm512_mullo_epi16(hi, diffuse16));
                    src = _mm512_packus_epi16(lo, hi);
                }
                uint32_t* cp = color + x;
                if constexpr (kBlend) {
                    const __m512i dst = _mm512_maskz_loadu_epi32(live, cp);
                    // No branches on the texels' alpha: see the eight-pixel kernel.
                    const __m512i alo = _mm512_shuffle_epi8(lo, alphaShuffle);
                    const __m512i ahi = _mm512_shuffle_epi8(hi, alphaShuffle);
                    const __m512i rlo = div255x32(
                        _mm512_add_epi16(_mm512_mullo_epi16(lo, alo),
                                         _mm512_mullo_epi16(_mm512_unpacklo_epi8(dst, zero),
                                                            _mm512_sub_epi16(c255, alo))));
                    const __m512i rhi = div255x32(
                        _mm512_add_epi16(_mm512_mullo_epi16(hi, ahi),
                                         _mm512_mullo_epi16(_mm512_unpackhi_epi8(dst, zero),
                                                            _mm512_sub_epi16(c255, ahi))));
                    src = _mm512_packus_epi16(rlo, rhi);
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
FastRowsFn pickWidth(int width) {
#if defined(ZT_SPANS_X86)
    if (width == 16) return &rows16<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
    if (width == 8) return &rows8<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
#endif
#if defined(ZT_SPANS_SSE2)
    if (width == 4) return &rows4<kDepthTest, kDepthWrite, kBlend, kWhite, kSolid>;
#endif
    (void)width;
    return nullptr;
}

template <bool kDepthTest, bool kDepthWrite>
FastRowsFn pickBlend(int width, bool blend, bool white, bool solid) {
    // The solid kernels read no texel, so a white diffuse colour is nothing special to them.
    if (solid)
        return blend ? pickWidth<kDepthTest, kDepthWrite, true, true, true>(width)
                     : pickWidth<kDepthTest, kDepthWrite, false, true, true>(width);
    if (blend)
        return white ? pickWidth<kDepthTest, kDepthWrite, true, true, false>(width)
                     : pickWidth<kDepthTest, kDepthWrite, true, false, false>(width);
    return white ? pickWidth<kDepthTest, kDepthWrite, false, true, false>(width)
                 : pickWidth<kDepthTest, kDepthWrite, false, false, false>(width);
}

}  // namespace

FastRowsFn pick(bool depthTest, bool depthWrite, bool blend, bool white, bool solid) {
    if (!depthTest) return pickBlend<false, false>(kernelWidth, blend, white, solid);
    return depthWrite ? pickBlend<true, true>(kernelWidth, blend, white, solid)
                      : pickBlend<true, false>(kernelWidth, blend, white, solid);
}

int useKernelWidth(int width) {
    const int widest = supportedWidth();
    kernelWidth = std::min(widest, width >= 16 ? 16 : width >= 8 ? 8 : 4);
    return kernelWidth;
}

}  // namespace d3d8::fast
