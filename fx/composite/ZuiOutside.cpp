// Outside: the channels created in the Foreground, the output's channels, the identity, the
// kernel and the script function.
#include "ZuiOutside.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"
#include "ZuiInside.h"

ZUI_DEFINE_NODE_CLASS(ZuiOutside, "Outside", ZuiDiadic);

ZuiOutside::ZuiOutside() {
    getDodType()->set(1);
    m_cacheOut->active()->addDependency(getIn1CreateChannels());
    getIn1CreateChannels()->addDependencies(
        {m_in->active(), m_in->bPixel(), getBackground()->active(), getBackground()->bPixel()});
}

ZuiOutside::~ZuiOutside() {}

int ZuiOutside::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getIn2()->mask()) {
        p->set(out->getMask() == 0 ? 0 : getIn2()->getActive() & ZuiIBuf::Alpha);
    } else if (p == getIn1CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(zuiMatteCreatedChannels(m_in, getBackground(), true)));
    } else if (p == getIn2CreateChannels()) {
        p->set(ZuiName("a"));
    } else if (p == out->active()) {
        p->set(ZuiIBuf::strToMask(getIn1CreateChannels()->asString().text()));
    } else if (p == out->cacheId()) {
        p->set(makeIdentity("%s(%s,%s,%d)", className().text(), m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode()));
    }
    return ZuiDiadic::eval(p);
}

void ZuiOutside::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                           int) {
    if (!(mask & ZuiIBuf::RGBA)) return;
    int first, last;
    zuiComposeColours(mask, first, last);
    zuiComposePixels(dst, src, width, bytes, [=](auto tag) {
        typedef decltype(tag) T;
        return [=](T* d, const T* s) {
            const T ba = s[0];
            if (ba == 0) return;
            if constexpr (ZuiChannel<T>::isFloat) {
                const T k = ba == 1 ? T(0) : 1 - ba;
                d[0] *= k;
                for (int c = first; c < last; c++) d[c] *= k;
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W k = C::full - ba;
                d[0] = T(C::rdiv(W(d[0]) * k));
                for (int c = first; c < last; c++) d[c] = T(C::rdiv(W(d[c]) * k));
            }
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Outside, ZuiOutside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
