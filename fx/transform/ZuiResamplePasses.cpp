// The two passes of the resampler: the weights of an output pixel, the horizontal table,
// the horizontal pass (xResample), and the vertical pass with its ring of input rows
// (yResample), point-sampled or filtered.
//
// Every pixel loop is one template over the channel type, reached once per row through
// zuiWithChannel. Weights, tables and row requests are made on the evaluating thread; the
// loops run on the fork-join pool, each worker over whole output rows and with its own
// scratch rows, so no worker writes what another reads and the result is the same for any
// number of workers.
#include "ZuiResampler.h"

#include "ZuiFilterKernel.h"
#include "ZuiMath.h"
#include "ZuiPixels.h"
#include "ZuiThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below are also built for AVX2, chosen at run time where the processor has it:
// the baseline instruction set has no 32-bit vector multiply. Each clone sums every element
// in the same order (no fused multiply-add), so both give the same results.
// Sanitizer builds keep the baseline alone: their run-time is not ready when the loader
// runs the resolvers that choose a clone.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) &&                             \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define ZU_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#define ZU_AVX2_LOOPS 1
#include <immintrin.h>
#else
#define ZU_PIXEL_LOOP
#define ZU_AVX2_LOOPS 0
#endif

namespace {

// The scratch rows of one worker thread.
struct Scratch {
    std::vector<float> color, depth;   // input rows as floats, for the horizontal pass
    std::vector<float> vColor, vDepth; // rows of the vertical pass before the horizontal one
    std::vector<const void*> rows;     // the window rows of the vertical pass
};
thread_local Scratch scratch;

float* room(std::vector<float>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

int clampTo(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Runs fn(begin, end) on every share of the items 0 .. n - 1 (share i of k takes
// [i n / k, (i + 1) n / k)), on as many workers as items of `work` units each are worth
// (ZuiThread::m_workersFor), a few shares per worker; work for one worker runs on the calling
// thread.
template <class F> void forkItems(int n, double work, F&& fn) {
    if (n <= 0) return;
    const unsigned workers = std::min(ZuiThread::m_workersFor(work * n), unsigned(n));
    if (workers <= 1) {
        fn(0, n);
        return;
    }
    typedef std::remove_reference_t<F> Fn;
    struct Job {
        int n;
        Fn* fn;
    } job{n, &fn};
    ZuiThread::m_forkShares(
        [](ZuiThread* self, void* arg) {
            const Job* j = static_cast<const Job*>(arg);
            const int64_t k = self->count, i = self->index;
            const int b = int(i * j->n / k), e = int((i + 1) * j->n / k);
            if (b < e) (*j->fn)(b, e);
        },
        &job, ZuiThread::m_sharesFor(workers, unsigned(n)), workers);
}

// Memory of at least n bytes; what it did not hold before is zeroed, so that channels an
// input was not asked for read as numbers.
void* ensure(ZuiBuffer& b, size_t n) {
    const size_t had = b.isOwned() ? b.getCapacity() : 0;
    b.allocate(n);
    if (n > had) std::memset(static_cast<char*>(b.getData()) + had, 0, n - had);
    return b.getData();
}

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

const int chunk = 256; // elements summed at once (a multiple of 8)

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
// Whether the processor has AVX2, asked once.
bool haveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// The four-row step of addRows16 below over 16 elements at a time, in 32-byte vectors: the
// elements it did (a multiple of 16). The 32-byte unpacking works within each 16-byte half,
// so the sums come out as elements 0-3 and 8-11, then 4-7 and 12-15, and are put back in
// order before they are added.
__attribute__((target("avx2"))) int addFour16(const uint16_t* r0, const uint16_t* r1,
                                              const uint16_t* r2, const uint16_t* r3,
                                              __m128i ab4, __m128i cd4, int m, int32_t* acc) {
    const __m256i flip = _mm256_set1_epi16(int16_t(-32768));
    const __m256i ab = _mm256_broadcastsi128_si256(ab4), cd = _mm256_broadcastsi128_si256(cd4);
    int i = 0;
    for (; i + 16 <= m; i += 16) {
        const __m256i x0 =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i)), flip);
        const __m256i x1 =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i)), flip);
        const __m256i x2 =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + i)), flip);
        const __m256i x3 =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + i)), flip);
        const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), ab),
                                            _mm256_madd_epi16(_mm256_unpacklo_epi16(x2, x3), cd));
        const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), ab),
                                            _mm256_madd_epi16(_mm256_unpackhi_epi16(x2, x3), cd));
        __m256i* out = reinterpret_cast<__m256i*>(acc + i);
        _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out),
                                                  _mm256_permute2x128_si256(lo, hi, 0x20)));
        _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                                      _mm256_permute2x128_si256(lo, hi, 0x31)));
    }
    return i;
}
#endif

