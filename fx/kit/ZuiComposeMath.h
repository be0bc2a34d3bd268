// Arithmetic shared by the pixel kernels of the two-input composites: the integer division by
// the full scale done by multiplication, the rounded division rdiv(x) = (x + half) / full, the
// colour channels a kernel computes for a requested mask, and the walk over the pixels of a
// strip's part with one pixel function per depth.
#pragma once

#include "ZuiPixels.h"
#include "ZuiStrip.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Integer arithmetic at a channel depth: `Wide` holds the sums of two products of channel
// values (up to 2 x full^2 + half) without overflow.
template <class T> struct ZuiCompose;

template <> struct ZuiCompose<uint8_t> {
    typedef uint32_t Wide;
    static constexpr Wide full = 255, half = 127;
    // v / 255 for every 32-bit v.
    static Wide div(Wide v) { return Wide((uint64_t(v) * 0x80808081ull) >> 39); }
    static Wide rdiv(Wide x) { return div(x + half); }
};

template <> struct ZuiCompose<uint16_t> {
    typedef uint64_t Wide;
    static constexpr Wide full = 65535, half = 32767;
    // v / 65535 for every 64-bit v.
    static Wide div(Wide v) {
        return Wide((static_cast<unsigned __int128>(v) * 0x8000800080008001ull) >> 79);
    }
    static Wide rdiv(Wide x) { return div(x + half); }
};

// One channel faded from f towards t by the fraction p (0 keeps f, 1 gives t, beyond them the
// fade overshoots, within the depth's limits at 8 and 16 bits).
template <class T> T zuiComposeFade(T f, T t, float p) {
    if constexpr (ZuiChannel<T>::isFloat)
        return f + (t - f) * p;
    else
        return ZuiChannel<T>::fromScaled(float(f) + float(int(t) - int(f)) * p);
}

// The colour channels (internal indexes: 1 blue, 2 green, 3 red) a kernel computes for the
// channels asked of it, as [first, last): alpha alone none, one colour with or without alpha
// that colour, anything else all three.
inline void zuiComposeColours(int mask, int& first, int& last) {
    switch (mask & 15) {
    case 1:
        first = last = 1;
        break;
    case 2:
    case 3:
        first = 1, last = 2;
        break;
    case 4:
    case 5:
        first = 2, last = 3;
        break;
    case 8:
    case 9:
        first = 3, last = 4;
        break;
    default:
        first = 1, last = 4;
        break;
    }
}

// The pixels of a strip's part a pixel function runs on: columns [x1, x2) of the part, and
// the image rows from y1 below y2, every `step`th.
struct ZuiComposeArea {
    int x1, x2, y1, y2, step;
    // Every pixel of dst's part, `width` columns wide.
    static ZuiComposeArea whole(const ZuiIBuf& dst, int width) {
        return {0, width, dst.firstRow, dst.firstRow + dst.rowCount, 1};
    }
    // No pixel.
    static ZuiComposeArea none() { return {0, 0, 0, 0, 1}; }
};

// Whether a pixel function of one source also computes runs of pixels at once: an
// int run(T* d, const T* s, int n) const that computes the first of n pixels (as many as it
// answers, from 0 to n) exactly as the function one by one would.
template <class P, class T, class = void> struct ZuiComposeHasRun : std::false_type {};
template <class P, class T>
struct ZuiComposeHasRun<P, T,
                        std::void_t<decltype(std::declval<const P&>().run(
                            static_cast<T*>(nullptr), static_cast<const T*>(nullptr), 0))>>
    : std::true_type {};

template <class Make, class... Src, size_t... I>
void zuiComposePixelsAt(std::index_sequence<I...>, const ZuiComposeArea& area, ZuiIBuf& dst,
                        int width, int bytes, Make&& make, const Src&... srcs) {
    if (!dst.colorPtr || (... || !srcs.colorPtr)) return;
    if (area.x1 >= area.x2 || area.y1 >= area.y2) return;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes);
    const ZuiStrip from[] = {ZuiStrip(srcs, rect, bytes)...};
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        auto pixel = make(tag);
        const ZuiStripView<T> d = to.view<T>();
        const ZuiStripView<T> s[] = {from[I].template view<T>()...};
        for (int y = area.y1; y < area.y2; y += area.step) {
            T* dp = d.row(y) + 4 * area.x1;
            const T* sp[] = {s[I].row(y) + 4 * area.x1...};
            int x = area.x1;
            if constexpr (sizeof...(Src) == 1 && ZuiComposeHasRun<decltype(pixel), T>::value) {
                const int done = pixel.run(dp, sp[0], area.x2 - area.x1);
                x += done;
                dp += 4 * done;
                sp[0] += 4 * done;
            }
            for (; x < area.x2; x++, dp += 4) {
                pixel(dp, sp[I]...);
                ((sp[I] += 4), ...);
            }
        }
    });
}

