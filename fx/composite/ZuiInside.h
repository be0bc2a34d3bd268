// Inside: the Foreground held inside the Background's matte (each channel times the
// Background's alpha). Only the Background's alpha is read; the output carries the channels
// the Foreground is conformed to. Outside (ZuiOutside.h) shares all but the factor and the
// domain's rule.
#pragma once

#include "ZuiDiadicOp.h"

// What Inside and Outside (`Outside` set) share, as a two-input per-pixel operator
// (ZuiDiadicOp.h): the Background's alpha alone is read, the Foreground is conformed to the
// channels zuiMatteCreatedChannels gives, and every channel asked is multiplied by one factor
// of the Background's alpha: the alpha itself inside, its complement outside.
template <bool Outside> class ZuiMatteHold : public ZuiDiadicOp<ZuiMatteHold<Outside>> {
public:
    int eval(ZuiPlug* p) override;

    // Outside: the Foreground's domain.
    static constexpr int dodRule = Outside ? 1 : 4;
    // The channels asked multiplied by the Background's alpha ba, or by 1 - ba outside: a
    // factor of 0 inside clears them, and outside ba = 0 leaves them as they are.
    template <class T> auto kernel(int mask) const {
        int first, last;
        zuiComposeColours(mask, first, last);
        return [first, last](T* d, const T* s) {
            const T ba = s[0];
            if (ba == 0) {
                if (Outside) return;
                d[0] = 0;
                for (int c = first; c < last; c++) d[c] = 0;
            } else if constexpr (ZuiChannel<T>::isFloat) {
                const T k = !Outside ? ba : ba == 1 ? T(0) : 1 - ba;
                d[0] *= k;
                for (int c = first; c < last; c++) d[c] *= k;
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W k = Outside ? C::full - ba : ba;
                d[0] = T(C::rdiv(W(d[0]) * k));
                for (int c = first; c < last; c++) d[c] = T(C::rdiv(W(d[c]) * k));
            }
        };
    }

protected:
    ZuiMatteHold();
};

extern template class ZuiMatteHold<false>;
extern template class ZuiMatteHold<true>;

class ZuiInside : public ZuiMatteHold<false> {
public:
    ZuiInside();
    ~ZuiInside() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
};

// The channels the Foreground of Inside (outside 0) or Outside (outside 1) is conformed to:
// its own, with the colour (green alone for a grey background) and alpha of a background pixel
// that has them when the Background carries alpha; nothing but depth when the Background has
// no alpha and its background alpha wipes the Foreground out (0 for Inside, 1 for Outside).
int zuiMatteCreatedChannels(ZuiIPlug* foreground, ZuiIPlug* background, bool outside);

// Script function: an Inside under the current root of `foreground` inside `background`, its
// clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Inside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
