// The plain 3 x 3 median of every channel of rows of 8-bit or 16-bit pixels, a vector of
// pixels at a time. Each three neighbouring pixels of a window line are sorted once into
// their lowest, middle and highest values, and an output pixel takes the median of the
// highest of the three lowest above, on and below it, the median of the three middles and
// the lowest of the three highest: the median of the nine, whatever the order they come in.
// A line's sorted triples serve the three output rows that read it, so a pixel costs about
// half the exchanges of a network over its nine values. Integers have one median, so every
// path gives the values of zuiMedian9.
//
// Output pixel x of row i reads pixels x to x + 2 of window lines i to i + 2, four channels
// each. The loops are templates over the channel type and the vector's bytes:
// zuiMedianRowsAvx512 runs them 64 bytes at a time (callers check zuHaveAvx512),
// zuiMedianRowsAvx2 32 bytes at a time (callers check zuHaveAvx2), zuiMedianRowsVector 16
// bytes at a time on any processor. Each lane makes the same comparisons at every width, so
// every width gives the same pixels.
//
// Floats keep the network of zuiMedian9, whose exchanges alone decide where a NaN or a zero
// of either sign ends: zuiMedianFloatsAvx512, zuiMedianFloatsAvx2 and zuiMedianFloatsVector
// make its exchanges on every channel of a vector of pixels at once, each lane as the network
// makes it.
#pragma once

#include "ZuCpu.h"

#include <algorithm>
#include <cstring>

// The median of nine values (the fifth smallest, equal values counted apart) into p[4], by a
// network of 19 pairwise exchanges, each putting the lower of two in the first and the higher
// in the second (the lower is b where b < a, else a): no sort, no allocation. T is a number or
// a vector of them, exchanged lane by lane.
template <class T> inline __attribute__((always_inline)) void zuiMedianNetwork(T* p) {
    auto s = [](T& a, T& b) {
        const T lo = b < a ? b : a, hi = b < a ? a : b;
        a = lo;
        b = hi;
    };
    s(p[1], p[2]), s(p[4], p[5]), s(p[7], p[8]);
    s(p[0], p[1]), s(p[3], p[4]), s(p[6], p[7]);
    s(p[1], p[2]), s(p[4], p[5]), s(p[7], p[8]);
    s(p[0], p[3]), s(p[5], p[8]), s(p[4], p[7]);
    s(p[3], p[6]), s(p[1], p[4]), s(p[2], p[5]);
    s(p[4], p[7]), s(p[4], p[2]), s(p[6], p[4]);
    s(p[4], p[2]);
}

