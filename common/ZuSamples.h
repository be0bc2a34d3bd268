// Sample conversions at the file boundary that the readers and writers of every library share
// (the translators of libzufx, the converters of libzuxt): bit fields of any width taken to 8
// bits, and colour multiplied by alpha or divided by it, between a file's straight colour and
// the premultiplied colour every image holds inside the system. Header only: libzucc and
// libzuio both see this folder.
#pragma once

#include "ZuCpu.h"

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZU_AVX2_PREMULTIPLY 1
#else
#define ZU_AVX2_PREMULTIPLY 0
#endif

// A field of `bits` bits (1 to 32) as an 8-bit sample. A narrower field is widened by
// repeating its bits below themselves, so that 0 stays 0, its largest value becomes 255 and
// the steps between stay even (a 5-bit v gives v << 3 | v >> 2, a 6-bit v gives
// v << 2 | v >> 4): the rule of the readers of other programs. A wider field is scaled to
// 0..255 and rounded. Bits of v above the field are ignored.
inline uint8_t zuWidenTo8(uint32_t v, int bits) {
    if (bits <= 0) return 0;
    const uint64_t top = bits >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << bits) - 1;
    v &= uint32_t(top);
    if (bits >= 8) return uint8_t((uint64_t(v) * 255 + top / 2) / top);
    uint32_t out = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) out |= shift >= 0 ? v << shift : v >> -shift;
    return uint8_t(out);
}

// Alpha association, on n pixels of `stride` samples each whose sample 0 is alpha and whose
// samples from..to-1 are colour: the internal order (alpha, blue, green, red) and the native
// stream's packed lines (alpha, grey; alpha, blue, green, red) both put alpha first. Integer
// samples round to the nearest value; one loop per sample type, called once a row.

#if ZU_AVX2_PREMULTIPLY
// The lanes of the multiplying steps below, at each depth: 16 bytes of samples widened to
// twice their width, the colour of the widened pixels (alpha lanes first of each four)
// multiplied by their alpha with alpha kept, two widened vectors packed back, and the byte
// order that reverses the samples of each pixel.
//
// 16 bits: (c a + 32767) / 65535 is taken as (x + 1 + (x >> 16)) >> 16 with x = c a + 32767,
// which is exact for every x below 2^32 (with x = 65535 q + r, the sum is 65536 q + r + 1 when
// r >= q and 65536 q + r otherwise, below 65536 (q + 1) either way). 8 bits: (c a + 127) / 255
// is taken as (x + 1 + (x >> 8)) >> 8 with x = c a + 127, exact for every x below 2^16 alike.
template <class T> struct ZuPremultiplyLanes;

// (x + half) / full in each 32-bit lane at a depth of Bits (8 or 16) bits, by the rule above:
// exact while x + half stays below 2^(2 Bits), as it does for a product of two values of the
// depth (at most full^2).
template <int Bits> __attribute__((target("avx2"))) inline __m256i zuRoundedDivFull(__m256i x) {
    const __m256i t = _mm256_add_epi32(x, _mm256_set1_epi32((1 << Bits) / 2 - 1));
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(t, _mm256_set1_epi32(1)), _mm256_srli_epi32(t, Bits)),
        Bits);
}

template <> struct ZuPremultiplyLanes<uint16_t> {
    __attribute__((target("avx2"))) static __m256i widen(__m128i v) {
        return _mm256_cvtepu16_epi32(v);
    }
    __attribute__((target("avx2"))) static __m256i multiply(__m256i x) {
        const __m256i q = zuRoundedDivFull<16>(_mm256_mullo_epi32(x, _mm256_shuffle_epi32(x, 0)));
        return _mm256_blend_epi32(q, x, 0x11);
    }
    __attribute__((target("avx2"))) static __m256i pack(__m256i a, __m256i b) {
        return _mm256_packus_epi32(a, b);
    }
    __attribute__((target("avx2"))) static __m256i reverse() {
        return _mm256_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2,
                                3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9);
    }
    // The byte mask of movemask over the alpha samples of a vector of pixels.
    static constexpr unsigned alphaBytes = 0x03030303u;
};
template <> struct ZuPremultiplyLanes<uint8_t> {
    __attribute__((target("avx2"))) static __m256i widen(__m128i v) {
        return _mm256_cvtepu8_epi16(v);
    }
    __attribute__((target("avx2"))) static __m256i multiply(__m256i x) {
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0), 0);
        const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(127));
        const __m256i q = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(1)), _mm256_srli_epi16(t, 8)),
            8);
        return _mm256_blend_epi16(q, x, 0x11);
    }
    __attribute__((target("avx2"))) static __m256i pack(__m256i a, __m256i b) {
        return _mm256_packus_epi16(a, b);
    }
    __attribute__((target("avx2"))) static __m256i reverse() {
        return _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    }
    static constexpr unsigned alphaBytes = 0x11111111u;
};

