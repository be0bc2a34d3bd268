// The row loops of the resampler's two passes, included by ZuiResamplePasses.cpp alone: the
// vertical pass's weighted sums of a window of rows (in fixed point for 8 and 16-bit
// channels, in floats for floats) and the horizontal pass's weighted sums of each output
// pixel's taps. Each is a template over the channel type. They give the same sums whatever
// the instruction set: integer sums are exact, so their order is free, and every float sum
// adds its products in the one order, one after the other.
#pragma once

#include "ZuCpu.h"
#include "ZuiPixelVectors.h"
#include "ZuiPixels.h"
#include "ZuiResampler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below are also built for AVX2, chosen at run time where the processor has it:
// the baseline instruction set has no 32-bit vector multiply. Each clone sums every element
// in the same order (no fused multiply-add), so both give the same results.
// Sanitizer builds keep the baseline clone alone: their run-time is not ready when the loader
// runs the resolvers that choose a clone. The hand-written AVX2 steps (ZU_AVX2_LOOPS) are
// chosen by a plain test of the processor, so every build on x86-64 has them, the sanitizer
// builds and clang's among them.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) &&                             \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define ZU_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ZU_PIXEL_LOOP
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define ZU_AVX2_LOOPS 1
#include <immintrin.h>
#else
#define ZU_AVX2_LOOPS 0
#endif

namespace {

// The fixed point of the vertical pass of integer channels: the scale of the weights.
template <class T> struct Fixed;
template <> struct Fixed<uint8_t> { static constexpr double one = 65536; };
template <> struct Fixed<uint16_t> { static constexpr double one = 16384; };

// A computed value (in T's units) stored as T: rounded and clamped for integer channels.
template <class T> inline T store(float v) {
    return ZuiChannel<T>::fromScaled(v);
}

// Whether element i of a row of N-channel pixels is one of the channels of `mask`.
template <int N> inline bool wanted(int i, int mask) {
    return N == 1 || ((mask >> (i & 3)) & 1);
}

// Two 16-bit weights side by side in 32 bits, as the 16-bit multiply-add pairs them with two
// rows' values.
inline int32_t weightPair(int64_t a, int64_t b) {
    return int32_t(uint32_t(uint16_t(int16_t(a))) | (uint32_t(uint16_t(int16_t(b))) << 16));
}

// Elements summed at once (a multiple of 8): the vertical pass adds each of its window's rows
// into a chunk of sums in turn, so a chunk's share of a row is one stretch of memory read
// through. 2048 (a 2K row of four 16-bit channels spans four) read a 65-row window's rows
// in 4 KB stretches, in which the processor's prefetching keeps ahead of the sums, and keep
// the sums in the first-level cache (8 KB of 32-bit sums); with chunks of 256, the 65-tap
// gaussian of a 2K 16-bit frame took a fifth longer.
const int chunk = 2048;

// Vectors of the machine-independent kind: the compiler lowers them to the instructions of
// each clone.
typedef int32_t ZuInt32x4 __attribute__((vector_size(16)));
typedef float ZuFloat4 __attribute__((vector_size(16)));

// Eight channel values from memory as two vectors of four 32-bit integers. The baseline's
// unpacking with zeros widens them; the compiler's own conversion of such vectors goes value
// by value.
template <class T> inline void widen(const T* p, ZuInt32x4& lo, ZuInt32x4& hi) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i v;
    if constexpr (sizeof(T) == 1)
        v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    else
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = ZuInt32x4(_mm_unpacklo_epi16(v, zero));
    hi = ZuInt32x4(_mm_unpackhi_epi16(v, zero));
#else
    for (int j = 0; j < 4; j++) {
        lo[j] = int32_t(p[j]);
        hi[j] = int32_t(p[4 + j]);
    }
#endif
}

// acc[i] += the sum of w[k] rows[k][i0 + i] over the n rows, for i < m, in 32-bit integers:
// two rows at a time, eight elements at a time. The sums are exact, so their order does not
// change them.
template <class T>
inline void addRows32(const void* const* rows, const int64_t* w, int n, int i0, int m,
                      int32_t* acc) {
    int k = 0;
    for (; k < n; k += 2) {
        const T* r0 = static_cast<const T*>(rows[k]) + i0;
        const T* r1 = k + 1 < n ? static_cast<const T*>(rows[k + 1]) + i0 : nullptr;
        const int32_t a = int32_t(w[k]), b = r1 ? int32_t(w[k + 1]) : 0;
        const ZuInt32x4 va = ZuInt32x4{} + a, vb = ZuInt32x4{} + b;
        int i = 0;
        for (; i + 8 <= m; i += 8) {
            ZuInt32x4 s0, s1, x0, x1, y0 = {}, y1 = {};
            std::memcpy(&s0, acc + i, sizeof s0);
            std::memcpy(&s1, acc + i + 4, sizeof s1);
            widen(r0 + i, x0, x1);
            if (r1) widen(r1 + i, y0, y1);
            s0 += va * x0 + vb * y0;
            s1 += va * x1 + vb * y1;
            std::memcpy(acc + i, &s0, sizeof s0);
            std::memcpy(acc + i + 4, &s1, sizeof s1);
        }
        for (; i < m; i++) acc[i] += a * int32_t(r0[i]) + (r1 ? b * int32_t(r1[i]) : 0);
    }
}

#if ZU_AVX2_LOOPS
// acc[0..16) += the sums of the sixteen elements madd left in lo and hi (elements 0-3 and
// 8-11 in lo, 4-7 and 12-15 in hi), in element order.
__attribute__((target("avx2"))) inline void addSixteen(int32_t* acc, __m256i lo, __m256i hi) {
    __m256i* out = reinterpret_cast<__m256i*>(acc);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out),
                                              _mm256_permute2x128_si256(lo, hi, 0x20)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                                  _mm256_permute2x128_si256(lo, hi, 0x31)));
}

// Sixteen values of an 8-bit or 16-bit row as signed 16-bit values for the multiply-add: bytes
// as they are, 16-bit values offset by -32768.
template <class T> __attribute__((target("avx2"))) inline __m256i sixteenOf(const T* p) {
    if constexpr (sizeof(T) == 1)
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    else
        return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                _mm256_set1_epi16(int16_t(-32768)));
}

// The four-row step of addRowsPaired below over 16 elements at a time, in 32-byte
// vectors: the elements it did (a multiple of 16). The 32-byte unpacking works within each
// 16-byte half, so the sums come out as elements 0-3 and 8-11, then 4-7 and 12-15, and are put
// back in order before they are added.
template <class T>
__attribute__((target("avx2"))) int addFour(const T* r0, const T* r1, const T* r2, const T* r3,
                                            __m128i ab4, __m128i cd4, int m, int32_t* acc) {
    const __m256i ab = _mm256_broadcastsi128_si256(ab4), cd = _mm256_broadcastsi128_si256(cd4);
    int i = 0;
    for (; i + 16 <= m; i += 16) {
        const __m256i x0 = sixteenOf(r0 + i), x1 = sixteenOf(r1 + i);
        const __m256i x2 = sixteenOf(r2 + i), x3 = sixteenOf(r3 + i);
        const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), ab),
                                            _mm256_madd_epi16(_mm256_unpacklo_epi16(x2, x3), cd));
        const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), ab),
                                            _mm256_madd_epi16(_mm256_unpackhi_epi16(x2, x3), cd));
        addSixteen(acc + i, lo, hi);
    }
    return i;
}

// The two-row step of addRowsPaired below (r1 null: one row, as a row of zeros) over
// 16 elements at a time, as addFour does: the elements it did (a multiple of 16).
template <class T>
__attribute__((target("avx2"))) int addTwo(const T* r0, const T* r1, __m128i ab4, int m,
                                           int32_t* acc) {
    const __m256i ab = _mm256_broadcastsi128_si256(ab4);
    int i = 0;
    for (; i + 16 <= m; i += 16) {
        const __m256i x = sixteenOf(r0 + i);
        const __m256i y = r1 ? sixteenOf(r1 + i) : _mm256_setzero_si256();
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), ab);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), ab);
        addSixteen(acc + i, lo, hi);
    }
    return i;
}

// acc[i] += v for i < m, eight at a time: the elements it did (a multiple of 8).
__attribute__((target("avx2"))) int addEach(int32_t* acc, int m, int32_t v) {
    const __m256i add = _mm256_set1_epi32(v);
    int i = 0;
    for (; i + 8 <= m; i += 8) {
        __m256i* out = reinterpret_cast<__m256i*>(acc + i);
        _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), add));
    }
    return i;
}
#endif

#if ZU_AVX2_LOOPS
// Four sums of a vector's half as floats at out: each sum in double, divided by the divisor
// (Quotient) or multiplied by its reciprocal, then rounded to float, as sumFixed does it.
template <bool Quotient>
__attribute__((target("avx2"))) inline void storeQuotients(float* out, __m128i sums, __m256d by) {
    const __m256d d = _mm256_cvtepi32_pd(sums);
    _mm_storeu_ps(out, _mm256_cvtpd_ps(Quotient ? _mm256_div_pd(d, by) : _mm256_mul_pd(d, by)));
}

