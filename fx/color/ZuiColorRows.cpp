// Colour operators' rows in vectors, four pixels at a time: the matte operators' with each
// pixel's channels as four doubles, the saturation's and the luminance contrast's as floats.
#include "ZuiColorRows.h"

#include "ZuCpu.h"
#include "ZuiLumWeights.h"
#include "ZuiPixelVectors.h"

#if ZU_PIXEL_VECTORS

namespace {

using zuivec::loadFour;
using zuivec::roundEight;
using zuivec::storeFour;

// The two pixels of p (32-bit channels) each multiplied (Divide false) or divided by its
// factor f0 or f1 (four equal doubles), rounded to single precision.
template <bool Divide>
__attribute__((target("avx2"))) inline __m256 byFactors(__m256i p, __m256d f0, __m256d f1) {
    const __m256d c0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(p));
    const __m256d c1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(p, 1));
    const __m256d r0 = Divide ? _mm256_div_pd(c0, f0) : _mm256_mul_pd(c0, f0);
    const __m256d r1 = Divide ? _mm256_div_pd(c1, f1) : _mm256_mul_pd(c1, f1);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(r0)), _mm256_cvtpd_ps(r1),
                                1);
}

template <class T, bool Divide>
__attribute__((target("avx2"))) int byAlpha(T* px, int n, int mask, bool ignore) {
    const int full = sizeof(T) == 1 ? 255 : 65535;
    const __m256d fullD = _mm256_set1_pd(double(full));
    // Lanes kept as they are: alpha, and the channels not asked for.
    alignas(32) int32_t keepLanes[8];
    for (int c = 0; c < 4; c++)
        keepLanes[c] = keepLanes[4 + c] = c == 0 || !(mask & (1 << c)) ? -1 : 0;
    const __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(keepLanes));
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(full);
    const __m256i alphas = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        T* p = px + 4 * x;
        __m256i p01, p23;
        loadFour(p, p01, p23);
        // The four alphas, and each pixel's factor a / full.
        const __m128i a =
            _mm_unpacklo_epi64(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(p01, alphas)),
                               _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(p23, alphas)));
        // Four opaque pixels (most of many images) stay as they are.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(full))) == 0xffff) continue;
        const __m256d f = _mm256_div_pd(_mm256_cvtepi32_pd(a), fullD);
        const __m256i r01 = roundEight(
            byFactors<Divide>(p01, _mm256_permute4x64_pd(f, 0x00), _mm256_permute4x64_pd(f, 0x55)),
            full);
        const __m256i r23 = roundEight(
            byFactors<Divide>(p23, _mm256_permute4x64_pd(f, 0xaa), _mm256_permute4x64_pd(f, 0xff)),
            full);
        // Alpha 0: the colour kept with `ignore`, else 0 for the product (which it is) and
        // full scale for the quotient (0 / 0 would be NaN). Alpha full scale needs nothing:
        // the factor is 1.
        const __m256i z01 = _mm256_cmpeq_epi32(_mm256_shuffle_epi32(p01, 0x00), zero);
        const __m256i z23 = _mm256_cmpeq_epi32(_mm256_shuffle_epi32(p23, 0x00), zero);
        __m256i o01 = r01, o23 = r23;
        if (ignore) {
            o01 = _mm256_blendv_epi8(o01, p01, z01);
            o23 = _mm256_blendv_epi8(o23, p23, z23);
        } else if (Divide) {
            o01 = _mm256_blendv_epi8(o01, top, z01);
            o23 = _mm256_blendv_epi8(o23, top, z23);
        }
        storeFour(p, _mm256_blendv_epi8(o01, p01, keep), _mm256_blendv_epi8(o23, p23, keep));
    }
    return x;
}

// Two pixels (32-bit channels) saturated by s (in all lanes of `factor`), their changed lanes
// rounded to levels of at most `full`.
__attribute__((target("avx2"))) inline __m256i saturateTwo(__m256i p, __m256 factor, bool grey,
                                                           __m256i changed, int full) {
    typedef ZuiLumWeights W;
    const __m256 v = _mm256_cvtepi32_ps(p);
    // Each pixel's red, green and blue in all four of its lanes.
    const __m256 r = _mm256_permute_ps(v, 0xff), g = _mm256_permute_ps(v, 0xaa);
    const __m256 b = _mm256_permute_ps(v, 0x55);
    const __m256 l = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(W::red)),
                                                 _mm256_mul_ps(g, _mm256_set1_ps(W::green))),
                                   _mm256_mul_ps(b, _mm256_set1_ps(W::blue)));
    const __m256 o = grey ? l : _mm256_add_ps(l, _mm256_mul_ps(factor, _mm256_sub_ps(v, l)));
    return _mm256_blendv_epi8(p, roundEight(o, full), changed);
}

