// The specialised span for what sprites and text need: a point-sampled, wrapped texture of
// power-of-two size, modulated by a constant diffuse colour, at a constant depth tested
// less-or-equal, blended by source alpha or written. Four pixels at a time with SSE2; the
// arithmetic is the general path's, so both give the same pixels.
#include <emmintrin.h>

#include "platform/d3d8/rasterizer.h"

namespace d3d8::fast {

namespace {

// Lanes 0..n-1 set, for the last group of a span.
alignas(16) const uint32_t kLiveMask32[5][4] = {
    {0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, ~0u}};

inline __m128i div255x8(__m128i x) {
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Each pixel's alpha in all four of its 16-bit channels.
inline __m128i broadcastAlpha(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

template <bool kDepthTest, bool kDepthWrite, bool kBlend, bool kWhite>
void span(const FastSpanConsts& k, uint32_t* color, uint16_t* depth, int count, uint32_t u,
          uint32_t v, uint32_t du, uint32_t dv) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i shiftU = _mm_cvtsi32_si128(32 - k.log2Width);
    const __m128i shiftV = _mm_cvtsi32_si128(32 - k.log2Height);
    const __m128i shiftRow = _mm_cvtsi32_si128(k.log2Width);
    const __m128i texelOr = _mm_set1_epi32(static_cast<int>(k.texelOr));
    const __m128i z = _mm_set1_epi16(static_cast<short>(k.depth));
    const __m128i diffuse16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(k.diffuse)), zero);
    const __m128i c255 = _mm_set1_epi16(255);
    __m128i uu = _mm_setr_epi32(static_cast<int>(u), static_cast<int>(u + du),
                                static_cast<int>(u + 2 * du), static_cast<int>(u + 3 * du));
    __m128i vv = _mm_setr_epi32(static_cast<int>(v), static_cast<int>(v + dv),
                                static_cast<int>(v + 2 * dv), static_cast<int>(v + 3 * dv));
    const __m128i du4 = _mm_set1_epi32(static_cast<int>(4 * du));
    const __m128i dv4 = _mm_set1_epi32(static_cast<int>(4 * dv));
    const uint32_t* texels = k.texels;

    for (int x = 0; x < count; x += 4) {
        const int left = count - x;
        __m128i live =
            left >= 4 ? ones : _mm_load_si128(reinterpret_cast<const __m128i*>(kLiveMask32[left]));
        if constexpr (kDepthTest) {
            __m128i* zp = reinterpret_cast<__m128i*>(depth + x);
            const __m128i zb = _mm_loadl_epi64(zp);
            // z <= stored, unsigned: the saturating difference is zero.
            const __m128i pass16 = _mm_cmpeq_epi16(_mm_subs_epu16(z, zb), zero);
            const __m128i live16 = _mm_packs_epi32(live, live);
            const __m128i write16 = _mm_and_si128(pass16, live16);
            if constexpr (kDepthWrite) _mm_storel_epi64(zp, select(write16, z, zb));
            live = _mm_unpacklo_epi16(write16, write16);
        }
        if (_mm_movemask_epi8(live) != 0) {
            const __m128i index = _mm_or_si128(_mm_sll_epi32(_mm_srl_epi32(vv, shiftV), shiftRow),
                                               _mm_srl_epi32(uu, shiftU));
            alignas(16) uint32_t ix[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(ix), index);
            __m128i src =
                _mm_setr_epi32(static_cast<int>(texels[ix[0]]), static_cast<int>(texels[ix[1]]),
                               static_cast<int>(texels[ix[2]]), static_cast<int>(texels[ix[3]]));
            src = _mm_or_si128(src, texelOr);
            __m128i lo = _mm_unpacklo_epi8(src, zero);
            __m128i hi = _mm_unpackhi_epi8(src, zero);
            if constexpr (!kWhite) {
                lo = div255x8(_mm_mullo_epi16(lo, diffuse16));
                hi = div255x8(_mm_mullo_epi16(hi, diffuse16));
                src = _mm_packus_epi16(lo, hi);
            }
            __m128i* cp = reinterpret_cast<__m128i*>(color + x);
            if constexpr (kBlend) {
                const __m128i alpha = _mm_srli_epi32(src, 24);
                // Fully transparent texels leave the pixel as it was.
                live = _mm_andnot_si128(_mm_cmpeq_epi32(alpha, zero), live);
                const int liveBits = _mm_movemask_epi8(live);
                if (liveBits != 0) {
                    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255));
                    if (liveBits == 0xFFFF && _mm_movemask_epi8(opaque) == 0xFFFF) {
                        _mm_storeu_si128(cp, src);
                    } else {
                        const __m128i dst = _mm_loadu_si128(cp);
                        const __m128i dlo = _mm_unpacklo_epi8(dst, zero);
                        const __m128i dhi = _mm_unpackhi_epi8(dst, zero);
                        const __m128i alo = broadcastAlpha(lo);
                        const __m128i ahi = broadcastAlpha(hi);
                        const __m128i rlo =
                            div255x8(_mm_add_epi16(_mm_mullo_epi16(lo, alo),
                                                   _mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo))));
                        const __m128i rhi =
                            div255x8(_mm_add_epi16(_mm_mullo_epi16(hi, ahi),
                                                   _mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi))));
                        _mm_storeu_si128(cp, select(live, _mm_packus_epi16(rlo, rhi), dst));
                    }
                }
            } else {
                if (_mm_movemask_epi8(live) == 0xFFFF)
                    _mm_storeu_si128(cp, src);
                else
                    _mm_storeu_si128(cp, select(live, src, _mm_loadu_si128(cp)));
            }
        }
        uu = _mm_add_epi32(uu, du4);
        vv = _mm_add_epi32(vv, dv4);
    }
}

template <bool kDepthTest, bool kDepthWrite>
FastSpanFn pickBlend(bool blend, bool white) {
    if (blend)
        return white ? &span<kDepthTest, kDepthWrite, true, true>
                     : &span<kDepthTest, kDepthWrite, true, false>;
    return white ? &span<kDepthTest, kDepthWrite, false, true>
                 : &span<kDepthTest, kDepthWrite, false, false>;
}

}  // namespace

FastSpanFn pick(bool depthTest, bool depthWrite, bool blend, bool white) {
    if (!depthTest) return pickBlend<false, false>(blend, white);
    return depthWrite ? pickBlend<true, true>(blend, white) : pickBlend<true, false>(blend, white);
}

}  // namespace d3d8::fast
