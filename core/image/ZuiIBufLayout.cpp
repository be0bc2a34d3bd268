// Layout conversions between strips in the internal channel order (alpha, blue, green, red)
// and the packed layouts of file formats (RGBA, RGB, grey with alpha, grey), at every depth,
// swapping the bytes of 16-bit and float values when the foreign data are in the other byte
// order. One row walker, a template over the channel type, the byte order, the layout and
// the direction, serves all eight conversions.
#include "ZuiIBuf.h"

#include "ZuCpu.h"
#include "ZuiPixels.h"
#include "ZuiStrip.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__GNUC__) && defined(__x86_64__)
#define ZU_AVX2_SHUFFLE 1
#include <immintrin.h>
#else
#define ZU_AVX2_SHUFFLE 0
#endif

namespace {

// A packed layout: its channel count and, for each of its channels in order, the index of
// the internal channel that corresponds (internal order: 0 alpha, 1 blue, 2 green, 3 red).
struct PackedRGBA {
    static constexpr int n = 4;
    static constexpr int internal[4] = {3, 2, 1, 0};
};
struct PackedRGB {
    static constexpr int n = 3;
    static constexpr int internal[3] = {3, 2, 1};
};
struct PackedLA {
    static constexpr int n = 2;
    static constexpr int internal[2] = {2, 0};
};
struct PackedL {
    static constexpr int n = 1;
    static constexpr int internal[1] = {2};
};

template <class T, bool Swap> inline T moved(T v) {
    if constexpr (Swap)
        return zuiSwapped(v);
    else
        return v;
}

// The internal rows and the foreign rows of one conversion, w pixels wide.
template <class T, class Layout> struct Rows {
    ZuiStripView<T> internal;
    ZuiStripView<T, Layout::n> foreign;
};

// RGBA holds the internal channels in reverse order, so a row converts either way by
// reversing the lanes of each pixel taken as one word (and, in the other byte order, its
// bytes: one byte reversal of the word). For 8 and 16 bits the pixel is a 32- or 64-bit word;
// 16-bit and float pixels in the machine's order go as vectors of 16 bytes, whose lane
// reversal is one or two shuffles of the baseline instruction set. The loop then runs at the
// speed of memory. Answers false for floats in the other order, left to the channel-by-channel
// walk. In place when d == s: each vector is read before it is written.
typedef uint16_t ZuLanes16 __attribute__((vector_size(16)));
typedef uint32_t ZuLanes32 __attribute__((vector_size(16)));

// The lanes of each group of four reversed (each 8-byte half of 16-bit lanes, or the four
// 32-bit lanes).
inline ZuLanes16 reversedFours(ZuLanes16 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 3, 2, 1, 0, 7, 6, 5, 4);
#else
    return __builtin_shuffle(v, ZuLanes16{3, 2, 1, 0, 7, 6, 5, 4});
#endif
}
inline ZuLanes32 reversedFours(ZuLanes32 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
    return __builtin_shuffle(v, ZuLanes32{3, 2, 1, 0});
#endif
}

// Where the processor has AVX2, the same reversals go 32 bytes at a time, each a single byte
// shuffle within the 16-byte halves (a pixel is 4, 8 or 16 bytes, so none straddles a half):
// about three times as fast as the baseline's shuffles on rows in the processor's caches,
// where a file's strips are converted. The bytes done, a multiple of 32.
#if ZU_AVX2_SHUFFLE
__attribute__((target("avx2"))) size_t shuffleAvx2(unsigned char* d, const unsigned char* s,
                                                   size_t n, const unsigned char (&order)[16]) {
    const __m256i m =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(order)));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_shuffle_epi8(v, m));
    }
    return i;
}
#endif