// Pixels of four samples of T, alpha first, multiplied where the processor has AVX2, 32 bytes
// at a time. With FromRGBA the samples at `s` are packed red, green, blue, alpha in the
// machine's byte order (a file's) and are reordered into the internal order (alpha, blue,
// green, red) as they are loaded, so that a reader of straight colour walks its rows once
// rather than reordering and multiplying in turn. `d` may be `s`: each vector is read before
// it is written. The pixels done, a multiple of 32 bytes' worth.
template <class T, bool FromRGBA>
__attribute__((target("avx2"))) inline size_t zuPremultiplyAvx2(T* d, const T* s, size_t n) {
    typedef ZuPremultiplyLanes<T> L;
    const size_t step = 32 / (4 * sizeof(T));
    size_t i = 0;
    for (; i + step <= n; i += step) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        if constexpr (FromRGBA) v = _mm256_shuffle_epi8(v, L::reverse());
        // Pixels all opaque (the commonest case: plates without a matte) keep their colour,
        // which full alpha multiplies exactly to itself.
        const unsigned full =
            unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(-1))));
        if ((full & L::alphaBytes) == L::alphaBytes) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), v);
            continue;
        }
        const __m256i first = L::multiply(L::widen(_mm256_castsi256_si128(v)));
        const __m256i second = L::multiply(L::widen(_mm256_extracti128_si256(v, 1)));
        // The pack interleaves the halves (the first's low, the second's low, the first's high,
        // the second's high): put back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                            _mm256_permute4x64_epi64(L::pack(first, second), 0xD8));
    }
    return i;
}
#endif

// Straight colour to premultiplied: colour x alpha.
template <class T> void zuPremultiply(T* p, size_t n, int stride, int from, int to) {
#if ZU_AVX2_PREMULTIPLY
    if constexpr ((sizeof(T) == 1 || sizeof(T) == 2) && T(-1) > T(0)) {
        if (stride == 4 && from == 1 && to == 4 && zuHaveAvx2()) {
            const size_t done = zuPremultiplyAvx2<T, false>(p, p, n);
            p += 4 * done;
            n -= done;
        }
    }
#endif
    for (size_t i = 0; i < n; i++, p += stride) {
        const T a = p[0];
        for (int c = from; c < to; c++) {
            if constexpr (sizeof(T) == 1)
                p[c] = T((uint32_t(p[c]) * a + 127) / 255);
            else if constexpr (sizeof(T) == 2)
                p[c] = T((uint32_t(p[c]) * a + 32767) / 65535);
            else
                p[c] = p[c] * a;
        }
    }
}

// Premultiplied colour to straight: colour / alpha, held to full scale for integers; where
// alpha is 0 the colour is 0.
template <class T> void zuUnpremultiply(T* p, size_t n, int stride, int from, int to) {
    for (size_t i = 0; i < n; i++, p += stride) {
        const T a = p[0];
        for (int c = from; c < to; c++) {
            if (a == T(0)) {
                p[c] = T(0);
            } else if constexpr (sizeof(T) == 1) {
                const uint32_t v = (uint32_t(p[c]) * 255 + a / 2) / a;
                p[c] = T(v > 255 ? 255 : v);
            } else if constexpr (sizeof(T) == 2) {
                const uint64_t v = (uint64_t(p[c]) * 65535 + a / 2) / a;
                p[c] = T(v > 65535 ? 65535 : v);
            } else {
                p[c] = p[c] / a;
            }
        }
    }
}