#if defined(__SSE2__)
// addRows32 for 16-bit rows through the 16-bit multiply-add of two rows at once: the values,
// offset by -32768, and the weights fit its signed 16 bits; the offset's share, 32768 times
// the weights' sum, is added back at the end. The result is the same exact sum. False, having
// done nothing, when a weight does not fit.
inline bool addRows16(const void* const* rows, const int64_t* w, int n, int i0, int m,
                      int32_t* acc) {
    int64_t weights = 0;
    for (int k = 0; k < n; k++) {
        if (w[k] < -32767 || w[k] > 32767) return false;
        weights += w[k];
    }
    const __m128i flip = _mm_set1_epi16(int16_t(-32768));
    auto pair = [](int64_t a, int64_t b) {
        return _mm_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(a))) |
                                      (uint32_t(uint16_t(int16_t(b))) << 16)));
    };
    const __m128i zero = _mm_setzero_si128();
    auto load = [flip](const uint16_t* p) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
    };
    int k = 0;
    // Four rows at a time while there are four: each sum of the memory read and written once.
    for (; k + 4 <= n; k += 4) {
        const uint16_t* r0 = static_cast<const uint16_t*>(rows[k]) + i0;
        const uint16_t* r1 = static_cast<const uint16_t*>(rows[k + 1]) + i0;
        const uint16_t* r2 = static_cast<const uint16_t*>(rows[k + 2]) + i0;
        const uint16_t* r3 = static_cast<const uint16_t*>(rows[k + 3]) + i0;
        const int32_t a = int32_t(w[k]), b = int32_t(w[k + 1]);
        const int32_t c = int32_t(w[k + 2]), d = int32_t(w[k + 3]);
        const __m128i ab = pair(a, b), cd = pair(c, d);
        int i = 0;
#if ZU_AVX2_LOOPS
        if (haveAvx2()) i = addFour16(r0, r1, r2, r3, ab, cd, m, acc);
#endif
        for (; i + 8 <= m; i += 8) {
            const __m128i x0 = load(r0 + i), x1 = load(r1 + i);
            const __m128i x2 = load(r2 + i), x3 = load(r3 + i);
            const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), ab),
                                             _mm_madd_epi16(_mm_unpacklo_epi16(x2, x3), cd));
            const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), ab),
                                             _mm_madd_epi16(_mm_unpackhi_epi16(x2, x3), cd));
            __m128i* out = reinterpret_cast<__m128i*>(acc + i);
            _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), lo));
            _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), hi));
        }
        for (; i < m; i++)
            acc[i] += a * (int32_t(r0[i]) - 32768) + b * (int32_t(r1[i]) - 32768) +
                      c * (int32_t(r2[i]) - 32768) + d * (int32_t(r3[i]) - 32768);
    }
    for (; k < n; k += 2) {
        const uint16_t* r0 = static_cast<const uint16_t*>(rows[k]) + i0;
        const uint16_t* r1 = k + 1 < n ? static_cast<const uint16_t*>(rows[k + 1]) + i0 : nullptr;
        const int32_t a = int32_t(w[k]), b = r1 ? int32_t(w[k + 1]) : 0;
        const __m128i ab = pair(a, b);
        int i = 0;
        for (; i + 8 <= m; i += 8) {
            const __m128i x = load(r0 + i);
            const __m128i y = r1 ? load(r1 + i) : zero;
            __m128i* out = reinterpret_cast<__m128i*>(acc + i);
            _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out),
                                                _mm_madd_epi16(_mm_unpacklo_epi16(x, y), ab)));
            _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1),
                                                    _mm_madd_epi16(_mm_unpackhi_epi16(x, y), ab)));
        }
        for (; i < m; i++)
            acc[i] += a * (int32_t(r0[i]) - 32768) + (r1 ? b * (int32_t(r1[i]) - 32768) : 0);
    }
    const int32_t back = int32_t(weights * 32768);
    for (int i = 0; i < m; i++) acc[i] += back;
    return true;
}
#endif