// The pixels of a row that the AVX2 shuffle did (none without it): the byte order of each
// 16 bytes that the reversal of T's lanes (and, with Swap, of their bytes) makes.
template <class T, bool Swap> int reverseWide(T* d, const T* s, int w) {
#if ZU_AVX2_SHUFFLE
    static constexpr unsigned char bytes8[16] = {3, 2, 1, 0, 7, 6, 5, 4,
                                                 11, 10, 9, 8, 15, 14, 13, 12};
    static constexpr unsigned char lanes16[16] = {6, 7, 4, 5, 2, 3, 0, 1,
                                                  14, 15, 12, 13, 10, 11, 8, 9};
    static constexpr unsigned char bytes16[16] = {7, 6, 5, 4, 3, 2, 1, 0,
                                                  15, 14, 13, 12, 11, 10, 9, 8};
    static constexpr unsigned char lanes32[16] = {12, 13, 14, 15, 8, 9, 10, 11,
                                                  4, 5, 6, 7, 0, 1, 2, 3};
    if (!zuHaveAvx2() || w < 8) return 0;
    const size_t pixel = 4 * sizeof(T), n = size_t(w) * pixel;
    unsigned char* dd = reinterpret_cast<unsigned char*>(d);
    const unsigned char* ss = reinterpret_cast<const unsigned char*>(s);
    size_t done = 0;
    if constexpr (sizeof(T) == 1)
        done = shuffleAvx2(dd, ss, n, bytes8);
    else if constexpr (sizeof(T) == 2)
        done = shuffleAvx2(dd, ss, n, Swap ? bytes16 : lanes16);
    else if constexpr (!Swap)
        done = shuffleAvx2(dd, ss, n, lanes32);
    return int(done / pixel);
#else
    (void)d;
    (void)s;
    (void)w;
    return 0;
#endif
}

template <class T, bool Swap> bool reverseLanes(T* d, const T* s, int w) {
    if constexpr (sizeof(T) < 4 || !Swap) {
        const int done = reverseWide<T, Swap>(d, s, w);
        d += 4 * ptrdiff_t(done);
        s += 4 * ptrdiff_t(done);
        w -= done;
    }
    if constexpr (sizeof(T) == 1) {
        for (int x = 0; x < w; x++) {
            uint32_t p;
            std::memcpy(&p, s + 4 * ptrdiff_t(x), 4);
            p = __builtin_bswap32(p);
            std::memcpy(d + 4 * ptrdiff_t(x), &p, 4);
        }
        return true;
    } else if constexpr (sizeof(T) == 2) {
        int x = 0;
        if constexpr (!Swap) {
            for (; x + 2 <= w; x += 2) {
                ZuLanes16 v;
                std::memcpy(&v, s + 4 * ptrdiff_t(x), 16);
                v = reversedFours(v);
                std::memcpy(d + 4 * ptrdiff_t(x), &v, 16);
            }
        }
        for (; x < w; x++) {
            uint64_t p;
            std::memcpy(&p, s + 4 * ptrdiff_t(x), 8);
            if constexpr (Swap) {
                p = __builtin_bswap64(p);
            } else {
                p = (p << 32) | (p >> 32);
                p = ((p & 0x0000FFFF0000FFFFull) << 16) | ((p >> 16) & 0x0000FFFF0000FFFFull);
            }
            std::memcpy(d + 4 * ptrdiff_t(x), &p, 8);
        }
        return true;
    } else if constexpr (!Swap) {
        // The float values move as their bits.
        for (int x = 0; x < w; x++) {
            ZuLanes32 v;
            std::memcpy(&v, s + 4 * ptrdiff_t(x), 16);
            v = reversedFours(v);
            std::memcpy(d + 4 * ptrdiff_t(x), &v, 16);
        }
        return true;
    } else {
        (void)d;
        (void)s;
        (void)w;
        return false;
    }
}

// Into the internal order. Every pixel's foreign values are read before its internal ones
// are written. From a narrower layout the walk goes backwards from the last pixel of the last
// row, so that foreign rows starting where the internal rows start are converted in place:
// the foreign data still to be read then lie before what is written. RGBA, as wide as the
// internal order, walks forwards.
template <class T, bool Swap, class Layout> void intoInternal(const Rows<T, Layout>& v) {
    auto pixel = [](T* d, const T* s) {
        T val[Layout::n];
        for (int k = 0; k < Layout::n; k++) val[k] = moved<T, Swap>(s[k]);
        for (int k = 0; k < Layout::n; k++) d[Layout::internal[k]] = val[k];
    };
    const int w = v.internal.width();
    if constexpr (Layout::n == 4) {
        for (int y = v.internal.y1(); y < v.internal.y2(); y++) {
            T* d = v.internal.row(y);
            const T* s = v.foreign.row(y);
            if (reverseLanes<T, Swap>(d, s, w)) continue;
            for (int x = 0; x < w; x++, d += 4, s += 4) pixel(d, s);
        }
    } else {
        for (int y = v.internal.y2() - 1; y >= v.internal.y1(); y--) {
            T* d = v.internal.row(y) + ptrdiff_t(w) * 4;
            const T* s = v.foreign.row(y) + ptrdiff_t(w) * Layout::n;
            for (int x = 0; x < w; x++) {
                d -= 4;
                s -= Layout::n;
                pixel(d, s);
            }
        }
    }
}

