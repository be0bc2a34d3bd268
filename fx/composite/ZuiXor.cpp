// Xor: the channels asked of each input, the identity, the kernel and the script function.
#include "ZuiXor.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiXor, "Xor", ZuiDiadic);

namespace {

// Whether the kernel computes all four channels with the matte rule while the request has no
// alpha: two or three colour channels without alpha.
bool xorNeedsAlpha(int m) {
    const int colour = m & ZuiIBuf::RGB;
    return !(m & ZuiIBuf::Alpha) && colour != 0 && (colour & (colour - 1)) != 0;
}

} // namespace

ZuiXor::ZuiXor() {
    addPlugs();
    getDodType()->set(4);
    getIn1()->mask()->addDependency(getUseMatte());
    getIn2()->mask()->addDependency(getUseMatte());
}

ZuiXor::~ZuiXor() {}

int ZuiXor::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getIn1()->mask() || p == getIn2()->mask()) {
        // The matte rule reads both alphas, also when colour alone is asked.
        const int m = out->getMask();
        ZuiIPlug* k = p == getIn1()->mask() ? getIn1() : getIn2();
        if (getUseMatte()->asInt() != 0 && xorNeedsAlpha(m))
            p->set((m | ZuiIBuf::Alpha) & k->getActive());
    } else if (p == out->cacheId()) {
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("Xor(%s,%s,%d,%i)", m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode(),
                            getUseMatte()->asInt()));
    } else if (p == out->oBuf() || p == out->bPixel()) {
        m_useMatte = getUseMatte()->asInt() != 0;
    }
    return ZuiDiadic::eval(p);
}

void ZuiXor::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    const int m = mask & ZuiIBuf::RGBA;
    if (!m) return;
    int first, last;
    zuiComposeColours(m, first, last);
    // A colour asked alone keeps alpha as it is and takes its own rule.
    const bool alone = m == ZuiIBuf::Blue || m == ZuiIBuf::Green || m == ZuiIBuf::Red;
    const bool matte = m_useMatte && !alone;
    zuiComposePixels(dst, src, width, bytes, [=](auto tag) {
        typedef decltype(tag) T;
        return [=](T* d, const T* s) {
            const T fa = d[0], ba = s[0];
            if constexpr (ZuiChannel<T>::isFloat) {
                for (int c = first; c < last; c++) {
                    const T f = d[c], b = s[c];
                    d[c] = matte ? f * (1 - ba) + b * (1 - fa) : f * (1 - b) + b * (1 - f);
                }
                if (!alone) d[0] = fa * (1 - ba) + ba * (1 - fa);
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W M = C::full;
                for (int c = first; c < last; c++) {
                    const W f = d[c], b = s[c];
                    // Limited to the full value: a colour above its alpha could pass it.
                    d[c] = T(std::min<W>(
                        M, C::rdiv(matte ? f * (M - ba) + b * (M - fa) : f * (M - b) + b * (M - f))));
                }
                if (!alone) d[0] = T(std::min<W>(M, C::rdiv(W(fa) * (M - ba) + W(ba) * (M - fa))));
            }
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Xor, ZuiXor, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_XOR_PLUGS)
