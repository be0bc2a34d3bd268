// Over: the channels asked of and created in each input, the pass-through of strips outside
// either input's domain when its background is transparent black, the identity, the kernel
// and the script function.
#include "ZuiOver.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiOver, "Over", ZuiDiadic);

namespace {

bool overTransparentBlack(const ZuiBPixel& p) {
    return p.a == 0 && p.b == 0 && p.g == 0 && p.r == 0 && p.z == 0;
}

} // namespace

ZuiOver::ZuiOver() {
    addPlugs();
    getDodType()->set(4);
    getOutAMode()->addDependency(getIn1()->bPixel());
    getOutBMode()->addDependencies({getIn2()->bPixel(), getPreMultiply()});
}

ZuiOver::~ZuiOver() {}

int ZuiOver::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    // Both inputs' alphas take part in every channel.
    if (evalInputsReading(p, ZuiIBuf::Alpha)) return ZuiDiadic::eval(p);
    if (p == getOutAMode()) {
        // Where the Foreground is transparent black the output is the Background.
        p->set(overTransparentBlack(getIn1()->getBPixel()) ? 1 : 2);
    } else if (p == getOutBMode()) {
        p->set(overTransparentBlack(getIn2()->getBPixel()) && getPreMultiply()->asInt() == 0 ? 0
                                                                                             : 2);
    } else if (p == out->cacheId()) {
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("Over(%s,%s,%d,%d,%d)", m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode(),
                            getPreMultiply()->asInt() != 0, getAddMattes()->asInt() != 0));
    } else if (p == out->oBuf() || p == out->bPixel()) {
        m_pre = getPreMultiply()->asInt() != 0;
        m_add = getAddMattes()->asInt() != 0;
    }
    return ZuiDiadic::eval(p);
}

void ZuiOver::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    if (!(mask & ZuiIBuf::RGBA)) return;
    int first, last;
    zuiComposeColours(mask, first, last);
    const bool pre = m_pre, add = m_add;
    zuiComposePixels(dst, src, width, bytes, [=](auto tag) {
        typedef decltype(tag) T;
        return [=](T* d, const T* s) {
            const T fa = d[0], ba = s[0];
            if constexpr (ZuiChannel<T>::isFloat) {
                if (fa == 0) {
                    for (int c = first; c < last; c++) d[c] = pre ? s[c] : d[c] + s[c];
                    d[0] = ba;
                } else if (fa != 1) {
                    const T k = 1 - fa;
                    for (int c = first; c < last; c++)
                        d[c] = pre ? d[c] + (s[c] - d[c]) * k : d[c] + k * s[c];
                    d[0] = add ? fa + ba : fa + k * ba;
                }
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W M = C::full;
                if (fa == 0) {
                    for (int c = first; c < last; c++)
                        d[c] = pre ? s[c] : T(std::min<W>(M, W(d[c]) + s[c]));
                    d[0] = ba;
                } else if (fa != M) {
                    const W k = M - fa;
                    for (int c = first; c < last; c++)
                        d[c] = T(std::min<W>(M, pre ? C::rdiv(W(d[c]) * fa + W(s[c]) * k)
                                                    : W(d[c]) + C::rdiv(k * s[c])));
                    d[0] = T(add ? std::min<W>(M, W(fa) + ba) : fa + C::rdiv(k * ba));
                }
            }
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Over, ZuiOver, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_OVER_PLUGS)
