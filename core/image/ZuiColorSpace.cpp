// Colour-space conversions of strips: RGB to and from CMY, HSV, HLS (with a weighted
// lightness), YUV, YIQ and TMV, at every depth, in place or between two buffers. Each
// conversion is one per-pixel functor, a template over the channel type; one row walker runs
// it over a strip after a single dispatch on the depth. The three components take the red,
// green and blue places (indices 3, 2, 1) in the order of the space's name; alpha (index 0)
// is never touched.
#include "ZuiIBuf.h"

#include "ZuiPixels.h"
#include "ZuiStrip.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {

enum { A = 0, B = 1, G = 2, R = 3 };

// Arithmetic type of a conversion: float channels compute in float, integer channels in
// double, so that the offsets of the signed components land exactly on their halves.
template <class T> using Calc = std::conditional_t<ZuiChannel<T>::isFloat, float, double>;

// A value computed in the channel's own scale, stored: as it is for float, rounded and
// clamped to the range for integers.
template <class T, class C> inline T store(C v) {
    return ZuiChannel<T>::fromScaled(float(v));
}

// A value computed on the 0..1 scale, stored.
template <class T> inline T storeUnit(float v) {
    return ZuiChannel<T>::fromUnit(v);
}

template <class T> inline float unit(T v) {
    if constexpr (ZuiChannel<T>::isFloat)
        return v;
    else
        return float(v) / ZuiChannel<T>::full;
}

// ---------------------------------------------------------------------------------------
// Hue

// The largest and smallest of r, g, b, chosen by the tests b > g, b > r, g > r, and the hue in
// sixths of a turn (0 <= h6 < 6). When max equals min the hue is 0 and nothing is divided.
template <class V> inline float sixths(V r, V g, V b, V& mx, V& mn) {
    const bool t1 = b > g, t2 = b > r, t3 = g > r;
    if (!t1) {
        if (!t3) {
            mx = r;
            mn = b;
            return mx == mn ? 0.0f : float(g - b) / float(r - b);
        }
        if (!t2) {
            mx = g;
            mn = b;
            return 2.0f - float(r - b) / float(g - b);
        }
        mx = g;
        mn = r;
        return 2.0f + float(b - r) / float(g - r);
    }
    if (t2) {
        if (t3) {
            mx = b;
            mn = r;
            return 4.0f - float(g - r) / float(b - r);
        }
        mx = b;
        mn = g;
        return 4.0f + float(r - g) / float(b - g);
    }
    mx = r;
    mn = g;
    return 6.0f - float(b - g) / float(r - g);
}

// The stored hue of h6 sixths.
template <class T> inline T storeHue(float h6) {
    if constexpr (ZuiChannel<T>::isFloat)
        return h6 * 0.16666667f;
    else if constexpr (sizeof(T) == 1)
        return ZuiF2B(h6 * 42.5f);
    else
        return ZuiF2S(h6 * 10922.5f);
}

// The six sectors of the hue circle: the channels (0 red, 1 green, 2 blue) that take the
// largest, the middle and the smallest value, and the middle channel's fraction f of the way
// from the smallest to the largest: h6 - sector for even sectors, sector + 1 - h6 for odd.
struct Sector {
    int max, mid, min;
};
const Sector sectors[6] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {0, 2, 1}};

inline float sectorFraction(int sector, float h6) {
    return sector % 2 ? float(sector + 1) - h6 : h6 - float(sector);
}

// The sector of a stored hue and the hue in sixths. Float hues are first brought into 0..6: a
// negative h6 is replaced by 6 - h6, values above 6 are reduced by whole turns (to (0, 6]),
// an infinity above 6 counts as 6.000001, one below 0 as 6, and NaN as 0. Integer hues
// choose the sector by comparing the stored value.
template <class T> inline int hueSector(T h, float& h6) {
    if constexpr (ZuiChannel<T>::isFloat) {
        float x = 6.0f * h;
        if (x != x) x = 0.0f;
        if (x < 0.0f) x = std::isinf(x) ? 6.0f : 6.0f - x;
        if (x > 6.0f) {
            if (std::isinf(x)) x = 6.000001f;
            // what repeated subtraction of 6 gives, in one exact step
            x = std::fmod(x, 6.0f);
            if (x == 0.0f) x = 6.0f;
        }
        h6 = x;
        return x < 1.0f ? 0 : x < 2.0f ? 1 : x < 3.0f ? 2 : x < 4.0f ? 3 : x < 5.0f ? 4 : 5;
    } else if constexpr (sizeof(T) == 1) {
        h6 = float(h) * 0.023529412f;
        return h < 43 ? 0 : h < 85 ? 1 : h < 128 ? 2 : h < 170 ? 3 : h < 213 ? 4 : 5;
    } else {
        h6 = float(h) * 0.000091554131f;
        return h < 10923 ? 0 : h < 21845 ? 1 : h < 32768 ? 2 : h < 43690 ? 3 : h < 54613 ? 4 : 5;
    }
}

