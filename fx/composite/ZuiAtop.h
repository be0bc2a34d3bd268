// Atop: the Foreground held inside the Background's matte, laid over the Background; the
// result keeps the Background's shape and domain of definition. Rounded once at the integer
// depths. A two-input per-pixel operator (ZuiDiadicOp.h) reading both alphas.
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>

class ZuiAtop : public ZuiDiadicOp<ZuiAtop> {
public:
    ZuiAtop();
    ~ZuiAtop() override;
    ZUI_NODE_CLASS();

    static constexpr int dodRule = 2;
    static constexpr int reads = ZuiIBuf::Alpha;
    template <class T> auto kernel(int mask) const {
        int first, last;
        zuiComposeColours(mask, first, last);
        return [first, last](T* d, const T* s) {
            const T fa = d[0], ba = s[0];
            if (ba == 0) {
                // Nothing of the Background's matte: the Background.
                for (int c = first; c < last; c++) d[c] = s[c];
                d[0] = ba;
                return;
            }
            if constexpr (ZuiChannel<T>::isFloat) {
                const T t = 1 - fa * ba;
                for (int c = first; c < last; c++) d[c] = d[c] * ba + s[c] * t;
                d[0] = (fa + t) * ba;
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W M = C::full;
                if (ba == M) {
                    if (fa == M) return;
                    for (int c = first; c < last; c++)
                        d[c] = T(std::min<W>(M, d[c] + C::rdiv((M - fa) * W(s[c]))));
                    d[0] = T(M);
                    return;
                }
                const W t = M - std::min<W>(M, C::rdiv(W(fa) * ba));
                for (int c = first; c < last; c++)
                    d[c] = T(std::min<W>(M, C::rdiv(W(d[c]) * ba + W(s[c]) * t)));
                d[0] = T(std::min<W>(M, C::rdiv((fa + t) * ba)));
            }
        };
    }
};

// Script function: an Atop under the current root of `foreground` atop `background`, its
// clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Atop, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
