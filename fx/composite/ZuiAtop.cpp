// Atop: the channels asked of and created in each input, the identity, the kernel (the
// Foreground inside the Background's alpha, over the Background, rounded once at the integer
// depths) and the script function.
#include "ZuiAtop.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiAtop, "Atop", ZuiDiadic);

ZuiAtop::ZuiAtop() {
    getDodType()->set(2);
}

ZuiAtop::~ZuiAtop() {}

int ZuiAtop::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (evalInputsReading(p, ZuiIBuf::Alpha)) return ZuiDiadic::eval(p);
    if (p == out->cacheId()) {
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("%s(%s,%s,%d)", className().text(), m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode()));
    }
    return ZuiDiadic::eval(p);
}

void ZuiAtop::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    if (!(mask & ZuiIBuf::RGBA)) return;
    int first, last;
    zuiComposeColours(mask, first, last);
    zuiComposePixels(dst, src, width, bytes, [=](auto tag) {
        typedef decltype(tag) T;
        return [=](T* d, const T* s) {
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
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Atop, ZuiAtop, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