// How sumSixteen16 divides the sums: by the divisor, by its reciprocal, or, where the divisor
// is a power of two, as floats by the reciprocal as a float: the product then is the sum's
// float scaled exactly, the same float as the double's product rounded to float.
enum class Divide { ByReciprocal, ByQuotient, ByPowerOfTwo };

// sumFixed for Rows 16-bit four-channel rows whose weights fit the 16-bit multiply-add (as
// addRowsPaired takes them) and whose sums fit 32 bits, into floats with every channel wanted,
// sixteen elements at a time from element `from` (a multiple of 4) on: each element's sum is
// made in registers from its start value, the offset's share and the rows' products (exact,
// so in any order), then divided as sumFixed divides (`by` the divisor, or its reciprocal).
// Where it stopped: `from` and a multiple of 16 more.
template <int Rows, Divide How>
__attribute__((target("avx2"))) int sumSixteen16(const void* const* rows, const int64_t* w,
                                                 const int32_t* start, int32_t back, double by,
                                                 float* out, int from, int count) {
    constexpr int pairs = (Rows + 1) / 2;
    const __m256i first =
        _mm256_add_epi32(_mm256_setr_epi32(start[0], start[1], start[2], start[3], start[0],
                                           start[1], start[2], start[3]),
                         _mm256_set1_epi32(back));
    const __m256i flip = _mm256_set1_epi16(int16_t(-32768));
    __m256i ab[pairs];
    const uint16_t* r[2 * pairs];
    for (int p = 0; p < pairs; p++) {
        const int64_t b = 2 * p + 1 < Rows ? w[2 * p + 1] : 0;
        ab[p] = _mm256_set1_epi32(weightPair(w[2 * p], b));
        r[2 * p] = static_cast<const uint16_t*>(rows[2 * p]);
        r[2 * p + 1] = 2 * p + 1 < Rows ? static_cast<const uint16_t*>(rows[2 * p + 1]) : nullptr;
    }
    const __m256d scale = _mm256_set1_pd(by);
    const __m256 scaleFloat = _mm256_set1_ps(float(by));
    int i = from;
    for (; i + 16 <= count; i += 16) {
        // Elements 0-3 and 8-11 in lo, 4-7 and 12-15 in hi, as the unpacking leaves them.
        __m256i lo = first, hi = first;
        for (int p = 0; p < pairs; p++) {
            const __m256i x = _mm256_xor_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * p] + i)), flip);
            const __m256i y =
                2 * p + 1 < Rows
                    ? _mm256_xor_si256(
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * p + 1] + i)),
                          flip)
                    : _mm256_setzero_si256();
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), ab[p]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), ab[p]));
        }
        if constexpr (How == Divide::ByPowerOfTwo) {
            const __m256 l = _mm256_mul_ps(_mm256_cvtepi32_ps(lo), scaleFloat);
            const __m256 h = _mm256_mul_ps(_mm256_cvtepi32_ps(hi), scaleFloat);
            _mm256_storeu_ps(out + i, _mm256_permute2f128_ps(l, h, 0x20));
            _mm256_storeu_ps(out + i + 8, _mm256_permute2f128_ps(l, h, 0x31));
        } else {
            constexpr bool quotient = How == Divide::ByQuotient;
            storeQuotients<quotient>(out + i, _mm256_castsi256_si128(lo), scale);
            storeQuotients<quotient>(out + i + 4, _mm256_castsi256_si128(hi), scale);
            storeQuotients<quotient>(out + i + 8, _mm256_extracti128_si256(lo, 1), scale);
            storeQuotients<quotient>(out + i + 12, _mm256_extracti128_si256(hi, 1), scale);
        }
    }
    return i;
}

ZU_AVX512_BEGIN

// Eight sums as floats at out: each in double, divided by the divisor (Quotient) or
// multiplied by its reciprocal, then rounded to float, as storeQuotients does four.
template <bool Quotient>
ZU_AVX512 inline void storeQuotients8(float* out, __m256i sums, __m512d by) {
    const __m512d d = _mm512_cvtepi32_pd(sums);
    _mm256_storeu_ps(out, _mm512_cvtpd_ps(Quotient ? _mm512_div_pd(d, by) : _mm512_mul_pd(d, by)));
}

// sumSixteen16 with 64-byte vectors, thirty-two elements at a time from the first: the same
// sums from the same products, the 16-bit multiply-add of two rows at once, divided the same
// way. The unpacking works within each 16-byte quarter, so that lo holds elements 0-3, 8-11,
// 16-19 and 24-27 and hi the four after each; the sums are put back in order before they are
// divided. The elements it did (a multiple of 32).
template <int Rows, bool Quotient>
ZU_AVX512 int sumThirtyTwo16(const void* const* rows, const int64_t* w, const int32_t* start,
                             int32_t back, double by, float* out, int count) {
    constexpr int pairs = (Rows + 1) / 2;
    const __m512i first = _mm512_add_epi32(
        _mm512_setr_epi32(start[0], start[1], start[2], start[3], start[0], start[1], start[2],
                          start[3], start[0], start[1], start[2], start[3], start[0], start[1],
                          start[2], start[3]),
        _mm512_set1_epi32(back));
    const __m512i flip = _mm512_set1_epi16(int16_t(-32768));
    __m512i ab[pairs];
    const uint16_t* r[2 * pairs];
    for (int p = 0; p < pairs; p++) {
        const int64_t b = 2 * p + 1 < Rows ? w[2 * p + 1] : 0;
        ab[p] = _mm512_set1_epi32(weightPair(w[2 * p], b));
        r[2 * p] = static_cast<const uint16_t*>(rows[2 * p]);
        r[2 * p + 1] = 2 * p + 1 < Rows ? static_cast<const uint16_t*>(rows[2 * p + 1]) : nullptr;
    }
    const __m512d scale = _mm512_set1_pd(by);
    // The 8-byte groups of elements 0-15, then 16-31, from lo (0-7) and hi (8-15).
    const __m512i low16 = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i high16 = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        __m512i lo = first, hi = first;
        for (int p = 0; p < pairs; p++) {
            const __m512i x = _mm512_xor_si512(_mm512_loadu_si512(r[2 * p] + i), flip);
            const __m512i y = 2 * p + 1 < Rows
                                  ? _mm512_xor_si512(_mm512_loadu_si512(r[2 * p + 1] + i), flip)
                                  : _mm512_setzero_si512();
            lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(x, y), ab[p]));
            hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(x, y), ab[p]));
        }
        const __m512i a = _mm512_permutex2var_epi64(lo, low16, hi);
        const __m512i b = _mm512_permutex2var_epi64(lo, high16, hi);
        storeQuotients8<Quotient>(out + i, _mm512_castsi512_si256(a), scale);
        storeQuotients8<Quotient>(out + i + 8, _mm512_extracti64x4_epi64(a, 1), scale);
        storeQuotients8<Quotient>(out + i + 16, _mm512_castsi512_si256(b), scale);
        storeQuotients8<Quotient>(out + i + 24, _mm512_extracti64x4_epi64(b, 1), scale);
    }
    return i;
}

ZU_AVX512_END

// sumSixteen16 for windows of up to eight rows, the start values those of the four channels,
// after sumThirtyTwo16 where the processor has AVX-512 (but for a divisor that is a power of
// two, whose floats take the sixteen-element steps alone): the elements they did, none when the
// weights do not fit 16 bits or the window is taller.
inline int sumRows16(const void* const* rows, const int64_t* w, int n, const int32_t* start,
                     bool quotient, double by, bool powerOfTwo, float* out, int count) {
    int64_t weights = 0;
    for (int k = 0; k < n; k++) {
        if (w[k] < -32767 || w[k] > 32767) return 0;
        weights += w[k];
    }
    // The offset of the values, -32768, taken back: 32768 times the weights' sum.
    const int32_t back = int32_t(weights * 32768);
    typedef int (*Wide)(const void* const*, const int64_t*, const int32_t*, int32_t, double, float*,
                        int);
    static const Wide wide[2][8] = {
        {&sumThirtyTwo16<1, false>, &sumThirtyTwo16<2, false>, &sumThirtyTwo16<3, false>,
         &sumThirtyTwo16<4, false>, &sumThirtyTwo16<5, false>, &sumThirtyTwo16<6, false>,
         &sumThirtyTwo16<7, false>, &sumThirtyTwo16<8, false>},
        {&sumThirtyTwo16<1, true>, &sumThirtyTwo16<2, true>, &sumThirtyTwo16<3, true>,
         &sumThirtyTwo16<4, true>, &sumThirtyTwo16<5, true>, &sumThirtyTwo16<6, true>,
         &sumThirtyTwo16<7, true>, &sumThirtyTwo16<8, true>}};
    typedef int (*Step)(const void* const*, const int64_t*, const int32_t*, int32_t, double, float*,
                        int, int);
    constexpr Divide R = Divide::ByReciprocal, Q = Divide::ByQuotient, P = Divide::ByPowerOfTwo;
    static const Step steps[3][8] = {
        {&sumSixteen16<1, R>, &sumSixteen16<2, R>, &sumSixteen16<3, R>, &sumSixteen16<4, R>,
         &sumSixteen16<5, R>, &sumSixteen16<6, R>, &sumSixteen16<7, R>, &sumSixteen16<8, R>},
        {&sumSixteen16<1, Q>, &sumSixteen16<2, Q>, &sumSixteen16<3, Q>, &sumSixteen16<4, Q>,
         &sumSixteen16<5, Q>, &sumSixteen16<6, Q>, &sumSixteen16<7, Q>, &sumSixteen16<8, Q>},
        {&sumSixteen16<1, P>, &sumSixteen16<2, P>, &sumSixteen16<3, P>, &sumSixteen16<4, P>,
         &sumSixteen16<5, P>, &sumSixteen16<6, P>, &sumSixteen16<7, P>, &sumSixteen16<8, P>}};
    if (n < 1 || n > 8) return 0;
    if (powerOfTwo && !quotient) return steps[2][n - 1](rows, w, start, back, by, out, 0, count);
    const int q = quotient ? 1 : 0;
    const int done = zuHaveAvx512() ? wide[q][n - 1](rows, w, start, back, by, out, count) : 0;
    return steps[q][n - 1](rows, w, start, back, by, out, done, count);
}
#endif