template <class T> __attribute__((target("avx2"))) int saturate(T* px, int n, float s) {
    const int full = sizeof(T) == 1 ? 255 : 65535;
    const __m256 factor = _mm256_set1_ps(s);
    // Lanes changed: red, green and blue; with a factor of 0 green alone (the luminance).
    const bool grey = s == 0.0f;
    const __m256i changed = grey ? _mm256_setr_epi32(0, 0, -1, 0, 0, 0, -1, 0)
                                 : _mm256_setr_epi32(0, -1, -1, -1, 0, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        T* p = px + 4 * x;
        __m256i p01, p23;
        loadFour(p, p01, p23);
        storeFour(p, saturateTwo(p01, factor, grey, changed, full),
                  saturateTwo(p23, factor, grey, changed, full));
    }
    return x;
}

// Two pixels (32-bit channels) by the gains of their luminances, the `changed` lanes rounded
// to levels of at most `full`.
template <class T>
__attribute__((target("avx2"))) inline __m256i contrastTwo(__m256i p, const float* gains, bool grey,
                                                           __m256i changed) {
    __m256i index;
    if (grey) {
        index = _mm256_shuffle_epi32(p, 0xaa);
        if constexpr (sizeof(T) == 1) index = _mm256_mullo_epi32(index, _mm256_set1_epi32(257));
    } else {
        // 77 r + 151 g + 28 b in every lane of each pixel.
        const __m256i w = _mm256_mullo_epi32(p, _mm256_setr_epi32(0, 28, 151, 77, 0, 28, 151, 77));
        const __m256i pairs = _mm256_hadd_epi32(w, w);
        index = _mm256_hadd_epi32(pairs, pairs);
        if constexpr (sizeof(T) == 2) index = _mm256_srli_epi32(index, 8);
    }
    const __m256 gain = _mm256_i32gather_ps(gains, index, 4);
    const __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(p), gain);
    return _mm256_blendv_epi8(p, roundEight(v, sizeof(T) == 1 ? 255 : 65535), changed);
}

template <class T>
__attribute__((target("avx2"))) int contrast(T* px, int n, int mask, const float* gains,
                                             bool grey) {
    // The lanes changed: the one colour channel of the mask, or red, green and blue.
    const int channel = mask == 8 ? 3 : mask == 4 ? 2 : mask == 2 ? 1 : 0;
    alignas(32) int32_t lanes[8];
    for (int c = 0; c < 4; c++) lanes[c] = lanes[4 + c] = (channel ? c == channel : c > 0) ? -1 : 0;
    const __m256i changed = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        T* p = px + 4 * x;
        __m256i p01, p23;
        loadFour(p, p01, p23);
        storeFour(p, contrastTwo<T>(p01, gains, grey, changed),
                  contrastTwo<T>(p23, gains, grey, changed));
    }
    return x;
}

} // namespace

template <class T> int zuiContrastRow(T* px, int n, int mask, const float* gains, bool grey) {
    return zuHaveAvx2() ? contrast(px, n, mask, gains, grey) : 0;
}

template <class T> int zuiSaturateRow(T* px, int n, float s) {
    return zuHaveAvx2() ? saturate(px, n, s) : 0;
}

template <class T> int zuiMultiplyRowByAlpha(T* px, int n, int mask, bool ignore) {
    return zuHaveAvx2() ? byAlpha<T, false>(px, n, mask, ignore) : 0;
}
template <class T> int zuiDivideRowByAlpha(T* px, int n, int mask, bool ignore) {
    return zuHaveAvx2() ? byAlpha<T, true>(px, n, mask, ignore) : 0;
}

#else

template <class T> int zuiContrastRow(T*, int, int, const float*, bool) {
    return 0;
}
template <class T> int zuiSaturateRow(T*, int, float) {
    return 0;
}
template <class T> int zuiMultiplyRowByAlpha(T*, int, int, bool) {
    return 0;
}
template <class T> int zuiDivideRowByAlpha(T*, int, int, bool) {
    return 0;
}

#endif

template int zuiMultiplyRowByAlpha(uint8_t*, int, int, bool);
template int zuiMultiplyRowByAlpha(uint16_t*, int, int, bool);
template int zuiDivideRowByAlpha(uint8_t*, int, int, bool);
template int zuiDivideRowByAlpha(uint16_t*, int, int, bool);
template int zuiSaturateRow(uint8_t*, int, float);
template int zuiSaturateRow(uint16_t*, int, float);
template int zuiContrastRow(uint8_t*, int, int, const float*, bool);
template int zuiContrastRow(uint16_t*, int, int, const float*, bool);