// Out of the internal order, walking forwards, so a narrower layout may overwrite its source.
template <class T, bool Swap, class Layout> void outOfInternal(const Rows<T, Layout>& v) {
    const int w = v.internal.width();
    for (int y = v.internal.y1(); y < v.internal.y2(); y++) {
        const T* s = v.internal.row(y);
        T* d = v.foreign.row(y);
        if constexpr (Layout::n == 4)
            if (reverseLanes<T, Swap>(d, s, w)) continue;
        for (int x = 0; x < w; x++, s += 4, d += Layout::n) {
            T val[Layout::n];
            for (int k = 0; k < Layout::n; k++) val[k] = s[Layout::internal[k]];
            for (int k = 0; k < Layout::n; k++) d[k] = moved<T, Swap>(val[k]);
        }
    }
}

// Dispatches once per call on the depth and the byte order (-1 and every value but 0 are the
// machine's order; 8-bit data are never swapped). -1 for an unknown depth.
template <class Layout, bool Into>
int convert(const ZuiIBuf& internal, const ZuiIBuf* foreign, int rows, int w, int bytes,
            int native) {
    if (!zuiIsDepth(bytes)) return -1;
    if (!foreign || rows < 1 || w < 1 || !internal.colorPtr || !foreign->colorPtr) return 0;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        const ZuiIRect rect(0, 0, w, rows);
        const Rows<T, Layout> v{ZuiStripView<T>(internal, rect),
                                ZuiStripView<T, Layout::n>(*foreign, rect)};
        const bool swap = native == 0 && sizeof(T) > 1;
        if constexpr (Into) {
            if (swap)
                intoInternal<T, true, Layout>(v);
            else
                intoInternal<T, false, Layout>(v);
        } else {
            if (swap)
                outOfInternal<T, true, Layout>(v);
            else
                outOfInternal<T, false, Layout>(v);
        }
    });
    return 0;
}

} // namespace

int ZuiIBuf::fromRGBA(const ZuiIBuf* src, int w, int bytes, int native) {
    return convert<PackedRGBA, true>(*this, src, src ? src->rowCount : 0, w, bytes, native);
}

int ZuiIBuf::fromRGB(const ZuiIBuf* src, int w, int bytes, int native) {
    return convert<PackedRGB, true>(*this, src, src ? src->rowCount : 0, w, bytes, native);
}

int ZuiIBuf::fromLA(const ZuiIBuf* src, int w, int bytes, int native) {
    return convert<PackedLA, true>(*this, src, src ? src->rowCount : 0, w, bytes, native);
}

int ZuiIBuf::fromL(const ZuiIBuf* src, int w, int bytes, int native) {
    return convert<PackedL, true>(*this, src, src ? src->rowCount : 0, w, bytes, native);
}

void ZuiIBuf::pickChannels(void* row, int w, int bytes, const int pick[4]) {
    unsigned char* p = static_cast<unsigned char*>(row);
    const size_t pixel = 4 * size_t(bytes), n = size_t(std::max(w, 0)) * pixel;
    size_t done = 0;
#if ZU_AVX2_SHUFFLE
    // Each pixel's bytes picked within the 16-byte halves it lies in.
    if (zuHaveAvx2()) {
        unsigned char order[16];
        for (size_t i = 0; i < 16; i++) {
            const size_t at = i % pixel, c = at / size_t(bytes);
            order[i] =
                (unsigned char)(i - at + size_t(pick[c]) * size_t(bytes) + at % size_t(bytes));
        }
        done = shuffleAvx2(p, p, n, order);
    }
#endif
    unsigned char was[16];
    for (size_t at = done; at < n; at += pixel) {
        std::memcpy(was, p + at, pixel);
        for (int c = 0; c < 4; c++)
            std::memcpy(p + at + size_t(c) * size_t(bytes), was + size_t(pick[c]) * size_t(bytes),
                        size_t(bytes));
    }
}

int ZuiIBuf::toRGBA(ZuiIBuf* dst, int w, int bytes, int native) const {
    return convert<PackedRGBA, false>(*this, dst, rowCount, w, bytes, native);
}

int ZuiIBuf::toRGB(ZuiIBuf* dst, int w, int bytes, int native) const {
    return convert<PackedRGB, false>(*this, dst, rowCount, w, bytes, native);
}

int ZuiIBuf::toLA(ZuiIBuf* dst, int w, int bytes, int native) const {
    return convert<PackedLA, false>(*this, dst, rowCount, w, bytes, native);
}

int ZuiIBuf::toL(ZuiIBuf* dst, int w, int bytes, int native) const {
    return convert<PackedL, false>(*this, dst, rowCount, w, bytes, native);
}