#if defined(__SSE2__)
// Eight values of an 8-bit or 16-bit row as signed 16-bit values for the multiply-add, as
// sixteenOf takes sixteen: bytes as they are, 16-bit values offset by -32768.
template <class T> inline __m128i eightOf(const T* p) {
    if constexpr (sizeof(T) == 1)
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                 _mm_setzero_si128());
    else
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_set1_epi16(int16_t(-32768)));
}

// addRows32 for 8-bit and 16-bit rows through the 16-bit multiply-add of two rows at once:
// the values (bytes as they are, 16-bit values offset by -32768) and the weights fit its
// signed 16 bits, as the weights of any window wider than a couple of rows do; the 16-bit
// offset's share, 32768 times the weights' sum, is added back at the end. The result is the
// same exact sum. False, having done nothing, when a weight does not fit.
template <class T>
inline bool addRowsPaired(const void* const* rows, const int64_t* w, int n, int i0, int m,
                          int32_t* acc) {
    constexpr int32_t offset = sizeof(T) == 2 ? 32768 : 0;
    int64_t weights = 0;
    for (int k = 0; k < n; k++) {
        if (w[k] < -32767 || w[k] > 32767) return false;
        weights += w[k];
    }
    auto pair = [](int64_t a, int64_t b) { return _mm_set1_epi32(weightPair(a, b)); };
    const __m128i zero = _mm_setzero_si128();
#if ZU_AVX2_LOOPS
    const bool avx2 = zuHaveAvx2();
#endif
    int k = 0;
    // Four rows at a time while there are four: each sum of the memory read and written once.
    for (; k + 4 <= n; k += 4) {
        const T* r0 = static_cast<const T*>(rows[k]) + i0;
        const T* r1 = static_cast<const T*>(rows[k + 1]) + i0;
        const T* r2 = static_cast<const T*>(rows[k + 2]) + i0;
        const T* r3 = static_cast<const T*>(rows[k + 3]) + i0;
        const int32_t a = int32_t(w[k]), b = int32_t(w[k + 1]);
        const int32_t c = int32_t(w[k + 2]), d = int32_t(w[k + 3]);
        const __m128i ab = pair(a, b), cd = pair(c, d);
        int i = 0;
#if ZU_AVX2_LOOPS
        if (avx2) i = addFour(r0, r1, r2, r3, ab, cd, m, acc);
#endif
        for (; i + 8 <= m; i += 8) {
            const __m128i x0 = eightOf(r0 + i), x1 = eightOf(r1 + i);
            const __m128i x2 = eightOf(r2 + i), x3 = eightOf(r3 + i);
            const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), ab),
                                             _mm_madd_epi16(_mm_unpacklo_epi16(x2, x3), cd));
            const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), ab),
                                             _mm_madd_epi16(_mm_unpackhi_epi16(x2, x3), cd));
            __m128i* out = reinterpret_cast<__m128i*>(acc + i);
            _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), lo));
            _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), hi));
        }
        for (; i < m; i++)
            acc[i] += a * (int32_t(r0[i]) - offset) + b * (int32_t(r1[i]) - offset) +
                      c * (int32_t(r2[i]) - offset) + d * (int32_t(r3[i]) - offset);
    }
    for (; k < n; k += 2) {
        const T* r0 = static_cast<const T*>(rows[k]) + i0;
        const T* r1 = k + 1 < n ? static_cast<const T*>(rows[k + 1]) + i0 : nullptr;
        const int32_t a = int32_t(w[k]), b = r1 ? int32_t(w[k + 1]) : 0;
        const __m128i ab = pair(a, b);
        int i = 0;
#if ZU_AVX2_LOOPS
        if (avx2) i = addTwo(r0, r1, ab, m, acc);
#endif
        for (; i + 8 <= m; i += 8) {
            const __m128i x = eightOf(r0 + i);
            const __m128i y = r1 ? eightOf(r1 + i) : zero;
            __m128i* out = reinterpret_cast<__m128i*>(acc + i);
            _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out),
                                                _mm_madd_epi16(_mm_unpacklo_epi16(x, y), ab)));
            _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1),
                                                    _mm_madd_epi16(_mm_unpackhi_epi16(x, y), ab)));
        }
        for (; i < m; i++)
            acc[i] += a * (int32_t(r0[i]) - offset) + (r1 ? b * (int32_t(r1[i]) - offset) : 0);
    }
    if constexpr (offset != 0) {
        const int32_t back = int32_t(weights * offset);
        int i = 0;
#if ZU_AVX2_LOOPS
        if (avx2) i = addEach(acc, m, back);
#endif
        for (; i < m; i++) acc[i] += back;
    }
    return true;
}
#endif

// Whether float(double(a) * (1.0 / d)) is float(double(a) / d) for every 32-bit a. Both
// doubles lie within 2^-52 of the quotient q = a / d (relative), and the float of either is
// that of q unless a float midpoint lies that close. A midpoint m other than q is at least
// 2^-25 / |d| away (relative): with m an odd multiple of 2^(b - 24) and q in [2^b, 2^(b+1)),
// a 2^(24 - b) - a' d is a non-zero integer. q itself is a midpoint only if 2^(24 - b)
// divides d, where 2^b <= |q| < 2^31 / |d|: never when |d| >= 2^(7 + v), 2^v the largest
// power of two dividing d. A power of two divides exactly either way.
inline bool inverseRoundsAsQuotient(int64_t d) {
    if (d == 0) return false;
    const uint64_t m = d < 0 ? uint64_t(0) - uint64_t(d) : uint64_t(d);
    if ((m & (m - 1)) == 0) return true;
    const int v = __builtin_ctzll(m);
    return m < (uint64_t(1) << 27) && v + 7 < 64 && m >= (uint64_t(1) << (v + 7));
}

// How the sums of a row of the vertical pass become its values: each divided by the row's
// divisor (0: every value 0), then stored as O (rounded for T, the quotient itself for float).
// Sums of 32 bits divide through the reciprocal where that rounds as the quotient does: a
// multiply in place of a division.
template <class Acc> struct Division {
    explicit Division(int64_t divisor)
        : divisor(divisor),
          exact(std::is_same<Acc, int32_t>::value ? inverseRoundsAsQuotient(divisor)
                                                  : divisor > 0 && (divisor & (divisor - 1)) == 0),
          inv(divisor != 0 ? 1.0 / double(divisor) : 0.0), d(double(divisor)) {}
    // o[i] for i < m from acc[i], the channels of `mask` alone unless `all`.
    template <int N, class O> void into(const Acc* acc, int m, bool all, int mask, O* o) const {
        if (divisor == 0) {
            for (int i = 0; i < m; i++)
                if (all || wanted<N>(i, mask)) o[i] = O(0);
        } else if (exact) {
            for (int i = 0; i < m; i++)
                if (all || wanted<N>(i, mask)) o[i] = store<O>(float(double(acc[i]) * inv));
        } else {
            for (int i = 0; i < m; i++)
                if (all || wanted<N>(i, mask)) o[i] = store<O>(float(double(acc[i]) / d));
        }
    }
    int64_t divisor;
    bool exact;
    double inv, d;
};

