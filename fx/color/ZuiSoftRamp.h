// The soft ramp: the matte curve of the luminance and depth keyers. A straight ramp from 0 at
// `lo` to 1 at `hi`, whose lower end can be blended into 0 at value 0 and whose upper end
// into 1 at value 1; a `lo` above `hi` makes the same ramp with the invert flag set, which the
// keyers apply to the alpha they write. The record is made on the evaluating thread when the
// keyer's identity is computed, and the workers only read it.
#pragma once

#include "ZuiMath.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

struct ZuiSoftRamp {
    float lo = 0, L = 0, k = 1, oneMinusH = 0, a = 0, oneMinusB = 0;
    float lowSwitch = -1e30f, highSwitch = 1e30f;
    float b = 0, P = 1, Q = 1;
    int invert = 0;

    // The record of the settings: the ramp's ends and the lower and upper blends, each a
    // fraction of the way from its end to the middle of the ramp (0 or less for none).
    void prepare(float loVal, float hiVal, float loSmooth, float hiSmooth) {
        float l = loVal, h = hiVal;
        invert = l > h;
        if (invert) {
            l = hiVal;
            h = loVal;
        } else if (l == h) {
            // A step: widened by a hair that keeps the ramp rising whatever the sign of lo.
            const float w = std::fabs(l) * 1e-5f;
            h = l + (w > 1e-6f ? w : 1e-6f);
        }
        lo = l;
        k = 1.0f / (h - l);
        const float mid = (l + h) * 0.5f;
        if (loSmooth > 0) {
            L = l + (mid - l) * loSmooth;
            a = (L - l) * k;
            P = L / (L - l);
            lowSwitch = L;
        } else {
            L = 0;
            a = 0;
            P = 1;
            lowSwitch = -1e30f;
        }
        if (hiSmooth > 0) {
            const float H = h + (mid - h) * hiSmooth;
            b = (H - l) * k;
            oneMinusH = 1.0f - H;
            oneMinusB = 1.0f - b;
            Q = k * oneMinusH / oneMinusB;
            highSwitch = H;
        } else {
            b = 1;
            oneMinusH = oneMinusB = 0;
            Q = 1;
            highSwitch = 1e30f;
        }
    }

    // The matte of a value: the blends end at exactly 0 and 1; the straight part is not
    // clamped, so that float images keep values below 0 and above 1.
    float operator()(float x) const {
        if (x > highSwitch) {
            if (x >= 1.0f) return 1.0f;
            const float s = (x - highSwitch) / oneMinusH;
            return b + oneMinusB * (1.0f - std::pow(1.0f - s, Q));
        }
        if (x < lowSwitch) {
            if (x <= 0.0f) return 0.0f;
            return a * std::pow(x / L, P);
        }
        return (x - lo) * k;
    }

    // Integer alpha of `full` levels inverted, or a float alpha.
    template <class T> static T inverted(T alpha, float full) {
        if constexpr (std::is_floating_point<T>::value)
            return T(1) - alpha;
        else
            return T(uint32_t(full) - uint32_t(alpha));
    }

    // A colour channel multiplied by an alpha of the same depth: to the nearest level with
    // integers at 8 and 16 bits, plainly in float.
    template <class T> static T multiplied(T c, T alpha) {
        if constexpr (std::is_floating_point<T>::value) {
            return c * alpha;
        } else if constexpr (sizeof(T) == 1) {
            return T((uint32_t(c) * alpha + 127u) / 255u);
        } else {
            return T((uint32_t(c) * alpha + 32767u) / 65535u);
        }
    }
};

// Keys n pixels of a row: the matte of each pixel (m(i), a 0..1 value) through the ramp into
// alpha at depth T, inverted when the ramp says so, and the colours of `colours` (a
// ZuiIBuf mask, 0 for none) multiplied by the new alpha.
template <class T, class M>
inline void zuiSoftKeyRow(const ZuiSoftRamp& ramp, T* px, int n, const M& m, int colours) {
    constexpr float full = std::is_floating_point<T>::value ? 1.0f
                           : sizeof(T) == 1                 ? 255.0f
                                                            : 65535.0f;
    for (int x = 0; x < n; x++, px += 4) {
        const float v = ramp(m(px, x));
        T alpha;
        if constexpr (std::is_floating_point<T>::value)
            alpha = v;
        else if constexpr (sizeof(T) == 1)
            alpha = ZuiF2Bn(v);
        else
            alpha = ZuiF2Sn(v);
        if (ramp.invert) alpha = ZuiSoftRamp::inverted(alpha, full);
        px[0] = alpha;
        if (colours)
            for (int c = 1; c < 4; c++)
                if (colours & (1 << c)) px[c] = ZuiSoftRamp::multiplied(px[c], alpha);
    }
}