// Writes the red, green and blue of a sector: the largest channel v, the smallest p, the middle
// p + (v - p) * f.
template <class T> inline void storeSector(T* d, int sector, float f, float v, float p) {
    const Sector& s = sectors[sector];
    float rgb[3];
    rgb[s.max] = v;
    rgb[s.mid] = p + (v - p) * f;
    rgb[s.min] = p;
    d[R] = storeUnit<T>(rgb[0]);
    d[G] = storeUnit<T>(rgb[1]);
    d[B] = storeUnit<T>(rgb[2]);
}

// The integer form of a channel value for the hue and saturation arithmetic.
template <class T> using Wide = std::conditional_t<ZuiChannel<T>::isFloat, float, int64_t>;

// ---------------------------------------------------------------------------------------
// The conversions, one functor each

struct ToCmy {
    template <class T> void operator()(const T* s, T* d) const {
        const T full = T(ZuiChannel<T>::full);
        const T r = s[R], g = s[G], b = s[B];
        d[R] = T(full - r);
        d[G] = T(full - g);
        d[B] = T(full - b);
    }
};

struct ToYuv {
    template <class T> void operator()(const T* s, T* d) const {
        typedef Calc<T> C;
        const C o = C(ZuiChannel<T>::halfRange);
        const C r = s[R], g = s[G], b = s[B];
        d[R] = store<T>(C(0.2989) * r + C(0.5866) * g + C(0.1145) * b);
        d[G] = store<T>(C(-0.1473) * r - C(0.2891) * g + C(0.4364) * b + o);
        d[B] = store<T>(C(0.6149) * r - C(0.5145) * g - C(0.1004) * b + o);
    }
};

struct FromYuv {
    template <class T> void operator()(const T* s, T* d) const {
        typedef Calc<T> C;
        const C o = C(ZuiChannel<T>::halfRange);
        const C y = s[R], u = C(s[G]) - o, v = C(s[B]) - o;
        // The 8-bit form leaves out the two smallest terms.
        const C small = sizeof(T) == 1 ? C(0) : C(1);
        d[R] = store<T>(y + C(1.140171) * v - small * C(0.000062) * u);
        d[G] = store<T>(y - C(0.396033) * u - C(0.580966) * v);
        d[B] = store<T>(y + C(2.029097) * u - small * C(0.000023) * v);
    }
};

struct ToYiq {
    template <class T> void operator()(const T* s, T* d) const {
        typedef Calc<T> C;
        const C o = C(ZuiChannel<T>::halfRange);
        const C r = s[R], g = s[G], b = s[B];
        d[R] = store<T>(C(0.2989) * r + C(0.5866) * g + C(0.1145) * b);
        d[G] = store<T>(C(0.5959) * r - C(0.2741) * g - C(0.3218) * b + o);
        d[B] = store<T>(C(0.2113) * r - C(0.5227) * g + C(0.3113) * b + o);
    }
};

struct FromYiq {
    template <class T> void operator()(const T* s, T* d) const {
        typedef Calc<T> C;
        const C o = C(ZuiChannel<T>::halfRange);
        const C y = s[R], i = C(s[G]) - o, q = C(s[B]) - o;
        d[R] = store<T>(C(1.000062) * y + C(0.956279) * i + C(0.620802) * q);
        d[G] = store<T>(C(0.999935) * y - C(0.271595) * i - C(0.648544) * q);
        d[B] = store<T>(C(1.00071) * y - C(1.105189) * i + C(1.701994) * q);
    }
};

// Temperature (blue against red), magenta (against green) and value (the mean). On integer
// depths T wraps around the range and M and V are clamped, so such pixels do not come back.
struct ToTmv {
    template <class T> void operator()(const T* s, T* d) const {
        if constexpr (ZuiChannel<T>::isFloat) {
            const float r = s[R], g = s[G], b = s[B];
            d[R] = b - r;
            d[G] = (r + b) / 2.0f - g;
            d[B] = (r + g + b) / 3.0f;
        } else {
            const int r = s[R], g = s[G], b = s[B];
            d[R] = T(b - r);
            d[G] = store<T>(float(r + b) / 2.0f - float(g));
            d[B] = store<T>(float(r + g + b) / 3.0f);
        }
    }
};