// out[i] = (bg[i % N] + sum of w[k] rows[k][i]) / divisor, for `count` elements of N-channel
// rows, in fixed point with the accumulator Acc; O is T (stored rounded) or float (the
// quotient itself).
template <class T, int N, class Acc, class O>
ZU_PIXEL_LOOP void sumFixed(const void* const* rows, const int64_t* w, int n, const int64_t* bg,
                            int64_t divisor, O* out, int count, int mask) {
    const Division<Acc> divided(divisor);
    const bool exact = divided.exact;
    const double inv = divided.inv, d = divided.d;
    const bool all = N == 1 || (mask & 15) == 15;
    Acc start[N];
    for (int c = 0; c < N; c++) start[c] = Acc(bg[c]);
    // 16-bit rows into floats first in one pass, where the processor has AVX2.
    int fused = 0;
#if ZU_AVX2_LOOPS
    if constexpr (std::is_same<T, uint16_t>::value && std::is_same<Acc, int32_t>::value &&
                  std::is_same<O, float>::value && N == 4)
        if (all && divisor != 0 && zuHaveAvx2())
            fused = sumRows16(rows, w, n, start, !exact, exact ? inv : d,
                              divisor > 0 && (divisor & (divisor - 1)) == 0, out, count);
#endif
    Acc acc[chunk];
    for (int i0 = fused; i0 < count; i0 += chunk) {
        const int m = std::min(chunk, count - i0);
        // The background's terms, a pixel at a time (chunk is a multiple of N).
        int i = 0;
        for (; i + N <= m; i += N)
            for (int c = 0; c < N; c++) acc[i + c] = start[c];
        for (; i < m; i++) acc[i] = start[i % N];
        if constexpr (std::is_same<Acc, int32_t>::value) {
            bool done = false;
#if defined(__SSE2__)
            done = addRowsPaired<T>(rows, w, n, i0, m, acc);
#endif
            if (!done) addRows32<T>(rows, w, n, i0, m, acc);
        } else {
            for (int k = 0; k < n; k++) {
                const T* r = static_cast<const T*>(rows[k]) + i0;
                const Acc wk = Acc(w[k]);
                for (int i = 0; i < m; i++) acc[i] += wk * Acc(r[i]);
            }
        }
        divided.template into<N>(acc, m, all, mask, out + i0);
    }
}

// sumFixed in 32 bits when no partial sum of the row can pass them, else in 64 bits: a
// window of ordinary weights (whose magnitudes sum to little more than 1) sums 16-bit
// channels in 32 bits, while the large weights of opposite signs that a kernel squeezed
// against the region's edge can give need 64 at either depth.
template <class T, int N, class O>
void sumFixedRow(const void* const* rows, const int64_t* w, int n, const int64_t* bg,
                 int64_t divisor, bool wide, O* out, int count, int mask) {
    if (wide)
        sumFixed<T, N, int64_t>(rows, w, n, bg, divisor, out, count, mask);
    else
        sumFixed<T, N, int32_t>(rows, w, n, bg, divisor, out, count, mask);
}

#if ZU_AVX2_LOOPS
// G pairs of 8-bit or 16-bit rows added into the sums of two windows at once, sixteen
// elements at a time for m elements (a multiple of 16) from element i0: rows[2p] and
// rows[2p + 1] are the rows of pair p, wa[p] and wb[p] their 16-bit weights for either window
// (0 for a row outside it) in every 32-bit lane. Each row is loaded, made signed 16-bit
// (sixteenOf) and set out in pairs once for both windows. The sums stay in the unpacking's
// order (elements 0-3 and 8-11, then 4-7 and 12-15, of each sixteen), put back in order once
// they are whole (inOrder16).
template <class T, int G>
__attribute__((target("avx2"))) inline void addPairs(const T* const* rows, const __m256i* wa,
                                                     const __m256i* wb, int i0, int m,
                                                     int32_t* accA, int32_t* accB) {
    for (int i = 0; i < m; i += 16) {
        __m256i* a = reinterpret_cast<__m256i*>(accA + i);
        __m256i* b = reinterpret_cast<__m256i*>(accB + i);
        __m256i loA = _mm256_loadu_si256(a), hiA = _mm256_loadu_si256(a + 1);
        __m256i loB = _mm256_loadu_si256(b), hiB = _mm256_loadu_si256(b + 1);
        for (int p = 0; p < G; p++) {
            const __m256i x = sixteenOf(rows[2 * p] + i0 + i);
            const __m256i y = sixteenOf(rows[2 * p + 1] + i0 + i);
            const __m256i lo = _mm256_unpacklo_epi16(x, y), hi = _mm256_unpackhi_epi16(x, y);
            loA = _mm256_add_epi32(loA, _mm256_madd_epi16(lo, wa[p]));
            hiA = _mm256_add_epi32(hiA, _mm256_madd_epi16(hi, wa[p]));
            loB = _mm256_add_epi32(loB, _mm256_madd_epi16(lo, wb[p]));
            hiB = _mm256_add_epi32(hiB, _mm256_madd_epi16(hi, wb[p]));
        }
        _mm256_storeu_si256(a, loA);
        _mm256_storeu_si256(a + 1, hiA);
        _mm256_storeu_si256(b, loB);
        _mm256_storeu_si256(b + 1, hiB);
    }
}

