// Screen: each asked channel of red, green, blue and alpha becomes a + b - a*b of the two
// inputs' values, which brightens like two projections laid on one screen. Depth is the
// Foreground's. A two-input per-pixel operator (ZuiDiadicOp.h) with a per-channel kernel.
#pragma once

#include "ZuiDiadicOp.h"

class ZuiScreen : public ZuiDiadicOp<ZuiScreen> {
public:
    ZuiScreen();
    ~ZuiScreen() override;
    ZUI_NODE_CLASS();

    // Every channel asked, alpha included, and no other.
    static int kernelChannels(int mask) { return mask & ZuiIBuf::RGBA; }
    template <class T> auto kernel(int) const {
        return [](T d, T s) -> T {
            if constexpr (ZuiChannel<T>::isFloat) {
                if (d == 0) return s;
                return d == 1 ? d : T(double(d) + (1.0 - double(d)) * double(s));
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                if (d == 0) return s;
                return d == C::full ? d : T(d + C::rdiv((C::full - d) * W(s)));
            }
        };
    }
};

// Script function: a Screen under the current root of `foreground` and `background`, its
// clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Screen, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