// Runs a pixel function over the pixels of `area` in dst's part and the same pixels of each
// source: make(tag) answers, once per call for the depth's channel type T, a function
// void(T* d, const T* s...) of one pixel of each (four channels: alpha, blue, green, red).
// With one source, a function that also runs whole rows (ZuiComposeHasRun) is handed each
// row's pixels first. Nothing happens when any buffer has no colour plane.
template <class Make, class... Src>
void zuiComposePixelsIn(const ZuiComposeArea& area, ZuiIBuf& dst, int width, int bytes,
                        Make&& make, const Src&... srcs) {
    zuiComposePixelsAt(std::index_sequence_for<Src...>(), area, dst, width, bytes,
                       std::forward<Make>(make), srcs...);
}

// The pixel function over every pixel of dst's part and src's (void(T* d, const T* s)).
template <class Make>
void zuiComposePixels(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, Make&& make) {
    zuiComposePixelsIn(ZuiComposeArea::whole(dst, width), dst, width, bytes,
                       std::forward<Make>(make), src);
}

// The pixel function over every pixel of dst's part, src's and a third buffer's
// (void(T* d, const T* s, const T* t)).
template <class Make>
void zuiComposePixels(ZuiIBuf& dst, const ZuiIBuf& src, const ZuiIBuf& third, int width,
                      int bytes, Make&& make) {
    zuiComposePixelsIn(ZuiComposeArea::whole(dst, width), dst, width, bytes,
                       std::forward<Make>(make), src, third);
}

// The colour channels an arithmetic kernel computes for a requested mask, as channel bits:
// none for no colour bit, a single channel or alpha with one colour as asked, and all four
// for any other combination (also those not asked, which costs less than picking them).
inline int zuiArithmeticChannels(int mask) {
    const int m = mask & 15;
    switch (m) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
    case 3:
    case 5:
    case 9:
        return m;
    default:
        return 15;
    }
}

// Runs a channel function over the channels `bits` of every pixel of dst's part and the same
// pixel of src, one channel value at a time (all four: a row's values in one pass, which
// touches the memory once instead of once a channel): make(tag) answers, once per call for the
// depth's channel type T, a function T(T f, T b) of one channel value. Nothing happens when
// either buffer has no colour plane.
template <class Make>
void zuiComposeChannels(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int bits,
                        Make&& make) {
    if (!dst.colorPtr || !src.colorPtr || !(bits & 15)) return;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        auto op = make(tag);
        const ZuiStripView<T> d = to.view<T>(), s = from.view<T>();
        if ((bits & 15) == 15) {
            for (int y = rect.y1; y < rect.y2; y++) {
                T* dp = d.row(y);
                const T* sp = s.row(y);
                // Each value from its own two alone: vectorised.
#pragma omp simd
                for (int i = 0; i < 4 * width; i++) dp[i] = op(dp[i], sp[i]);
            }
            return;
        }
        for (int c = 0; c < 4; c++) {
            if (!(bits & (1 << c))) continue;
            for (int y = rect.y1; y < rect.y2; y++) {
                T* dp = d.row(y) + c;
                const T* sp = s.row(y) + c;
                for (int x = 0; x < width; x++, dp += 4, sp += 4) *dp = op(*dp, *sp);
            }
        }
    });
}

// Runs op(float f, float b) -> float over the depth values of dst's part and src's, when
// both have a depth plane.
template <class Op>
void zuiComposeDepth(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, Op&& op) {
    if (!dst.depthPtr || !src.depthPtr) return;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    for (int y = rect.y1; y < rect.y2; y++) {
        float* dp = to.depthRow(y);
        const float* sp = from.depthRow(y);
        for (int x = 0; x < width; x++) dp[x] = op(dp[x], sp[x]);
    }
}

// Runs a pixel function over every pixel of dst's part and the same pixel of src, colour and
// depth together: make(tag) answers, once per call for the depth's channel type T, a function
// void(T* d, const T* s, float* dz, const float* sz) of one pixel (four channels: alpha,
// blue, green, red; then its depth). The colour pointers are null when either buffer has no
// colour plane, the depth pointers when either has no depth plane; nothing happens when both
// are missing.
template <class Make>
void zuiComposeWithDepth(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, Make&& make) {
    const bool colour = dst.colorPtr && src.colorPtr, depth = dst.depthPtr && src.depthPtr;
    if (!colour && !depth) return;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        auto pixel = make(tag);
        ZuiStripView<T> d, s;
        if (colour) d = to.view<T>(), s = from.view<T>();
        for (int y = rect.y1; y < rect.y2; y++) {
            T* dp = colour ? d.row(y) : nullptr;
            const T* sp = colour ? s.row(y) : nullptr;
            float* dz = depth ? to.depthRow(y) : nullptr;
            const float* sz = depth ? from.depthRow(y) : nullptr;
            for (int x = 0; x < width; x++) {
                pixel(dp, sp, dz, sz);
                if (colour) dp += 4, sp += 4;
                if (depth) dz++, sz++;
            }
        }
    });
}