// Sums left in the unpacking's order by addPairs put back in element order, for m elements
// (a multiple of 16).
__attribute__((target("avx2"))) inline void inOrder16(int32_t* acc, int m) {
    for (int i = 0; i < m; i += 16) {
        __m256i* v = reinterpret_cast<__m256i*>(acc + i);
        const __m256i lo = _mm256_loadu_si256(v), hi = _mm256_loadu_si256(v + 1);
        _mm256_storeu_si256(v, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(v + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

// The most rows that sumFixedPair takes: both windows of a 65-tap gaussian's neighbouring
// rows, and those of reductions to about a tenth.
const int pairRowsMost = 128;

// sumFixed of two output rows of 8-bit or 16-bit four-channel pixels at once, where both sum
// in 32 bits into every channel and the processor has AVX2: rows[0..n) hold both windows, wa
// and wb (n weights each) the rows' weights for either (0 where its window does not reach),
// bgA and bgB each row's background terms, divA and divB its divisor. The rows are read once
// for both windows, which share most of them: each element the same exact sum, divided the
// same way, as sumFixed makes it. False, having done nothing, when a weight does not fit the
// 16-bit multiply-add or there are more than pairRowsMost rows.
template <class T, class O>
__attribute__((target("avx2"))) bool sumFixedPair(const void* const* rows, int n, const int64_t* wa,
                                                  const int64_t* wb, const int64_t* bgA,
                                                  const int64_t* bgB, int64_t divA, int64_t divB,
                                                  O* outA, O* outB, int count) {
    if (n < 1 || n > pairRowsMost) return false;
    int64_t sumA = 0, sumB = 0;
    for (int k = 0; k < n; k++) {
        if (wa[k] < -32767 || wa[k] > 32767 || wb[k] < -32767 || wb[k] > 32767) return false;
        sumA += wa[k];
        sumB += wb[k];
    }
    const int pairs = (n + 1) / 2;
    __m256i pa[pairRowsMost / 2], pb[pairRowsMost / 2];
    const T* r[pairRowsMost];
    for (int p = 0; p < pairs; p++) {
        const bool second = 2 * p + 1 < n;
        pa[p] = _mm256_set1_epi32(weightPair(wa[2 * p], second ? wa[2 * p + 1] : 0));
        pb[p] = _mm256_set1_epi32(weightPair(wb[2 * p], second ? wb[2 * p + 1] : 0));
        r[2 * p] = static_cast<const T*>(rows[2 * p]);
        // An odd count's last pair reads its row twice, the second time with weight 0.
        r[2 * p + 1] = static_cast<const T*>(rows[second ? 2 * p + 1 : 2 * p]);
    }
    // The offset of 16-bit values, -32768, taken back: 32768 times the weights' sum.
    const int32_t offset = sizeof(T) == 2 ? 32768 : 0;
    const int32_t backA = int32_t(sumA * offset), backB = int32_t(sumB * offset);
    int32_t startA[4], startB[4];
    for (int c = 0; c < 4; c++) {
        startA[c] = int32_t(bgA[c]) + backA;
        startB[c] = int32_t(bgB[c]) + backB;
    }
    typedef void (*Group)(const T* const*, const __m256i*, const __m256i*, int, int, int32_t*,
                          int32_t*);
    // Three pairs of rows at a time: each group's rows are read through the chunk in one
    // stretch per row. The rows of a window lie a power of two apart in the ring, and more
    // of them at once would evict each other from the caches.
    constexpr int group = 3;
    static const Group groups[group] = {&addPairs<T, 1>, &addPairs<T, 2>, &addPairs<T, 3>};
    const Division<int32_t> dividedA(divA), dividedB(divB);
    int32_t accA[chunk], accB[chunk];
    for (int i0 = 0; i0 < count; i0 += chunk) {
        const int m = std::min(chunk, count - i0), whole = m / 16 * 16;
        for (int i = 0; i < whole; i += 4)
            for (int c = 0; c < 4; c++) {
                accA[i + c] = startA[c];
                accB[i + c] = startB[c];
            }
        // The whole sixteens in the steps, the rest one by one.
        for (int p = 0; p < pairs; p += group)
            groups[std::min(group, pairs - p) - 1](r + 2 * p, pa + p, pb + p, i0, whole, accA,
                                                   accB);
        inOrder16(accA, whole);
        inOrder16(accB, whole);
        for (int i = whole; i < m; i++) {
            int64_t a = bgA[i % 4], b = bgB[i % 4];
            for (int k = 0; k < n; k++) {
                const int64_t v = r[k][i0 + i];
                a += wa[k] * v;
                b += wb[k] * v;
            }
            accA[i] = int32_t(a);
            accB[i] = int32_t(b);
        }
        dividedA.template into<4>(accA, m, true, 15, outA + i0);
        dividedB.template into<4>(accB, m, true, 15, outB + i0);
    }
    return true;
}
#endif

typedef float ZuFloat8 __attribute__((vector_size(32)));

// acc[c][i] += w[c][j] rows[k + j][i0 + i] for each of the R rows from k in turn, into each
// of the S sums, for i < m: every element of a sum takes its products in row order, as one sum
// after the other; eight elements at a time, each row read once for all the sums.
template <int S, int R>
inline void addFloatRowStep(const void* const* rows, int k, int i0, int m, const float (&w)[S][R],
                            float* const (&acc)[S]) {
    const float* r[R];
#pragma GCC unroll 4
    for (int j = 0; j < R; j++) r[j] = static_cast<const float*>(rows[k + j]) + i0;
    int i = 0;
    for (; i + 8 <= m; i += 8) {
        ZuFloat8 sum[S];
#pragma GCC unroll 2
        for (int c = 0; c < S; c++) std::memcpy(&sum[c], acc[c] + i, sizeof sum[c]);
#pragma GCC unroll 4
        for (int j = 0; j < R; j++) {
            ZuFloat8 x;
            std::memcpy(&x, r[j] + i, sizeof x);
#pragma GCC unroll 2
            for (int c = 0; c < S; c++) sum[c] += w[c][j] * x;
        }
#pragma GCC unroll 2
        for (int c = 0; c < S; c++) std::memcpy(acc[c] + i, &sum[c], sizeof sum[c]);
    }
    for (; i < m; i++)
        for (int c = 0; c < S; c++)
            for (int j = 0; j < R; j++) acc[c][i] += w[c][j] * r[j][i];
}

// acc[i] += w[k] rows[k][i0 + i] for each of the n rows in turn, for i < m: every element
// takes its products in row order, as one sum after the other; two rows at a time.
inline void addRowsFloat(const void* const* rows, const float* w, int n, int i0, int m,
                         float* acc) {
    float* const sums[1] = {acc};
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const float ws[1][2] = {{w[k], w[k + 1]}};
        addFloatRowStep<1, 2>(rows, k, i0, m, ws, sums);
    }
    if (k < n) {
        const float ws[1][1] = {{w[k]}};
        addFloatRowStep<1, 1>(rows, k, i0, m, ws, sums);
    }
}

// accA[i] += wa[k] rows[k][i0 + i] and accB[i] += wb[k] rows[k][i0 + i] for each of the n
// rows in turn, for i < m: each sum takes its products in row order, as addRowsFloat adds
// them, each row read once for both; four rows at a time.
inline void addRowsFloatPair(const void* const* rows, const float* wa, const float* wb, int n,
                             int i0, int m, float* accA, float* accB) {
    float* const sums[2] = {accA, accB};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const float ws[2][4] = {{wa[k], wa[k + 1], wa[k + 2], wa[k + 3]},
                                {wb[k], wb[k + 1], wb[k + 2], wb[k + 3]}};
        addFloatRowStep<2, 4>(rows, k, i0, m, ws, sums);
    }
    if (k < n) {
        addRowsFloat(rows + k, wa + k, n - k, i0, m, accA);
        addRowsFloat(rows + k, wb + k, n - k, i0, m, accB);
    }
}

// The same in floats: out[i] = bg[i % N] + sum of w[k] rows[k][i].
template <int N>
ZU_PIXEL_LOOP void sumFloat(const void* const* rows, const float* w, int n, const float* bg,
                            float* out, int count, int mask) {
    const bool all = N == 1 || (mask & 15) == 15;
    float acc[chunk];
    for (int i0 = 0; i0 < count; i0 += chunk) {
        const int m = std::min(chunk, count - i0);
        int i = 0;
        for (; i + N <= m; i += N)
            for (int c = 0; c < N; c++) acc[i + c] = bg[c];
        for (; i < m; i++) acc[i] = bg[i % N];
        addRowsFloat(rows, w, n, i0, m, acc);
        float* o = out + i0;
        for (int i = 0; i < m; i++)
            if (all || wanted<N>(i, mask)) o[i] = acc[i];
    }
}

// Two rows of N-channel float sums at once, each as sumFloat<N> makes it with every channel
// wanted: outA[i] = bgA[i % N] + the sum of wa[k] rows[fa + k][i] over its na rows, in their
// order, and outB the same of its own window; the rows of both windows (rows[0 .. n), one of
// fa and fb 0) are read once where the windows share them, which they must do at least once.
template <int N>
ZU_PIXEL_LOOP void sumFloatPair(const void* const* rows, int fa, int na, int fb, int nb,
                                const float* wa, const float* wb, const float* bgA,
                                const float* bgB, float* outA, float* outB, int count) {
    // The rows both windows read: [s0, s1); before them the leading rows of the window that
    // starts first, after them the trailing rows of the one that ends last.
    const int s0 = std::max(fa, fb), s1 = std::min(fa + na, fb + nb);
    float accA[chunk], accB[chunk];
    for (int i0 = 0; i0 < count; i0 += chunk) {
        const int m = std::min(chunk, count - i0);
        for (int i = 0; i < m; i++) {
            accA[i] = bgA[i % N];
            accB[i] = bgB[i % N];
        }
        addRowsFloat(rows + fa, wa, s0 - fa, i0, m, accA);
        addRowsFloat(rows + fb, wb, s0 - fb, i0, m, accB);
        addRowsFloatPair(rows + s0, wa + (s0 - fa), wb + (s0 - fb), s1 - s0, i0, m, accA, accB);
        addRowsFloat(rows + s1, wa + (s1 - fa), fa + na - s1, i0, m, accA);
        addRowsFloat(rows + s1, wb + (s1 - fb), fb + nb - s1, i0, m, accB);
        std::memcpy(outA + i0, accA, sizeof(float) * size_t(m));
        std::memcpy(outB + i0, accB, sizeof(float) * size_t(m));
    }
}

// The four channels of a computed pixel stored as T, as store<T> stores each: integers
// rounded (halves up, the sum with 0.5 in single precision) and clamped, NaN as 0.
template <class T> inline void storeFour(T* o, ZuFloat4 v) {
#if defined(__SSE2__)
    if constexpr (!std::is_same<T, float>::value) {
        const float top = sizeof(T) == 1 ? 254.5f : 65534.5f;
        const __m128 x = __m128(v);
        const __m128 low = _mm_cmpge_ps(x, _mm_set1_ps(0.5f));
        const __m128 high = _mm_cmpge_ps(x, _mm_set1_ps(top));
        // The rounded value where it is in range (its truncation is exact there), else 0.
        const __m128 mid = _mm_andnot_ps(high, _mm_and_ps(low, _mm_add_ps(x, _mm_set1_ps(0.5f))));
        const __m128i full = _mm_set1_epi32(sizeof(T) == 1 ? 255 : 65535);
        const __m128i h = _mm_castps_si128(high);
        const __m128i r =
            _mm_or_si128(_mm_andnot_si128(h, _mm_cvttps_epi32(mid)), _mm_and_si128(h, full));
        if constexpr (sizeof(T) == 1) {
            const __m128i b = _mm_packus_epi16(_mm_packs_epi32(r, r), _mm_setzero_si128());
            const int32_t word = _mm_cvtsi128_si32(b);
            std::memcpy(o, &word, 4);
        } else {
            // 0 .. 65535 shifted into the signed range, packed, and shifted back.
            const __m128i half = _mm_set1_epi32(32768);
            const __m128i p = _mm_packs_epi32(_mm_sub_epi32(r, half), _mm_sub_epi32(r, half));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                             _mm_xor_si128(p, _mm_set1_epi16(int16_t(-32768))));
        }
        return;
    }
#endif
    for (int c = 0; c < 4; c++) o[c] = store<T>(v[c]);
}

// The weighted sum of one output pixel's taps (four channels) added to v, in tap order.
inline ZuFloat4 addTaps(ZuFloat4 v, const float* w, const float* s, int from, int to) {
    for (int k = from; k < to; k++) {
        ZuFloat4 p;
        std::memcpy(&p, s + 4 * k, sizeof p);
        v += w[k] * p;
    }
    return v;
}

// Four neighbouring output pixels of a four-channel row: where each one's weights start, its
// first source pixel, and the number of taps all four have.
struct FourTaps {
    const float* w[4];
    const float* s[4];
    int common;
    FourTaps(const ZuiResampler::Taps* t, const int* offsets, const float* weights,
             const float* src) {
        for (int j = 0; j < 4; j++) {
            w[j] = weights + offsets[j];
            s[j] = src + t[j].first * 4;
        }
        common = std::min(std::min(t[0].count, t[1].count), std::min(t[2].count, t[3].count));
    }
};

// The weights of a horizontal table by pairs of output pixels (2 j, 2 j + 1), for steps that
// sum two pixels to a vector: the pair's taps (taps[j]), each as eight floats, the first
// pixel's weight four times, then the second's, from w + at[j], and where each pixel's taps
// start in the row (start[x]). Made once with the table, so that the rows read each tap's
// weights in one load. Null w: no such table (the steps then read the weights pixel by pixel).
// `whole` tells each pair whose two pixels have all their taps in the pair table and no share
// of the background, so that their sums are done with the table's taps.
//
// A pair's taps are those both pixels have, from each one's first, unless the table is padded:
// then a pair with no background gets as many taps as the longer of its pixels has, and the
// shorter one's own taps are set among taps of weight 0 on pixels that the pair reads anyway.
// Its sum is then its products in order with zeros before and after them, which are the same
// sum where the row is finite (the sign of a zero aside, which stores as the same level): the
// rows of integer channels and of the vertical pass's integer sums are.
//
// [sharedFrom, sharedTo) are the pixels of the longest run of whole pairs that share one place
// in the table and whose second pixels read from the pixel after their first's (a blur's):
// their steps load each tap's weights once for four pairs.
struct PairWeights {
    const float* w = nullptr;
    const int* at = nullptr;
    const int* taps = nullptr;
    const int* start = nullptr;
    const unsigned char* whole = nullptr;
    int sharedFrom = 0, sharedTo = 0;
    bool exact = false; // not padded: the steps may sum any row, float output too
};

// Makes the pair table of the first `width` pixels of a horizontal table (an odd last pixel
// has none; it keeps its own start), padded or not (see PairWeights). A pair whose table is
// that of one of the last few pairs laid out (the pixels of a blur, or of a scale by a ratio
// of small numbers, repeat their weights) shares its place: the rows then read a few
// kilobytes of weights where each pair of a 2K row's 65 taps took 2 KB of its own, 2 MB a
// row, more than the processor's caches keep.
inline void makePairTable(ZuiResampler::PairTable& table, const ZuiResampler::Taps* t,
                          const int* offsets, const float* weights, int width, bool padded) {
    const int pairs = std::max(width, 0) / 2;
    table.exact = !padded;
    std::vector<float>& w = table.w;
    std::vector<int>&at = table.at, &taps = table.taps, &start = table.start;
    at.assign(size_t(pairs), 0);
    taps.assign(size_t(pairs), 0);
    table.whole.assign(size_t(pairs), 0);
    start.assign(size_t(std::max(width, 0)), 0);
    w.clear();
    for (int x = 0; x < width; x++) start[size_t(x)] = t[x].first;
    // The last pairs given a place of their own, in a ring, the newest before `next`.
    constexpr int kept = 16;
    int recent[kept], held = 0, next = 0;
    std::vector<float> own;
    for (int j = 0; j < pairs; j++) {
        const ZuiResampler::Taps &a = t[2 * j], &b = t[2 * j + 1];
        const bool plain = a.background == 0 && b.background == 0;
        int n = std::max(0, std::min(a.count, b.count));
        if (padded && plain && std::max(a.count, b.count) > 0) {
            // The columns the pair reads, [lo, hi); each pixel's taps start where its own do,
            // or earlier where they would run past hi.
            n = std::max(a.count, b.count);
            int lo = INT_MAX, hi = INT_MIN;
            for (const ZuiResampler::Taps* p : {&a, &b})
                if (p->count > 0) {
                    lo = std::min(lo, p->first);
                    hi = std::max(hi, p->first + p->count);
                }
            for (int i = 0; i < 2; i++) {
                const ZuiResampler::Taps& p = t[2 * j + i];
                start[size_t(2 * j + i)] = p.count > 0 ? std::min(p.first, hi - n) : lo;
            }
        }
        taps[size_t(j)] = n;
        table.whole[size_t(j)] = plain && n >= a.count && n >= b.count;
        // The pair's own table: each pixel's weights at their place among the taps.
        own.assign(size_t(n) * 8, 0.0f);
        for (int i = 0; i < 2; i++) {
            const ZuiResampler::Taps& p = t[2 * j + i];
            const int lead = p.first - start[size_t(2 * j + i)];
            const float* pw = weights + offsets[2 * j + i];
            for (int k = 0; k < std::min(p.count, n - lead); k++)
                for (int c = 0; c < 4; c++) own[size_t(k + lead) * 8 + size_t(4 * i + c)] = pw[k];
        }
        int found = -1;
        for (int r = 1; r <= held && found < 0; r++) {
            const int i = recent[(next - r + kept) % kept];
            // Pairs of no taps are alike (and have no table to compare).
            if (taps[size_t(i)] == n && (n == 0 || std::memcmp(w.data() + at[size_t(i)], own.data(),
                                                               own.size() * sizeof(float)) == 0))
                found = i;
        }
        if (found >= 0) {
            at[size_t(j)] = at[size_t(found)];
            continue;
        }
        at[size_t(j)] = int(w.size());
        w.insert(w.end(), own.begin(), own.end());
        recent[next] = j;
        next = (next + 1) % kept;
        held = std::min(held + 1, kept);
    }
    // The longest run of pairs that share their place, all whole, of more than one tap, each
    // one's second pixel reading from the pixel after its first's.
    table.sharedFrom = table.sharedTo = 0;
    auto shares = [&](int j, int first) {
        return table.whole[size_t(j)] && taps[size_t(j)] > 1 &&
               at[size_t(j)] == at[size_t(first)] && taps[size_t(j)] == taps[size_t(first)] &&
               start[size_t(2 * j + 1)] == start[size_t(2 * j)] + 1;
    };
    for (int j = 0; j < pairs;) {
        int e = j;
        while (e < pairs && shares(e, j)) e++;
        if (2 * (e - j) > table.sharedTo - table.sharedFrom) {
            table.sharedFrom = 2 * j;
            table.sharedTo = 2 * e;
        }
        j = std::max(e, j + 1);
    }
}

// The pair table p as seen from its pixel x (even) on.
inline PairWeights pairsShifted(PairWeights p, int x) {
    p.at += x / 2;
    p.taps += x / 2;
    p.start += x;
    p.whole += x / 2;
    p.sharedFrom -= x;
    p.sharedTo -= x;
    return p;
}

// The table as the steps read it from pixel x (even) on; none (null w) when it holds no
// weights.
inline PairWeights pairsFrom(const ZuiResampler::PairTable& table, int x) {
    PairWeights p;
    if (table.w.empty()) return p;
    p.w = table.w.data();
    p.at = table.at.data();
    p.taps = table.taps.data();
    p.start = table.start.data();
    p.whole = table.whole.data();
    p.sharedFrom = table.sharedFrom;
    p.sharedTo = table.sharedTo;
    p.exact = table.exact;
    return pairsShifted(p, x);
}

#if ZU_AVX2_LOOPS
using zuivec::roundEight;

// Two pixels of a float row, one to each half of a vector.
__attribute__((target("avx2"))) inline __m256 loadPair(const float* a, const float* b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
}

// *a in the first half of a vector, *b in the second.
__attribute__((target("avx2"))) inline __m256 broadcastPair(const float* a, const float* b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(a)), _mm_broadcast_ss(b),
                                1);
}

