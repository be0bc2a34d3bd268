// Four-channel 8-bit and 16-bit pixels in 32-byte vectors, for the row steps that work each
// pixel out as its per-pixel code does: pixels' channels as 32-bit integers, two pixels to a
// vector (lanes alpha, blue, green, red of each), stored back in order, and float values
// rounded to levels as ZuiChannel::fromScaled rounds them. Processors with AVX2 only (callers
// check zuHaveAvx2); x86-64 builds by GCC or Clang (ZU_PIXEL_VECTORS).
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define ZU_PIXEL_VECTORS 1
#include <immintrin.h>

namespace zuivec {

// Four pixels' channels as 32-bit integers, two pixels to a vector.
template <class T>
__attribute__((target("avx2"))) inline void loadFour(const T* px, __m256i& p01, __m256i& p23) {
    if constexpr (sizeof(T) == 2) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        p01 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v));
        p23 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1));
    } else {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
        p01 = _mm256_cvtepu8_epi32(v);
        p23 = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
    }
}

// Sixteen 16-bit values within the depth's range stored in order at px as T.
template <class T> __attribute__((target("avx2"))) inline void storeSixteen(T* px, __m256i words) {
    if constexpr (sizeof(T) == 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), words);
    } else {
        const __m256i bytes = _mm256_packus_epi16(words, words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
    }
}

// Four pixels' channels (32-bit values within the depth's range, two pixels to a vector)
// stored in order: packed, each 16-byte half then holding pixel 0 (or 1) and 2 (or 3), and
// put back in order.
template <class T>
__attribute__((target("avx2"))) inline void storeFour(T* px, __m256i p01, __m256i p23) {
    storeSixteen(px, _mm256_permute4x64_epi64(_mm256_packus_epi32(p01, p23), 0xd8));
}

// Eight values rounded to levels of at most `full` as ZuiChannel::fromScaled rounds each
// (ZuiF2B, ZuiF2S), as 32-bit integers: x + 0.5 held to at most full and truncated, kept where
// x is 0.5 or more (not a NaN): from full - 0.5 on it is full, between, the truncation of the
// same x + 0.5, and below, 0 (the float just below 0.5 plus 0.5 rounds to 1: the mask, not the
// truncation, makes it 0).
__attribute__((target("avx2"))) inline __m256i roundEight(__m256 x, int full) {
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 held = _mm256_min_ps(_mm256_add_ps(x, half), _mm256_set1_ps(float(full)));
    return _mm256_and_si256(_mm256_cvttps_epi32(held),
                            _mm256_castps_si256(_mm256_cmp_ps(x, half, _CMP_GE_OQ)));
}

} // namespace zuivec

#else
#define ZU_PIXEL_VECTORS 0
#endif