struct FromTmv {
    template <class T> void operator()(const T* s, T* d) const {
        const float t = s[R], m = s[G], v = s[B];
        const float r = (6.0f * v + 2.0f * m - 3.0f * t) / 6.0f;
        const float g = (3.0f * v - 2.0f * m) / 3.0f;
        if constexpr (ZuiChannel<T>::isFloat) {
            d[R] = r;
            d[G] = g;
            d[B] = t + r;
        } else {
            const T rs = store<T>(r);
            d[R] = rs;
            d[G] = store<T>(g);
            d[B] = store<T>(float(rs) + t);
        }
    }
};

struct ToHsv {
    template <class T> void operator()(const T* s, T* d) const {
        typedef Wide<T> V;
        V mx, mn;
        const float h6 = sixths<V>(s[R], s[G], s[B], mx, mn);
        if (mx == 0) {
            d[R] = d[G] = d[B] = 0;
            return;
        }
        if (mx == mn) {
            d[R] = d[G] = 0;
            d[B] = T(mx);
            return;
        }
        d[R] = storeHue<T>(h6);
        if constexpr (ZuiChannel<T>::isFloat) {
            d[G] = 1.0f - mn / mx;
        } else {
            const V full = V(ZuiChannel<T>::full);
            d[G] = T(full - mn * full / mx);
        }
        d[B] = T(mx);
    }
};

struct FromHsv {
    template <class T> void operator()(const T* s, T* d) const {
        float h6;
        const int sector = hueSector<T>(s[R], h6);
        const float sat = unit(s[G]), v = unit(s[B]);
        storeSector(d, sector, sectorFraction(sector, h6), v, v * (1.0f - sat));
    }
};

// The weights of the lightness, normalised by their sum (a third each when the sum is 0),
// and their integer forms: 8 fraction bits for 8-bit channels, 16 for 16-bit, the blue
// weight taking what red and green leave so that the three sum to exactly one.
struct Weights {
    float q[3];
    int64_t w8[3], w16[3];

    Weights(float wr, float wg, float wb) {
        const float sum = wr + wg + wb;
        if (sum == 0.0f) {
            q[0] = q[1] = q[2] = 1.0f / 3.0f;
        } else {
            q[0] = wr / sum;
            q[1] = wg / sum;
            q[2] = wb / sum;
        }
        w8[0] = ZuiF2Bn(q[0]);
        w8[1] = ZuiF2Bn(q[1]);
        w8[2] = 256 - w8[0] - w8[1];
        w16[0] = ZuiF2Sn(q[0]);
        w16[1] = ZuiF2Sn(q[1]);
        w16[2] = 65536 - w16[0] - w16[1];
    }
};

struct ToHls {
    Weights k;

    template <class T> void operator()(const T* s, T* d) const {
        typedef Wide<T> V;
        const V r = s[R], g = s[G], b = s[B];
        V mx, mn;
        const float h6 = sixths<V>(r, g, b, mx, mn);
        if (mx == 0) {
            d[R] = d[G] = d[B] = 0;
            return;
        }
        V l;
        if constexpr (ZuiChannel<T>::isFloat) {
            l = k.q[0] * r + k.q[1] * g + k.q[2] * b;
        } else {
            // Weights outside 0..1 can push the sum out of the range: it is clamped.
            const int64_t* w = sizeof(T) == 1 ? k.w8 : k.w16;
            const int shift = sizeof(T) == 1 ? 8 : 16;
            const int64_t sum = w[0] * r + w[1] * g + w[2] * b;
            const V full = V(ZuiChannel<T>::full);
            l = sum < 0 ? 0 : sum >> shift;
            if (l > full) l = full;
        }
        d[G] = T(l);
        if (mx == mn) {
            d[R] = d[B] = 0;
            return;
        }
        d[R] = storeHue<T>(h6);
        // A lightness of 0 with a non-zero smallest channel (weights that ignore the pixel's
        // non-zero channels) has no saturation: it is taken as 0.
        if constexpr (ZuiChannel<T>::isFloat) {
            d[B] = mn == 0 ? 1.0f : l == 0 ? 0.0f : 1.0f - mn / l;
        } else {
            const V full = V(ZuiChannel<T>::full);
            V sat = mn == 0 ? full : l == 0 ? 0 : full - mn * full / l;
            d[B] = T(sat < 0 ? 0 : sat > full ? full : sat);
        }
    }
};