// The taps of one pixel from `from` on, and its share of the background, added to v.
__attribute__((target("avx2"))) inline __m128 finishTaps(__m128 v, const ZuiResampler::Taps& t,
                                                         const float* w, const float* s, int from,
                                                         __m128 background) {
    for (int k = from; k < t.count; k++)
        v = _mm_add_ps(v, _mm_mul_ps(_mm_broadcast_ss(w + k), _mm_loadu_ps(s + 4 * k)));
    if (t.background != 0) v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(t.background), background));
    return v;
}

// The first of a sum's products: the product itself where the sum is stored as 8 or 16 bits,
// 0 plus the product for float, as the steps pixel by pixel sum from 0 (a product of -0 then
// sums to +0, a float keeps the sign).
template <class T> __attribute__((target("avx2"))) inline __m256 firstProduct(__m256 w, __m256 p) {
    if constexpr (std::is_same<T, float>::value)
        return _mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(w, p));
    else
        return _mm256_mul_ps(w, p);
}

// Four computed pixels (two pairs, one to each half of a vector) stored as T, rounded and
// clamped as storeFour stores each; float as they are.
template <class T>
__attribute__((target("avx2"))) inline void storeFourPairs(T* o, __m256 v01, __m256 v23) {
    if constexpr (std::is_same<T, float>::value) {
        _mm256_storeu_ps(o, v01);
        _mm256_storeu_ps(o + 8, v23);
        return;
    }
    const int full = sizeof(T) == 1 ? 255 : 65535;
    zuivec::storeFour(o, roundEight(v01, full), roundEight(v23, full));
}