namespace zuimedian {

// The helpers take and give vectors by reference: they are inlined into loops built for
// wider vectors than the baseline passes in registers.

// The lower and higher of two vectors, lane by lane, into a and b.
template <class V> inline __attribute__((always_inline)) void exchange(V& a, V& b) {
    const V lo = a < b ? a : b;
    b = a < b ? b : a;
    a = lo;
}

// r: the highest of three vectors, lane by lane.
template <class V>
inline __attribute__((always_inline)) void highest(V& r, const V& a, const V& b, const V& c) {
    const V ab = a < b ? b : a;
    r = ab < c ? c : ab;
}

// r: the lowest of three.
template <class V>
inline __attribute__((always_inline)) void lowest(V& r, const V& a, const V& b, const V& c) {
    const V ab = a < b ? a : b;
    r = c < ab ? c : ab;
}

// r: the median of three.
template <class V>
inline __attribute__((always_inline)) void middle(V& r, const V& a, const V& b, const V& c) {
    const V lo = a < b ? a : b, hi = a < b ? b : a;
    const V m = hi < c ? hi : c;
    r = lo < m ? m : lo;
}

template <class V, class T> inline __attribute__((always_inline)) void load(V& v, const T* p) {
    std::memcpy(&v, p, sizeof v);
}

template <class V, class T> inline __attribute__((always_inline)) void put(T* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// The lowest, middle and highest of three neighbouring pixels of a line (p at the first of
// them), lane by lane.
template <class V, class T>
inline __attribute__((always_inline)) void sortThree(V& lo, V& mid, V& hi, const T* p) {
    load(lo, p);
    load(mid, p + 4);
    load(hi, p + 8);
    exchange(lo, mid);
    exchange(mid, hi);
    exchange(lo, mid);
}

// Rows a vector of columns goes down before the next vector: deeper walks share the sorting
// of more lines, but the output rows they write, each a cache line apart, stop the processor
// from streaming them to memory (a frame in walks of 32 rows took four times as long as in
// walks of 8).
constexpr int walkRows = 8;

// Every pixel of `rows` rows of `width` pixels when they hold at least a vector of pixels
// (else none is done): the pixels done. Output row i reads lines i to i + 2. A row's last
// pixels that fill no whole vector are done by a vector that ends at the row's end and does
// some pixels again. Each vector of columns goes down walkRows rows at a time, so that a
// line's sorted triples serve the rows that read it.
template <class T, int Bytes>
inline __attribute__((always_inline)) int medianRows(T* const* out, int rows, const T* const* lines,
                                                     int width) {
    typedef T V __attribute__((vector_size(Bytes)));
    constexpr int step = Bytes / (4 * int(sizeof(T))); // pixels per vector
    if (width < step) return 0;
    for (int first = 0; first < rows; first += walkRows) {
        const int end = std::min(rows, first + walkRows);
        for (int x = 0; x < width; x += step) {
            const int at = std::min(x, width - step) * 4;
            V lo0, mid0, hi0, lo1, mid1, hi1;
            sortThree(lo0, mid0, hi0, lines[first] + at);
            sortThree(lo1, mid1, hi1, lines[first + 1] + at);
            for (int i = first; i < end; i++) {
                V lo2, mid2, hi2, l, m, h, r;
                sortThree(lo2, mid2, hi2, lines[i + 2] + at);
                highest(l, lo0, lo1, lo2);
                middle(m, mid0, mid1, mid2);
                lowest(h, hi0, hi1, hi2);
                middle(r, l, m, h);
                put(out[i] + at, r);
                lo0 = lo1;
                mid0 = mid1;
                hi0 = hi1;
                lo1 = lo2;
                mid1 = mid2;
                hi1 = hi2;
            }
        }
    }
    return width;
}

// The plain median of a row of float pixels, the pixels of a vector at once (output pixel x
// from pixels x to x + 2 of the three lines): the pixels done, a multiple of the vector's.
template <class F, int Bytes>
inline __attribute__((always_inline)) int medianFloats(F* out, int width, const F* l0, const F* l1,
                                                       const F* l2) {
    typedef F V __attribute__((vector_size(Bytes)));
    constexpr int step = Bytes / 16; // pixels per vector
    int x = 0;
    for (; x + step <= width; x += step) {
        const F* line[3] = {l0 + x * 4, l1 + x * 4, l2 + x * 4};
        V p[9];
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++) load(p[3 * k + j], line[k] + 4 * j);
        zuiMedianNetwork(p); // the median in p[4], each lane as zuiMedian9 gives it
        put(out + x * 4, p[4]);
    }
    return x;
}

} // namespace zuimedian

// The median of rows of pixels 16 bytes at a time, on any processor: the pixels done in each
// row (all of them, or none when a row is narrower than a vector).
template <class T>
int zuiMedianRowsVector(T* const* out, int rows, const T* const* lines, int width) {
    return zuimedian::medianRows<T, 16>(out, rows, lines, width);
}

// The plain median of a row of float pixels 16 bytes (a pixel) at a time, on any processor:
// the pixels done, all of them.
inline int zuiMedianFloatsVector(float* out, int width, const float* l0, const float* l1,
                                 const float* l2) {
    return zuimedian::medianFloats<float, 16>(out, width, l0, l1, l2);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same 64 bytes (four pixels) at a time, for a processor with AVX-512: the pixels done, a
// multiple of four, the rest left to the narrower steps.
ZU_AVX512 inline int zuiMedianFloatsAvx512(float* out, int width, const float* l0, const float* l1,
                                           const float* l2) {
    return zuimedian::medianFloats<float, 64>(out, width, l0, l1, l2);
}

// The same 32 bytes (two pixels) at a time, for a processor with AVX2: the pixels done, an
// even number.
__attribute__((target("avx2"))) inline int
zuiMedianFloatsAvx2(float* out, int width, const float* l0, const float* l1, const float* l2) {
    return zuimedian::medianFloats<float, 32>(out, width, l0, l1, l2);
}

// The same 32 bytes at a time, for a processor with AVX2.
template <class T>
__attribute__((target("avx2"))) int zuiMedianRowsAvx2(T* const* out, int rows,
                                                      const T* const* lines, int width) {
    return zuimedian::medianRows<T, 32>(out, rows, lines, width);
}

// The same 64 bytes at a time, for a processor with AVX-512: rows narrower than a vector (16
// pixels at 8 bits, 8 at 16) are left whole to the narrower steps.
template <class T>
ZU_AVX512 int zuiMedianRowsAvx512(T* const* out, int rows, const T* const* lines, int width) {
    return zuimedian::medianRows<T, 64>(out, rows, lines, width);
}
#endif
