// ZCompose: two images that both carry depth, composited pixel by pixel by depth. Where one
// input is nearer than the other by more than `tolerance`, it lies over the other (the
// smaller depth is nearer, the larger with `invert`); within the tolerance the pixel is the
// average of both stacking orders, which softens the seam where surfaces cross. An input
// without depth lies at its background pixel's depth; each input is given alpha and depth by
// its conform node when it lacks them. A two-input per-pixel operator (ZuiDiadicOp.h) with a
// kernel of colour and depth together.
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>

#define ZUI_ZCOMPOSE_PLUGS(P)                                                                      \
    P(Invert, "invert", Int, "0", 0)                                                               \
    P(Tolerance, "tolerance", Float, "0", 0)

class ZuiZCompose : public ZuiDiadicOp<ZuiZCompose> {
public:
    // The depth test reads both inputs' depth and alpha whatever is asked. Since both inputs
    // are then asked for depth, the kernel has depth to read and write whenever colour is
    // asked (the base gives the strip a scratch depth plane when the request has none).
    static constexpr int reads = ZuiIBuf::Alpha | ZuiIBuf::Depth;
    ZUI_PLUG_TABLE(ZUI_ZCOMPOSE_PLUGS)
    ZuiZCompose();
    ~ZuiZCompose() override;
    ZUI_NODE_CLASS();

    template <class T> auto kernel(int mask) const;

protected:
    // invert, and the tolerance made positive.
    void prepare() override;
    std::string identityArguments() override {
        return argumentsText("%d,%.10g", m_invert, double(m_tolerance));
    }

private:
    // Read by the kernel on the workers.
    int m_invert = 0;
    float m_tolerance = 0;
};

// The depth arithmetic at one channel type: t over u, limited to the full value at integer
// depths, and the mean of two results.
template <class T, bool = ZuiChannel<T>::isFloat> struct ZuiZDepthMath {
    static T full() { return T(1); }
    static T over(T t, T ta, T u) { return t + (T(1) - ta) * u; }
    static T mean(T x, T y) { return (x + y) * T(0.5); }
};

template <class T> struct ZuiZDepthMath<T, false> {
    typedef ZuiCompose<T> C;
    typedef typename C::Wide W;
    static T full() { return T(C::full); }
    static T over(T t, T ta, T u) {
        return T(std::min<W>(C::full, W(t) + C::rdiv((C::full - ta) * W(u))));
    }
    static T mean(T x, T y) { return T((W(x) + y) >> 1); }
};

// Where the nearer input lies over the other; within the tolerance (or for a difference that
// is not a number) the mean of both stacking orders, depth staying the Foreground's. Alpha
// and the colours zuiComposeColours gives for the channels asked.
template <class T> auto ZuiZCompose::kernel(int mask) const {
    typedef ZuiZDepthMath<T> Z;
    const int m = mask & 15;
    int first, last;
    zuiComposeColours(m, first, last);
    return [m, first, last, invert = m_invert != 0, tol = m_tolerance](
               T* d, const T* s, float* dz, const float* sz) {
        if (!m || !d || !dz) return;
        const T M = Z::full();
        // Every channel the kernel computes is 0.
        auto empty = [first, last](const T* px) {
            if (px[0] != 0) return false;
            for (int c = first; c < last; c++)
                if (px[c] != 0) return false;
            return true;
        };
        const float diff = *dz - *sz;
        const bool band = !(diff < -tol) && !(diff > tol);
        if (band) {
            T v[4];
            for (int c = first; c < last; c++)
                v[c] = Z::mean(Z::over(d[c], d[0], s[c]), Z::over(s[c], s[0], d[c]));
            v[0] = Z::mean(Z::over(d[0], d[0], s[0]), Z::over(s[0], s[0], d[0]));
            d[0] = v[0];
            for (int c = first; c < last; c++) d[c] = v[c];
        } else if ((diff < -tol) != invert) {
            // The Foreground is in front.
            if (empty(d)) {
                d[0] = s[0];
                for (int c = first; c < last; c++) d[c] = s[c];
                *dz = *sz;
            } else if (d[0] != M) {
                for (int c = first; c < last; c++) d[c] = Z::over(d[c], d[0], s[c]);
                d[0] = Z::over(d[0], d[0], s[0]);
            }
        } else if (!empty(s)) {
            // The Background is in front.
            *dz = *sz;
            if (s[0] == M) {
                d[0] = s[0];
                for (int c = first; c < last; c++) d[c] = s[c];
            } else {
                for (int c = first; c < last; c++) d[c] = Z::over(s[c], s[0], d[c]);
                d[0] = Z::over(s[0], s[0], d[0]);
            }
        }
    };
}

// Script function: a ZCompose under the current root of `foreground` and `background`, its
// clip mode, invert and tolerance set from the texts; answers its output.
ZUI_CREATOR_DECL(ZCompose, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ZCOMPOSE_PLUGS);