// out[i] = (bg[i % N] + sum of w[k] rows[k][i]) / divisor, for `count` elements of N-channel
// rows, in fixed point with the accumulator Acc; O is T (stored rounded) or float (the
// quotient itself).
template <class T, int N, class Acc, class O>
ZU_PIXEL_LOOP void sumFixed(const void* const* rows, const int64_t* w, int n, const int64_t* bg,
                            int64_t divisor, O* out, int count, int mask) {
    // A divisor that is a power of two divides exactly through its reciprocal.
    const bool exact = divisor > 0 && (divisor & (divisor - 1)) == 0;
    const double inv = divisor != 0 ? 1.0 / double(divisor) : 0.0;
    const double d = double(divisor);
    const bool all = N == 1 || (mask & 15) == 15;
    Acc acc[chunk];
    for (int i0 = 0; i0 < count; i0 += chunk) {
        const int m = std::min(chunk, count - i0);
        for (int i = 0; i < m; i++) acc[i] = Acc(bg[i % N]);
        if constexpr (std::is_same<Acc, int32_t>::value) {
            bool done = false;
#if defined(__SSE2__)
            if constexpr (std::is_same<T, uint16_t>::value)
                done = addRows16(rows, w, n, i0, m, acc);
#endif
            if (!done) addRows32<T>(rows, w, n, i0, m, acc);
        } else {
            for (int k = 0; k < n; k++) {
                const T* r = static_cast<const T*>(rows[k]) + i0;
                const Acc wk = Acc(w[k]);
                for (int i = 0; i < m; i++) acc[i] += wk * Acc(r[i]);
            }
        }
        O* o = out + i0;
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

typedef float ZuFloat8 __attribute__((vector_size(32)));

// acc[i] += w[k] rows[k][i0 + i] for each of the n rows in turn, for i < m: every element
// takes its products in row order, as one sum after the other; two rows at a time, eight
// elements at a time.
inline void addRowsFloat(const void* const* rows, const float* w, int n, int i0, int m,
                         float* acc) {
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const float* r0 = static_cast<const float*>(rows[k]) + i0;
        const float* r1 = static_cast<const float*>(rows[k + 1]) + i0;
        const float a = w[k], b = w[k + 1];
        int i = 0;
        for (; i + 8 <= m; i += 8) {
            ZuFloat8 s, x, y;
            std::memcpy(&s, acc + i, sizeof s);
            std::memcpy(&x, r0 + i, sizeof x);
            std::memcpy(&y, r1 + i, sizeof y);
            s += a * x;
            s += b * y;
            std::memcpy(acc + i, &s, sizeof s);
        }
        for (; i < m; i++) {
            acc[i] += a * r0[i];
            acc[i] += b * r1[i];
        }
    }
    if (k < n) {
        const float* r = static_cast<const float*>(rows[k]) + i0;
        const float a = w[k];
        int i = 0;
        for (; i + 8 <= m; i += 8) {
            ZuFloat8 s, x;
            std::memcpy(&s, acc + i, sizeof s);
            std::memcpy(&x, r + i, sizeof x);
            s += a * x;
            std::memcpy(acc + i, &s, sizeof s);
        }
        for (; i < m; i++) acc[i] += a * r[i];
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
        for (int i = 0; i < m; i++) acc[i] = bg[i % N];
        addRowsFloat(rows, w, n, i0, m, acc);
        float* o = out + i0;
        for (int i = 0; i < m; i++)
            if (all || wanted<N>(i, mask)) o[i] = acc[i];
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
        const __m128i r = _mm_or_si128(_mm_andnot_si128(h, _mm_cvttps_epi32(mid)),
                                       _mm_and_si128(h, full));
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

// One horizontal row of N-channel pixels from a float row: each output pixel the weighted
// sum of its taps and its share of the background (bg in T's units); point-sampled tables
// copy their one source pixel. Every pixel sums its taps in their order, one after the
// other; four-channel pixels go four at a time, whose four sums are independent, so that
// one sum's additions need not wait for one another.
template <class T, int N>
ZU_PIXEL_LOOP void sumRow(const ZuiResampler::Taps* taps, const int* offsets, const float* weights,
                          bool point, int width, const float* src, T* out, const float* bg,
                          int mask) {
    const bool all = N == 1 || (mask & 15) == 15;
    int x = 0;
    if constexpr (N == 4) {
        if (!point) {
            for (; x + 4 <= width; x += 4) {
                const ZuiResampler::Taps* t = taps + x;
                const float* w0 = weights + offsets[x];
                const float* w1 = weights + offsets[x + 1];
                const float* w2 = weights + offsets[x + 2];
                const float* w3 = weights + offsets[x + 3];
                const float* s0 = src + t[0].first * 4;
                const float* s1 = src + t[1].first * 4;
                const float* s2 = src + t[2].first * 4;
                const float* s3 = src + t[3].first * 4;
                const int common =
                    std::min(std::min(t[0].count, t[1].count), std::min(t[2].count, t[3].count));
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

// ---------------------------------------------------------------------------------------
// Weights

// The pixel the centre falls in. Counted from the region's start, as the horizontal pass
// counts, truncating would do the same for every position that is not clamped; rows are
// counted from 0, where truncating toward zero would take the row above for a centre
// between two rows below 0, so the floor is taken on both axes.
int ZuiResampler::Axis::source(int i, int origin, int start, int end) const {
    return clampTo(zuiFloorToInt(centre(i) - origin), start, end - 1);
}

void ZuiResampler::Axis::window(int i, int origin, int start, int end, int& first,
                                int& last) const {
    const double c = centre(i) - origin;
    first = clampTo(zuiFloorToInt(c - support), start, end - 1);
    last = clampTo(zuiFloorToInt(c + support), start, end - 1);
}

ZuiResampler::Taps ZuiResampler::weigh(const Axis& a, double c, int start, int end, float* w) {
    ZuiFilterKernel* kernel = a.kernel;
    const double k = a.kscale;
    const double lo = c - a.support, hi = c + a.support;
    const int first = clampTo(zuiFloorToInt(lo), start, end - 1);
    const int last = clampTo(zuiFloorToInt(hi), start, end - 1);
    // f: the part of the output pixel that the region covers, or with blackOut the part of
    // the kernel inside the region.
    double f = 1;
    if (!a.blackOut) {
        const double half = 0.5 / a.scale;
        if (c < start + half) f = std::max(0.0, 1 - (start + half - c) * a.scale);
        if (c > end - half) f *= std::max(0.0, 1 - (c - (end - half)) * a.scale);
    } else {
        const double r = kernel->getRadius();
        const double whole = kernel->evalIntegral(-r, r);
        if (whole != 0) {
            if (lo < start) f = 1 - kernel->evalIntegral((lo - c) / k, (first - c) / k) / whole;
            if (hi > end) f -= kernel->evalIntegral((end - c) / k, (hi - c) / k) / whole;
        }
    }
    Taps t;
    t.first = first;
    t.background = float(1 - f);
    double sum = 0;
    for (int j = first; j <= last; j++) {
        const float v = float(kernel->evalIntegral((j - c) / k, (j + 1 - c) / k));
        w[t.count++] = v;
        sum += v;
    }
    if (sum != 0)
        for (int i = 0; i < t.count; i++) w[i] = float(w[i] * f / sum);
    return t;
}

// The most taps a window of the axis can have within n pixels.
static int maxTaps(const ZuiResampler::Axis& a, int n) {
    return std::max(1, std::min(int(std::ceil(2.0 * a.support)) + 2, n));
}

void ZuiResampler::buildXTable() {
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int x1 = m_outRegion.x1, origin = m_inRegion.x1;
    m_xTaps.assign(size_t(wOut), Taps());
    m_xOffsets.assign(size_t(wOut), 0);
    if (m_x.support == 0) {
        for (int i = 0; i < wOut; i++) {
            m_xTaps[i].first = m_x.source(x1 + i, origin, 0, wIn);
            m_xTaps[i].count = 1;
        }
    } else {
        const int cap = maxTaps(m_x, wIn);
        m_xWeights.assign(size_t(wOut) * size_t(cap), 0.0f);
        for (int i = 0; i < wOut; i++) {
            m_xOffsets[i] = i * cap;
            m_xTaps[i] = weigh(m_x, m_x.centre(x1 + i) - origin, 0, wIn, &m_xWeights[i * cap]);
        }
    }
    m_xTableBuilt = true;
}

void ZuiResampler::sizeVRows(int n) {
    const int cap = maxTaps(m_y, m_inRegion.height());
    m_vRows.resize(size_t(n));
    m_vWeights.resize(size_t(n) * size_t(cap));
    m_vIntWeights.resize(size_t(n) * size_t(cap));
    for (int i = 0; i < n; i++) m_vRows[i].offset = i * cap;
}

void ZuiResampler::weighVRow(int i, int y, int bytes) {
    const double one = bytes == 1 ? Fixed<uint8_t>::one : Fixed<uint16_t>::one;
    const float bg[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
    VRow& r = m_vRows[size_t(i)];
    float* w = &m_vWeights[size_t(r.offset)];
    r.taps = weigh(m_y, m_y.centre(y), m_inRegion.y1, m_inRegion.y2, w);
    if (bytes == 4) return;
    // Integer weights that the divisor divides out exactly.
    int64_t* iw = &m_vIntWeights[size_t(r.offset)];
    const float bgw = r.taps.background;
    r.divisor = zuiFloorToInt<int64_t>(double(bgw) * one + 0.5);
    double magnitude = 0; // the largest a partial sum can be
    for (int k = 0; k < r.taps.count; k++) {
        iw[k] = zuiFloorToInt<int64_t>(double(w[k]) * one + 0.5);
        r.divisor += iw[k];
        magnitude += std::fabs(double(iw[k]));
    }
    magnitude *= bytes == 1 ? 255.0 : 65535.0;
    double bgMost = 0;
    for (int c = 0; c < 4; c++) {
        const double units = bytes == 1 ? double(ZuiF2Bn(bg[c])) : double(ZuiF2Sn(bg[c]));
        r.bgTerm[c] = zuiFloorToInt<int64_t>(units * bgw * one + 0.5);
        bgMost = std::max(bgMost, std::fabs(double(r.bgTerm[c])));
    }
    r.wide = magnitude + bgMost >= 2147483647.0;
}

// ---------------------------------------------------------------------------------------
// The horizontal pass

void ZuiResampler::xRow(void* outColor, const void* inColor, float* outDepth, const float* inDepth,
                        int inBytes, int outBytes, int mask) {
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const bool point = m_x.support == 0;
    const Taps* taps = m_xTaps.data();
    const int* offsets = m_xOffsets.data();
    const float* weights = m_xWeights.data();
    if (outColor && inColor && (mask & 15)) {
        // The input as floats in its own units; an integer row is converted before its
        // memory is overwritten, so the output may share it.
        const float* src = static_cast<const float*>(inColor);
        if (inBytes != 4 || inColor == outColor) {
            float* conv = room(scratch.color, size_t(wIn) * 4);
            if (inBytes == 4)
                std::memcpy(conv, inColor, sizeof(float) * size_t(wIn) * 4);
            else
                (void)zuiWithChannel(inBytes, [&](auto tag) {
                    toFloat(static_cast<const decltype(tag)*>(inColor), conv, wIn * 4);
                });
            src = conv;
        }
        (void)zuiWithChannel(outBytes, [&](auto tag) {
            typedef decltype(tag) T;
            const float bg[4] = {
                float(ZuiChannel<T>::fromUnit(m_bg.a)), float(ZuiChannel<T>::fromUnit(m_bg.b)),
                float(ZuiChannel<T>::fromUnit(m_bg.g)), float(ZuiChannel<T>::fromUnit(m_bg.r))};
            sumRow<T, 4>(taps, offsets, weights, point, wOut, src, static_cast<T*>(outColor), bg,
                         mask);
        });
    }
    if (outDepth && inDepth && (mask & 16)) {
        const float* src = inDepth;
        if (inDepth == outDepth) {
            float* copy = room(scratch.depth, size_t(wIn));
            std::memcpy(copy, inDepth, sizeof(float) * size_t(wIn));
            src = copy;
        }
        const float bg[1] = {m_bg.z};
        sumRow<float, 1>(taps, offsets, weights, point, wOut, src, outDepth, bg, 16);
    }
}

void ZuiResampler::xResample(void* outColor, int outColorSkip, const void* inColor, int inColorSkip,
                             float* outDepth, int outDepthSkip, const float* inDepth,
                             int inDepthSkip, int rows, int inBytes, int outBytes, int mask) {
    if (!m_xTableBuilt) buildXTable();
    const ptrdiff_t wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const ptrdiff_t inStep = (wIn * 4 + inColorSkip) * zuiChannelSize(inBytes);
    const ptrdiff_t outStep = (wOut * 4 + outColorSkip) * zuiChannelSize(outBytes);
    const bool color = outColor && inColor && (mask & 15);
    const bool depth = outDepth && inDepth && (mask & 16);
    // A row's work: its input read, converted to floats and weighed, its output written.
    const double taps = m_x.support == 0 ? 1.0 : 2.0 * m_x.support + 1;
    const double rowWork = (color ? double(wIn) * 4 * (zuiChannelSize(inBytes) + 4) +
                                        double(wOut) * 4 * (16 * taps + zuiChannelSize(outBytes))
                                  : 0.0) +
                           (depth ? double(wIn) * 4 + double(wOut) * (16 * taps + 4) : 0.0);
    forkItems(rows, rowWork, [&](int b, int e) {
        for (int y = b; y < e; y++)
            xRow(color ? static_cast<char*>(outColor) + outStep * y : nullptr,
                 color ? static_cast<const char*>(inColor) + inStep * y : nullptr,
                 depth ? outDepth + (wOut + outDepthSkip) * y : nullptr,
                 depth ? inDepth + (wIn + inDepthSkip) * y : nullptr, inBytes, outBytes, mask);
    });
}

// ---------------------------------------------------------------------------------------
// The vertical pass

int ZuiResampler::yResample(void* outColor, int outColorSkip, float* outDepth, int outDepthSkip,
                            int firstRow, int rows, int bytes, int mask, int horizontal) {
    ZuiIBuf b;
    b.colorPtr = (mask & 15) ? outColor : nullptr;
    b.depthPtr = (mask & 16) ? outDepth : nullptr;
    b.colorSkip = outColorSkip;
    b.depthSkip = outDepthSkip;
    b.firstRow = firstRow;
    b.rowCount = rows;
    const ZuiStrip out = ZuiStrip::ofRequest(b, m_outRegion.x1, m_outRegion.width(), bytes);
    if (out.isEmpty()) return 0;
    if (horizontal && !m_xTableBuilt) buildXTable();
    return m_y.support == 0 ? yPoint(out, mask, horizontal) : yFilter(out, mask, horizontal);
}

void ZuiResampler::releaseRing() {
    m_ringColor.deallocate();
    m_ringDepth.deallocate();
    m_ringCount = 0;
    m_ringCap = 0;
    m_ringColorRow = 0;
    m_ringMask = 0;
}

int ZuiResampler::yPoint(const ZuiStrip& out, int mask, int horizontal) {
    const int y1 = m_inRegion.y1, y2 = m_inRegion.y2;
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int bytes = out.bytes, size = zuiChannelSize(bytes);
    const bool color = out.buf.colorPtr != nullptr, depth = out.buf.depthPtr != nullptr;
    const size_t colorBytes = size_t(wOut) * 4 * size_t(size), depthBytes = sizeof(float) * wOut;
    // With a horizontal pass the source rows come into the node's rows, then are resampled.
    if (!horizontal) {
        m_xColor.deallocate();
        m_xDepth.deallocate();
    }
    const double xTaps = m_x.support == 0 ? 1.0 : 2.0 * m_x.support + 1;
    const double xRowWork = double(wOut) * ((color ? 16.0 : 0.0) + (depth ? 4.0 : 0.0)) * xTaps;
    // The row the previous output row copied, and where that output row is.
    bool hasPrev = false;
    int prev = 0;
    const void* prevColor = nullptr;
    const float* prevDepth = nullptr;
    if (m_cachedRow >= 0 && (m_ringMask & mask) == mask) {
        hasPrev = true;
        prev = y1 + m_cachedRow;
        prevColor = m_ringColor.getData();
        prevDepth = static_cast<const float*>(m_ringDepth.getData());
    }
    const int yEnd = out.rect.y2;
    for (int y = out.rect.y1; y < yEnd;) {
        const int src = m_y.source(y, 0, y1, y2);
        if (hasPrev && src == prev) {
            if (color) std::memcpy(out.colorRow(y), prevColor, colorBytes);
            if (depth) std::memcpy(out.depthRow(y), prevDepth, depthBytes);
        } else if (!horizontal) {
            // A run of output rows that take consecutive source rows comes in one request.
            int n = 1;
            while (y + n < yEnd && m_y.source(y + n, 0, y1, y2) == src + n) n++;
            ZuiIBuf request = out.rows(y, y + n).buf;
            request.firstRow = src;
            if (!pull(request)) return -1;
            prev = src + n - 1;
            y += n - 1;
        } else {
            // A run of output rows whose sources follow one another (each the row before's or
            // the next): the source rows come in one request, and one fork resamples each
            // source row into its first output row and copies that into the rows after it
            // that take the same source.
            std::vector<int>& first = m_pointRuns; // output row of each source row, then the end
            first.assign(1, y);
            int n = 1, last = src;
            for (; y + n < yEnd; n++) {
                const int s = m_y.source(y + n, 0, y1, y2);
                if (s != last && s != last + 1) break;
                if (s != last) first.push_back(y + n);
                last = s;
            }
            first.push_back(y + n);
            const int rows = last - src + 1;
            ZuiIBuf request;
            request.colorPtr =
                color ? ensure(m_xColor, size_t(wIn) * 4 * size_t(size) * size_t(rows)) : nullptr;
            request.depthPtr = depth ? static_cast<float*>(ensure(
                                           m_xDepth, sizeof(float) * size_t(wIn) * size_t(rows)))
                                     : nullptr;
            request.firstRow = src;
            request.rowCount = rows;
            if (!pull(request)) return -1;
            const size_t inColor = size_t(wIn) * 4 * size_t(size);
            forkItems(rows, xRowWork * n / rows, [&](int b, int e) {
                for (int k = b; k < e; k++) {
                    const int o = first[size_t(k)], end = first[size_t(k) + 1];
                    xRow(out.colorRow(o),
                         color ? static_cast<const char*>(request.colorPtr) + inColor * k : nullptr,
                         out.depthRow(o), depth ? request.depthPtr + size_t(wIn) * k : nullptr,
                         bytes, bytes, mask);
                    for (int c = o + 1; c < end; c++) {
                        if (color) std::memcpy(out.colorRow(c), out.colorRow(o), colorBytes);
                        if (depth) std::memcpy(out.depthRow(c), out.depthRow(o), depthBytes);
                    }
                }
            });
            prev = last;
            y += n - 1;
        }
        hasPrev = true;
        prevColor = out.colorRow(y);
        prevDepth = out.depthRow(y);
        y++;
    }
    // The next strip starts on the row this one ended with: keep the finished row.
    const bool kept = m_cachedRow == prev - y1 && (m_ringMask & mask) == mask;
    if (hasPrev && yEnd < m_outRegion.y2 && m_y.source(yEnd, 0, y1, y2) == prev && !kept) {
        if (color) std::memcpy(ensure(m_ringColor, colorBytes), prevColor, colorBytes);
        if (depth) std::memcpy(ensure(m_ringDepth, depthBytes), prevDepth, depthBytes);
        m_cachedRow = prev - y1;
        m_ringMask = mask;
    }
    return 0;
}

// The ring: input row y in slot (y - the region's first row) mod m_ringCap. A window that
// moves on drops the rows above it and fetches the rows below it into the slots they free,
// so no row is ever moved; only a ring that must grow copies its rows once.
int ZuiResampler::ringSlot(int y) const {
    return (y - m_inRegion.y1) % m_ringCap;
}

const void* ZuiResampler::ringColorRow(int y) const {
    return static_cast<const char*>(m_ringColor.getData()) + m_ringColorRow * size_t(ringSlot(y));
}

const float* ZuiResampler::ringDepthRow(int y) const {
    return static_cast<const float*>(m_ringDepth.getData()) +
           size_t(m_inRegion.width()) * ringSlot(y);
}

void ZuiResampler::makeRing(int capacity, int bytes, bool color, bool depth, bool zero) {
    const size_t colorRow = size_t(m_inRegion.width()) * 4 * size_t(zuiChannelSize(bytes));
    const size_t depthRow = sizeof(float) * size_t(m_inRegion.width());
    if (colorRow != m_ringColorRow) m_ringCount = 0;
    // Rows held move from their slots in the old memory straight into their slots in new
    // memory; with no rows held, the old memory goes first, so that nothing is copied.
    const bool keep = m_ringCount > 0 && capacity != m_ringCap;
    const int oldCap = m_ringCap;
    ZuiBuffer oldColor, oldDepth;
    if (keep) {
        m_ringColor.swap(oldColor);
        m_ringDepth.swap(oldDepth);
    } else if (m_ringCount == 0) {
        m_ringColor.deallocate();
        m_ringDepth.deallocate();
    }
    // Rows fetched with all their channels are written whole before they are read: their
    // memory is first touched there, on the workers that fill it, rather than zeroed here.
    if (color || oldColor.getData()) {
        if (zero)
            ensure(m_ringColor, colorRow * size_t(capacity));
        else
            m_ringColor.allocate(colorRow * size_t(capacity));
    }
    if (depth || oldDepth.getData()) m_ringDepth.allocate(depthRow * size_t(capacity));
    m_ringCap = capacity;
    m_ringColorRow = colorRow;
    for (int y = m_ringFirst; keep && y < m_ringFirst + m_ringCount; y++) {
        const size_t old = size_t((y - m_inRegion.y1) % oldCap);
        if (oldColor.getData())
            std::memcpy(const_cast<void*>(ringColorRow(y)),
                        static_cast<const char*>(oldColor.getData()) + colorRow * old, colorRow);
        if (oldDepth.getData())
            std::memcpy(const_cast<float*>(ringDepthRow(y)),
                        static_cast<const char*>(oldDepth.getData()) + depthRow * old, depthRow);
    }
}

bool ZuiResampler::fetchRing(int a, int b, bool color, bool depth) {
    while (a < b) {
        const int slot = ringSlot(a), n = std::min(b - a, m_ringCap - slot);
        ZuiIBuf request;
        request.colorPtr = color ? const_cast<void*>(ringColorRow(a)) : nullptr;
        request.depthPtr = depth ? const_cast<float*>(ringDepthRow(a)) : nullptr;
        request.firstRow = a;
        request.rowCount = n;
        if (!pull(request)) return false;
        a += n;
    }
    return true;
}

int ZuiResampler::yFilter(const ZuiStrip& out, int mask, int horizontal) {
    const int y1 = m_inRegion.y1, y2 = m_inRegion.y2, hIn = y2 - y1;
    const int wIn = m_inRegion.width(), wOut = m_outRegion.width();
    const int bytes = out.bytes, size = zuiChannelSize(bytes);
    const bool color = out.buf.colorPtr != nullptr, depth = out.buf.depthPtr != nullptr;
    if (!m_ringReady) {
        m_windowRows = std::min(int(std::ceil(2.0 * m_y.support)) + 1, hIn);
        m_stripRows = std::min(std::max(m_rIn->getBestTileHeight(), m_windowRows), hIn);
        m_ringCount = 0;
        m_ringReady = true;
    }
    // Rows held for other channels than these are fetched again.
    if ((m_ringMask & mask) != mask) m_ringCount = 0;
    m_ringMask = m_ringCount ? m_ringMask : mask;
    // Room for the windows of every row of the strip and a fetch of strip rows ahead, so that
    // one fetch and one fork serve the whole strip; for a strong reduction, no more than four
    // strips of rows beyond a window (the strip is then served in several batches). The rows
    // the windows span are bounded by the strip's height alone (the centres of its first and
    // last rows lie (height - 1) / scale apart), so that the strips of a frame find the ring
    // its first strip made and none grows it.
    const int yEnd = out.rect.y2;
    int first, last;
    const double reach = double(yEnd - out.rect.y1 - 1) / m_y.scale + 2.0 * m_y.support;
    const int spanned = int(std::min(double(hIn), std::floor(reach) + 2));
    const int span = std::min(spanned, m_windowRows + 1 + 4 * m_stripRows);
    const int capacity = std::min(hIn, std::max(span, m_windowRows + 1) + m_stripRows);
    if (capacity > m_ringCap || (color && !m_ringColor.getData()) ||
        (depth && !m_ringDepth.getData()) || size_t(wIn) * 4 * size_t(size) != m_ringColorRow)
        makeRing(std::max(capacity, m_ringCap), bytes, color, depth, (mask & 15) != 15);

    // The work of one output row, for the choice of the worker count: its window read at the
    // input's depth, and the horizontal pass over floats.
    const double inRow = double(wIn) * ((color ? 4.0 * size : 0.0) + (depth ? 4.0 : 0.0));
    const double xRowWork = horizontal
                                ? double(wOut) * ((color ? 16.0 : 0.0) + (depth ? 4.0 : 0.0)) *
                                      (m_x.support == 0 ? 1.0 : 2.0 * m_x.support + 1)
                                : 0.0;
    for (int y = out.rect.y1; y < yEnd;) {
        m_y.window(y, 0, y1, y2, first, last);
        // Drop the rows above the window; start anew when the window is not next to the rows
        // held.
        const int held = m_ringFirst + m_ringCount;
        if (m_ringCount == 0 || first < m_ringFirst || first > held) {
            m_ringFirst = first;
            m_ringCount = 0;
        } else {
            m_ringCount = held - first;
            m_ringFirst = first;
        }
        // This row and the following ones whose windows the ring has room for.
        int e = y + 1, lastNeeded = last;
        for (; e < yEnd; e++) {
            int f, l;
            m_y.window(e, 0, y1, y2, f, l);
            if (f < m_ringFirst || l >= m_ringFirst + m_ringCap) break;
            lastNeeded = std::max(lastNeeded, l);
        }
        const int have = m_ringFirst + m_ringCount;
        if (lastNeeded >= have) {
            // At least strip rows at once, as far as the ring and the region allow.
            const int b = std::min(std::min(m_ringFirst + m_ringCap, y2),
                                   std::max(lastNeeded + 1, have + m_stripRows));
            if (!fetchRing(have, b, color, depth)) {
                m_ringCount = 0;
                return -1;
            }
            m_ringCount = b - m_ringFirst;
            m_ringMask = mask;
        }
        // The first row's weights here (they tell the work of a row, and the kernel makes its
        // table on first use), the others' in the fork, each by the worker that sums the row.
        sizeVRows(e - y);
        weighVRow(0, y, bytes);
        const int y0 = y;
        const double rowWork = inRow * double(m_vRows[0].taps.count + 1) + xRowWork;
        forkItems(e - y, rowWork, [&](int b, int end) {
            for (int i = b; i < end; i++) {
                if (i > 0) weighVRow(i, y0 + i, bytes);
                combineRow(i, y0 + i, out, mask, horizontal);
            }
        });
        y = e;
    }
    if (yEnd >= m_outRegion.y2) releaseRing();
    return 0;
}

void ZuiResampler::combineRow(int index, int y, const ZuiStrip& out, int mask, int horizontal) {
    const VRow& r = m_vRows[size_t(index)];
    const int n = r.taps.count, wIn = m_inRegion.width();
    const float bgw = r.taps.background;
    std::vector<const void*>& rows = scratch.rows;
    if (rows.size() < size_t(n)) rows.resize(size_t(n));
    float* vColor = nullptr;
    float* vDepth = nullptr;
    if (out.buf.colorPtr) {
        for (int k = 0; k < n; k++) rows[k] = ringColorRow(r.taps.first + k);
        if (horizontal) vColor = room(scratch.vColor, size_t(wIn) * 4);
        if (out.bytes == 4) {
            const float bg[4] = {bgw * m_bg.a, bgw * m_bg.b, bgw * m_bg.g, bgw * m_bg.r};
            sumFloat<4>(rows.data(), &m_vWeights[size_t(r.offset)], n, bg,
                        horizontal ? vColor : static_cast<float*>(out.colorRow(y)), wIn * 4, mask);
        } else {
            (void)zuiWithChannel(out.bytes, [&](auto tag) {
                typedef decltype(tag) T;
                if constexpr (!std::is_same<T, float>::value) {
                    const int64_t* w = &m_vIntWeights[size_t(r.offset)];
                    if (horizontal)
                        sumFixedRow<T, 4>(rows.data(), w, n, r.bgTerm, r.divisor, r.wide, vColor,
                                          wIn * 4, mask);
                    else
                        sumFixedRow<T, 4>(rows.data(), w, n, r.bgTerm, r.divisor, r.wide,
                                          static_cast<T*>(out.colorRow(y)), wIn * 4, mask);
                }
            });
        }
    }
    if (out.buf.depthPtr) {
        for (int k = 0; k < n; k++) rows[k] = ringDepthRow(r.taps.first + k);
        if (horizontal) vDepth = room(scratch.vDepth, size_t(wIn));
        const float bg[1] = {bgw * m_bg.z};
        sumFloat<1>(rows.data(), &m_vWeights[size_t(r.offset)], n, bg,
                    horizontal ? vDepth : out.depthRow(y), wIn, 16);
    }
    if (horizontal) xRow(out.colorRow(y), vColor, out.depthRow(y), vDepth, 4, out.bytes, mask);
}

// ---------------------------------------------------------------------------------------

void ZuiResampler::resetBuffers() {
    m_xTaps.clear();
    m_xWeights.clear();
    m_xOffsets.clear();
    m_xTableBuilt = false;
    m_xColor.deallocate();
    m_xDepth.deallocate();
    releaseRing();
    m_ringReady = false;
    m_cachedRow = -1;
    m_vRows.clear();
}