// The steps of sumRow for `eights` times eight pixels from pixel x of a run of pairs that
// share their weights (PairWeights::sharedFrom): each tap's weights are loaded once for four
// pairs, and every pixel's taps summed as sumFour sums them.
template <class T>
__attribute__((target("avx2"))) void sumShared(const PairWeights& pairs, int x, int eights,
                                               const float* src, T* out) {
    for (int e = 0; e < eights; e++, x += 8) {
        const int j = x / 2, n = pairs.taps[j];
        const float* w = pairs.w + pairs.at[j];
        const int* at = pairs.start + x;
        const float *s0 = src + at[0] * 4, *s2 = src + at[2] * 4, *s4 = src + at[4] * 4,
                    *s6 = src + at[6] * 4;
        const __m256 w0 = _mm256_loadu_ps(w);
        __m256 v0 = firstProduct<T>(w0, _mm256_loadu_ps(s0));
        __m256 v1 = firstProduct<T>(w0, _mm256_loadu_ps(s2));
        __m256 v2 = firstProduct<T>(w0, _mm256_loadu_ps(s4));
        __m256 v3 = firstProduct<T>(w0, _mm256_loadu_ps(s6));
        for (int k = 1; k < n; k++) {
            const __m256 wk = _mm256_loadu_ps(w + 8 * k);
            v0 = _mm256_add_ps(v0, _mm256_mul_ps(wk, _mm256_loadu_ps(s0 + 4 * k)));
            v1 = _mm256_add_ps(v1, _mm256_mul_ps(wk, _mm256_loadu_ps(s2 + 4 * k)));
            v2 = _mm256_add_ps(v2, _mm256_mul_ps(wk, _mm256_loadu_ps(s4 + 4 * k)));
            v3 = _mm256_add_ps(v3, _mm256_mul_ps(wk, _mm256_loadu_ps(s6 + 4 * k)));
        }
        storeFourPairs(out + x * 4, v0, v1);
        storeFourPairs(out + x * 4 + 16, v2, v3);
    }
}

// Whether the pairs of `pixels` pixels whose starts are at[0], at[1], ... each start two
// pixels after the one before (as a blur's do), so that together they read one stretch of the
// row.
inline bool readsOneStretch(const int* at, int pixels) {
    for (int i = 2; i < pixels; i += 2)
        if (at[i] != at[0] + i) return false;
    return true;
}

// sumShared 16 pixels at a time while they read one stretch of the row (each pair starting
// two pixels after the one before, as a blur's pixels do): the run's weights, the same for each
// of its pairs, are loaded once a tap for eight vectors of two pixels, each pixel's taps summed
// as sumShared sums them. Eight sums under way at once keep both adders busy, where the four
// of sumShared wait for one another. The eights it did (a multiple of 2).
template <class T>
__attribute__((target("avx2"))) int sumSharedEight(const PairWeights& pairs, int x, int eights,
                                                   const float* src, T* out) {
    constexpr int vectors = 8, block = 2 * vectors;
    const int j = x / 2, n = pairs.taps[j];
    const float* w = pairs.w + pairs.at[j];
    int e = 0;
    for (; e + block / 8 <= eights; e += block / 8, x += block) {
        const int* at = pairs.start + x;
        if (!readsOneStretch(at, block)) break;
        const float* s = src + at[0] * 4;
        const __m256 w0 = _mm256_loadu_ps(w);
        __m256 v[vectors];
#pragma GCC unroll 8
        for (int q = 0; q < vectors; q++) v[q] = firstProduct<T>(w0, _mm256_loadu_ps(s + 8 * q));
        for (int k = 1; k < n; k++) {
            const __m256 wk = _mm256_loadu_ps(w + 8 * k);
            // The tap's pixels through a pointer the compiler does not follow from tap to tap:
            // a vector's next taps are the next vector's, and keeping those loads across the
            // taps spills the sums.
            const float* sk = s + 4 * k;
            asm("" : "+r"(sk));
#pragma GCC unroll 8
            for (int q = 0; q < vectors; q++)
                v[q] = _mm256_add_ps(v[q], _mm256_mul_ps(wk, _mm256_loadu_ps(sk + 8 * q)));
        }
#pragma GCC unroll 4
        for (int q = 0; q < vectors; q += 2) storeFourPairs(out + (x + 2 * q) * 4, v[q], v[q + 1]);
    }
    return e;
}

ZU_AVX512_BEGIN

// Four computed pixels in a 64-byte vector stored as T, rounded and clamped as storeFourPairs
// stores them.
template <class T> ZU_AVX512 inline void storeFourWide(T* o, __m512 v) {
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 full = _mm512_set1_ps(sizeof(T) == 1 ? 255.0f : 65535.0f);
    const __m512i r =
        _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(v, half, _CMP_GE_OQ),
                               _mm512_cvttps_epi32(_mm512_min_ps(_mm512_add_ps(v, half), full)));
    if constexpr (sizeof(T) == 1)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm512_cvtepi32_epi8(r));
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm512_cvtepi32_epi16(r));
}

// sumShared with 64-byte vectors, 32 pixels at a time while they read one stretch of the row
// (each pair starting two pixels after the one before, as a blur's pixels do): the run's
// weights, the same for each of its pairs, are loaded once a tap for eight vectors of four
// pixels, each pixel's taps summed as sumShared sums them, and the pixels stored as
// storeFourPairs stores them. Eight sums under way at once keep the adders busy, where the
// four of sumShared wait for one another. The eights it did (a multiple of 4).
template <class T>
ZU_AVX512 int sumSharedWide(const PairWeights& pairs, int x, int eights, const float* src, T* out) {
    constexpr int vectors = 8, block = 4 * vectors;
    const int j = x / 2, n = pairs.taps[j];
    const float* w = pairs.w + pairs.at[j];
    int e = 0;
    for (; e + block / 8 <= eights; e += block / 8, x += block) {
        const int* at = pairs.start + x;
        if (!readsOneStretch(at, block)) break;
        const float* s = src + at[0] * 4;
        const __m512 w0 = _mm512_broadcast_f32x8(_mm256_loadu_ps(w));
        __m512 v[vectors];
#pragma GCC unroll 8
        for (int q = 0; q < vectors; q++) v[q] = _mm512_mul_ps(w0, _mm512_loadu_ps(s + 16 * q));
        for (int k = 1; k < n; k++) {
            const __m512 wk = _mm512_broadcast_f32x8(_mm256_loadu_ps(w + 8 * k));
#pragma GCC unroll 8
            for (int q = 0; q < vectors; q++)
                v[q] = _mm512_add_ps(v[q], _mm512_mul_ps(wk, _mm512_loadu_ps(s + 16 * q + 4 * k)));
        }
#pragma GCC unroll 8
        for (int q = 0; q < vectors; q++) storeFourWide(out + (x + 4 * q) * 4, v[q]);
    }
    return e;
}

ZU_AVX512_END

// A tap's two pixels of a pair whose second pixel reads from its first's pixel (Same) or from
// the pixel after it.
template <bool Same> __attribute__((target("avx2"))) inline __m256 pairFrom(const float* p) {
    if constexpr (Same)
        return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p));
    else
        return _mm256_loadu_ps(p);
}

// The n taps of two whole pairs of the same tap count, each pair's pixels reading one stretch
// of the row from s0 and s2 (see pairFrom), summed as sumFour sums them: one product after the
// other in tap order, into v01 and v23.
template <class T, bool SameA, bool SameB>
__attribute__((target("avx2"))) inline void sumStretches(const float* wa, const float* wb,
                                                         const float* s0, const float* s2, int n,
                                                         __m256& v01, __m256& v23) {
    v01 = firstProduct<T>(_mm256_loadu_ps(wa), pairFrom<SameA>(s0));
    v23 = firstProduct<T>(_mm256_loadu_ps(wb), pairFrom<SameB>(s2));
    for (int k = 1; k < n; k++) {
        v01 = _mm256_add_ps(
            v01, _mm256_mul_ps(_mm256_loadu_ps(wa + 8 * k), pairFrom<SameA>(s0 + 4 * k)));
        v23 = _mm256_add_ps(
            v23, _mm256_mul_ps(_mm256_loadu_ps(wb + 8 * k), pairFrom<SameB>(s2 + 4 * k)));
    }
}