struct FromHls {
    Weights k;

    template <class T> void operator()(const T* s, T* d) const {
        float h6;
        const int sector = hueSector<T>(s[R], h6);
        const float l = unit(s[G]), sat = unit(s[B]);
        const float f = sectorFraction(sector, h6);
        const Sector& c = sectors[sector];
        const float wMax = k.q[c.max], wMid = k.q[c.mid], wMin = k.q[c.min];
        const float p = (1.0f - sat) * l;
        // The largest value for which the weighted sum of the three is the lightness. With
        // weights that leave the largest and middle channels out, no value does: grey p.
        const float den = wMax + wMid * f;
        const float v = den != 0.0f ? (l - p * (wMin + wMid * (1.0f - f))) / den : p;
        storeSector(d, sector, f, v, p);
    }
};

// ---------------------------------------------------------------------------------------
// Walking pixels and rows

template <class T, class Op> void walk(const T* s, T* d, int n, const Op& op) {
    for (int i = 0; i < n; i++, s += 4, d += 4) op(s, d);
}

// -1 for an unknown depth.
template <class Op> int walkRows(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes, const Op& op) {
    if (!zuiIsDepth(bytes)) return -1;
    if (src.rowCount < 1 || w < 1 || !src.colorPtr || !dst.colorPtr) return 0;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        const ZuiIRect rows(0, 0, w, src.rowCount);
        const ZuiStripView<T> s(src, rows), d(dst, rows);
        for (int y = 0; y < src.rowCount; y++) walk<T>(s.row(y), d.row(y), w, op);
    });
    return 0;
}

} // namespace

#define ZUI_COLOR_SPACE(name, Op)                                                                  \
    int ZuiIBuf::name(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes) {                        \
        return walkRows(dst, src, w, bytes, Op{});                                                 \
    }                                                                                              \
    void ZuiIBuf::name(const unsigned char* s, unsigned char* d, int n) {                          \
        walk(s, d, n, Op{});                                                                       \
    }                                                                                              \
    void ZuiIBuf::name(const unsigned short* s, unsigned short* d, int n) {                        \
        walk(s, d, n, Op{});                                                                       \
    }                                                                                              \
    void ZuiIBuf::name(const float* s, float* d, int n) {                                          \
        walk(s, d, n, Op{});                                                                       \
    }

#define ZUI_WEIGHTED_COLOR_SPACE(name, Op)                                                         \
    int ZuiIBuf::name(ZuiIBuf& dst, const ZuiIBuf& src, int w, int bytes, float wr, float wg,      \
                      float wb) {                                                                  \
        return walkRows(dst, src, w, bytes, Op{Weights(wr, wg, wb)});                              \
    }                                                                                              \
    void ZuiIBuf::name(const unsigned char* s, unsigned char* d, int n, float wr, float wg,        \
                       float wb) {                                                                 \
        walk(s, d, n, Op{Weights(wr, wg, wb)});                                                    \
    }                                                                                              \
    void ZuiIBuf::name(const unsigned short* s, unsigned short* d, int n, float wr, float wg,      \
                       float wb) {                                                                 \
        walk(s, d, n, Op{Weights(wr, wg, wb)});                                                    \
    }                                                                                              \
    void ZuiIBuf::name(const float* s, float* d, int n, float wr, float wg, float wb) {            \
        walk(s, d, n, Op{Weights(wr, wg, wb)});                                                    \
    }

// CMY is its own inverse.
ZUI_COLOR_SPACE(rgbToCmy, ToCmy)
ZUI_COLOR_SPACE(cmyToRgb, ToCmy)
ZUI_COLOR_SPACE(rgbToHsv, ToHsv)
ZUI_COLOR_SPACE(hsvToRgb, FromHsv)
ZUI_WEIGHTED_COLOR_SPACE(rgbToHls, ToHls)
ZUI_WEIGHTED_COLOR_SPACE(hlsToRgb, FromHls)
ZUI_COLOR_SPACE(rgbToYuv, ToYuv)
ZUI_COLOR_SPACE(yuvToRgb, FromYuv)
ZUI_COLOR_SPACE(rgbToYiq, ToYiq)
ZUI_COLOR_SPACE(yiqToRgb, FromYiq)
ZUI_COLOR_SPACE(rgbToTmv, ToTmv)
ZUI_COLOR_SPACE(tmvToRgb, FromTmv)
