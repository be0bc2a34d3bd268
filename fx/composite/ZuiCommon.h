// Common: where two images agree. A pixel's colour is common when its red, green and blue
// each differ between the inputs by at most their tolerances (in units of the depth's full
// value), its alpha when alpha does. The mode says what is written: 0 "show" keeps the
// Foreground where common and blanks it elsewhere, 1 "hide" the reverse, 2 "white" and
// 3 "black" a matte of the common parts or of the others, 4 "proportional" a matte that
// falls off with the size of the difference. Modes outside 0..4 count as the nearest.
// All four colour channels are written, depth is the Foreground's.
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>
#include <cmath>

#define ZUI_COMMON_PLUGS(P)                                                                        \
    P(Mode, "mode", Int, "0", 0)                                                                   \
    P(RTol, "rTol", Float, "0", 0)                                                                 \
    P(GTol, "gTol", Float, "0", 0)                                                                 \
    P(BTol, "bTol", Float, "0", 0)                                                                 \
    P(ATol, "aTol", Float, "0", 0)

class ZuiCommon : public ZuiDiadicOp<ZuiCommon> {
public:
    ZUI_PLUG_TABLE(ZUI_COMMON_PLUGS)
    ZuiCommon();
    ~ZuiCommon() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The names of the modes 0 to 4.
    static const char* const modeNames[5];
    // Whether a colour is common takes red, green and blue together, and the matte modes
    // write all four: both inputs are read in full whatever is asked.
    static constexpr int reads = ZuiIBuf::RGBA;

    template <class T> auto kernel(int) const {
        const int mode = m_mode;
        const float tol[4] = {m_tol[0], m_tol[1], m_tol[2], m_tol[3]};
        float s = (tol[3] + tol[2]) + tol[1], t = tol[0];
        if (s == 0.0f) s = 1e-6f;
        if (t == 0.0f) t = 1e-6f;
        const T full = ZuiChannel<T>::isFloat ? T(1) : T(ZuiChannel<T>::full);
        const float inv = 1.0f / float(full);
        auto store = [](double v) -> T {
            if constexpr (ZuiChannel<T>::isFloat)
                return T(v);
            else
                return ZuiChannel<T>::fromScaled(float(v));
        };
        return [=](T* d, const T* b) {
            double diff[4];
            for (int c = 0; c < 4; c++)
                diff[c] = std::fabs(double(d[c]) - double(b[c])) * double(inv);
            const bool colour = diff[1] <= tol[1] && diff[2] <= tol[2] && diff[3] <= tol[3];
            const bool alpha = diff[0] <= tol[0];
            switch (mode) {
            case 0:
                if (!colour) d[1] = d[2] = d[3] = 0;
                if (!alpha) d[0] = 0;
                break;
            case 1:
                if (colour) d[1] = d[2] = d[3] = 0;
                if (alpha) d[0] = 0;
                break;
            case 2:
                d[1] = d[2] = d[3] = colour ? full : T(0);
                d[0] = alpha ? full : T(0);
                break;
            case 3:
                d[1] = d[2] = d[3] = colour ? T(0) : full;
                d[0] = alpha ? T(0) : full;
                break;
            default: {
                const double sum = diff[3] + diff[2] + diff[1];
                d[1] = d[2] = d[3] = colour ? store((1.0 - sum / s) * double(full)) : T(0);
                d[0] = alpha ? store((1.0 - (diff[0] + sum) / t) * double(full)) : T(0);
                break;
            }
            }
        };
    }

protected:
    void prepare() override;
    std::string identityArguments() override;

private:
    // Set with the identity, read by the kernel on the workers.
    int m_mode = 0;
    float m_tol[4] = {0, 0, 0, 0}; // a, b, g, r
};

// Script function: a Common under the current root of `foreground` and `background`, its
// clip mode, mode and tolerances set from the texts; answers its output.
ZUI_CREATOR_DECL(Common, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COMMON_PLUGS);