// The four-pixel steps of sumRow below for four-channel rows with every channel wanted (float
// ones from a table that is not padded), two pixels to a 32-byte vector, their weights read
// from the table by pairs (see PairWeights): each pixel's taps are summed as there, one
// product after the other in tap order (a multiply, then an add; see firstProduct), the taps
// of its pair's table first, then its own, its background share added the same way, and the
// four pixels stored together. The pixels it did (a multiple of 4).
template <class T>
__attribute__((target("avx2"))) int sumFour(const ZuiResampler::Taps* taps, const int* offsets,
                                            const float* weights, const PairWeights& pairs,
                                            int width, const float* src, T* out,
                                            const float* bg) {
    const __m128 background = _mm_loadu_ps(bg);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const ZuiResampler::Taps* t = taps + x;
        const int j = x / 2, ca = pairs.taps[j], cb = pairs.taps[j + 1];
        const float* wa = pairs.w + pairs.at[j];
        const float* wb = pairs.w + pairs.at[j + 1];
        const int* at = pairs.start + x;
        const float *s0 = src + at[0] * 4, *s1 = src + at[1] * 4, *s2 = src + at[2] * 4,
                    *s3 = src + at[3] * 4;
        const bool whole = pairs.whole[j] && pairs.whole[j + 1];
        __m256 v01 = _mm256_setzero_ps(), v23 = _mm256_setzero_ps();
        if (whole && ca == cb && ca > 0) {
            // Each pair's second pixel reads from the pixel after its first's (the common case
            // of a scale near 1) or from the same one (an enlargement's pixels often start
            // together): a tap's two pixels are one 32-byte load, or one 16-byte load in both
            // halves.
            const bool sameA = s1 == s0, sameB = s3 == s2;
            if ((sameA || s1 == s0 + 4) && (sameB || s3 == s2 + 4)) {
                switch (2 * sameA + sameB) {
                case 0:
                    sumStretches<T, false, false>(wa, wb, s0, s2, ca, v01, v23);
                    break;
                case 1:
                    sumStretches<T, false, true>(wa, wb, s0, s2, ca, v01, v23);
                    break;
                case 2:
                    sumStretches<T, true, false>(wa, wb, s0, s2, ca, v01, v23);
                    break;
                default:
                    sumStretches<T, true, true>(wa, wb, s0, s2, ca, v01, v23);
                    break;
                }
                storeFourPairs(out + x * 4, v01, v23);
                continue;
            }
        }
        const int both = std::min(ca, cb);
        int k = 0;
        if (both > 0) {
            // The first products alone: 0 plus a product is the product, but for the sign of a
            // zero, which stores as the same level.
            v01 = firstProduct<T>(_mm256_loadu_ps(wa), loadPair(s0, s1));
            v23 = firstProduct<T>(_mm256_loadu_ps(wb), loadPair(s2, s3));
            k = 1;
        }
        for (; k < both; k++) {
            v01 = _mm256_add_ps(v01, _mm256_mul_ps(_mm256_loadu_ps(wa + 8 * k),
                                                   loadPair(s0 + 4 * k, s1 + 4 * k)));
            v23 = _mm256_add_ps(v23, _mm256_mul_ps(_mm256_loadu_ps(wb + 8 * k),
                                                   loadPair(s2 + 4 * k, s3 + 4 * k)));
        }
        for (int i = k; i < ca; i++)
            v01 = _mm256_add_ps(v01, _mm256_mul_ps(_mm256_loadu_ps(wa + 8 * i),
                                                   loadPair(s0 + 4 * i, s1 + 4 * i)));
        for (int i = k; i < cb; i++)
            v23 = _mm256_add_ps(v23, _mm256_mul_ps(_mm256_loadu_ps(wb + 8 * i),
                                                   loadPair(s2 + 4 * i, s3 + 4 * i)));
        if (whole) {
            storeFourPairs(out + x * 4, v01, v23);
            continue;
        }
        // A pair that is not whole has the taps both its pixels have in the table, from their
        // own first: the rest follow here.
        const __m128 p0 = finishTaps(_mm256_castps256_ps128(v01), t[0], weights + offsets[x], s0,
                                     ca, background);
        const __m128 p1 = finishTaps(_mm256_extractf128_ps(v01, 1), t[1],
                                     weights + offsets[x + 1], s1, ca, background);
        const __m128 p2 = finishTaps(_mm256_castps256_ps128(v23), t[2], weights + offsets[x + 2],
                                     s2, cb, background);
        const __m128 p3 = finishTaps(_mm256_extractf128_ps(v23, 1), t[3],
                                     weights + offsets[x + 3], s3, cb, background);
        storeFourPairs(out + x * 4, _mm256_insertf128_ps(_mm256_castps128_ps256(p0), p1, 1),
                       _mm256_insertf128_ps(_mm256_castps128_ps256(p2), p3, 1));
    }
    return x;
}
#endif

// One horizontal row of N-channel pixels from a float row: each output pixel the weighted
// sum of its taps and its share of the background (bg in T's units); point-sampled tables
// copy their one source pixel. Every pixel sums its taps in their order, one after the
// other; four-channel pixels go four at a time, whose four sums are independent, so that
// one sum's additions need not wait for one another.
template <class T, int N>
ZU_PIXEL_LOOP void sumRow(const ZuiResampler::Taps* taps, const int* offsets, const float* weights,
                          bool point, int width, const float* src, T* out, const float* bg,
                          int mask, const PairWeights& pairs = PairWeights()) {
    const bool all = N == 1 || (mask & 15) == 15;
    int x = 0;
    if constexpr (N == 4) {
#if ZU_AVX2_LOOPS
        // Float output only from a table that is not padded, whose pairs sum exactly their own
        // taps (a float row may hold infinities and NaN, for which a tap of weight 0 is not
        // nothing).
        constexpr bool isFloat = std::is_same<T, float>::value;
        if (!point && all && pairs.w && (pairs.exact || !isFloat) && zuHaveAvx2()) {
            // The pixels before the run of shared pairs (four at a time to its first),
            // the run eight at a time, then the rest.
            const int a = (std::max(pairs.sharedFrom, 0) + 3) & ~3;
            const int eights = std::max(0, std::min(pairs.sharedTo, width) - a) / 8;
            if (eights > 0) {
                sumFour(taps, offsets, weights, pairs, a, src, out, bg);
                int wide = 0;
                if constexpr (!isFloat)
                    wide = zuHaveAvx512() ? sumSharedWide(pairs, a, eights, src, out)
                                          : sumSharedEight(pairs, a, eights, src, out);
                else
                    wide = sumSharedEight(pairs, a, eights, src, out);
                sumShared(pairs, a + 8 * wide, eights - wide, src, out);
                const int c = a + 8 * eights;
                x = c + sumFour(taps + c, offsets + c, weights, pairsShifted(pairs, c), width - c,
                                src, out + size_t(c) * 4, bg);
            } else {
                x = sumFour(taps, offsets, weights, pairs, width, src, out, bg);
            }
        }
#endif
        if (!point) {
            for (; x + 4 <= width; x += 4) {
                const ZuiResampler::Taps* t = taps + x;
                const FourTaps f(t, offsets + x, weights, src);
                const float *w0 = f.w[0], *w1 = f.w[1], *w2 = f.w[2], *w3 = f.w[3];
                const float *s0 = f.s[0], *s1 = f.s[1], *s2 = f.s[2], *s3 = f.s[3];
                const int common = f.common;
                ZuFloat4 v0 = {0, 0, 0, 0}, v1 = v0, v2 = v0, v3 = v0;
                for (int k = 0; k < common; k++) {
                    ZuFloat4 p0, p1, p2, p3;
                    std::memcpy(&p0, s0 + 4 * k, sizeof p0);
                    std::memcpy(&p1, s1 + 4 * k, sizeof p1);
                    std::memcpy(&p2, s2 + 4 * k, sizeof p2);
                    std::memcpy(&p3, s3 + 4 * k, sizeof p3);
                    v0 += w0[k] * p0;
                    v1 += w1[k] * p1;
                    v2 += w2[k] * p2;
                    v3 += w3[k] * p3;
                }
                ZuFloat4 v[4] = {addTaps(v0, w0, s0, common, t[0].count),
                                 addTaps(v1, w1, s1, common, t[1].count),
                                 addTaps(v2, w2, s2, common, t[2].count),
                                 addTaps(v3, w3, s3, common, t[3].count)};
                for (int j = 0; j < 4; j++) {
                    if (t[j].background != 0)
                        for (int c = 0; c < 4; c++) v[j][c] += t[j].background * bg[c];
                    T* o = out + (x + j) * 4;
                    if (all) {
                        storeFour(o, v[j]);
                    } else {
                        for (int c = 0; c < 4; c++)
                            if ((mask >> c) & 1) o[c] = store<T>(v[j][c]);
                    }
                }
            }
        }
    }
    for (; x < width; x++) {
        const ZuiResampler::Taps& t = taps[x];
        float v[N];
        if (point) {
            for (int c = 0; c < N; c++) v[c] = src[t.first * N + c];
        } else {
            const float* w = weights + offsets[x];
            const float* s = src + t.first * N;
            for (int c = 0; c < N; c++) v[c] = 0;
            for (int k = 0; k < t.count; k++, s += N)
                for (int c = 0; c < N; c++) v[c] += w[k] * s[c];
            if (t.background != 0)
                for (int c = 0; c < N; c++) v[c] += t.background * bg[c];
        }
        T* o = out + x * N;
        for (int c = 0; c < N; c++)
            if (all || ((mask >> c) & 1)) o[c] = store<T>(v[c]);
    }
}

// A row of `count` channel values as floats in their own units.
template <class T> ZU_PIXEL_LOOP void toFloat(const T* in, float* out, int count) {
    for (int i = 0; i < count; i++) out[i] = float(in[i]);
}

} // namespace
