// Inside: the channels created in the Foreground, the output's channels and domain of
// definition, the identity, the kernel and the script function.
#include "ZuiInside.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiInside, "Inside", ZuiDiadic);

int zuiMatteCreatedChannels(ZuiIPlug* foreground, ZuiIPlug* background, bool outside) {
    int m = foreground->getActive();
    const ZuiBPixel f = foreground->getBPixel(), b = background->getBPixel();
    if (background->getActive() & ZuiIBuf::Alpha) {
        if (!(m & ZuiIBuf::RGB) && (f.r != 0 || f.g != 0 || f.b != 0))
            m |= f.r == f.g && f.g == f.b ? ZuiIBuf::Green : ZuiIBuf::RGB;
        if (!(m & ZuiIBuf::Alpha) && f.a != 0) m |= ZuiIBuf::Alpha;
    } else if (b.a == (outside ? 1.0f : 0.0f)) {
        m &= ZuiIBuf::Depth;
    }
    return m;
}

ZuiInside::ZuiInside() {
    ZuiIPlug* out = m_cacheOut;
    out->active()->addDependency(getIn1CreateChannels());
    getIn1CreateChannels()->addDependencies(
        {m_in->active(), m_in->bPixel(), getBackground()->active(), getBackground()->bPixel()});
    // The domain's rule is worked out from the background pixels (eval).
    getDodType()->addDependencies({getIn1()->bPixel(), getIn2()->bPixel(), out->bPixel()});
    getDodType()->unset();
}

ZuiInside::~ZuiInside() {}

int ZuiInside::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getIn2()->mask()) {
        p->set(out->getMask() == 0 ? 0 : getIn2()->getActive() & ZuiIBuf::Alpha);
    } else if (p == getIn1CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(zuiMatteCreatedChannels(m_in, getBackground(), false)));
    } else if (p == getIn2CreateChannels()) {
        p->set(ZuiName("a"));
    } else if (p == out->active()) {
        p->set(ZuiIBuf::strToMask(getIn1CreateChannels()->asString().text()));
    } else if (p == getDodType()) {
        // Where the Background is transparent the output is nothing; where the Foreground's
        // background survives unchanged its domain bounds the output.
        const ZuiBPixel f = getIn1()->getBPixel(), b = getIn2()->getBPixel(),
                        o = out->getBPixel();
        const bool same = f.a == o.a && f.b == o.b && f.g == o.g && f.r == o.r && f.z == o.z;
        p->set(same ? (b.a == 0 ? 3 : 1) : (b.a == 0 ? 2 : 4));
    } else if (p == out->cacheId()) {
        p->set(makeIdentity("%s(%s,%s,%d)", className().text(), m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode()));
    }
    return ZuiDiadic::eval(p);
}

void ZuiInside::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                          int) {
    if (!(mask & ZuiIBuf::RGBA)) return;
    int first, last;
    zuiComposeColours(mask, first, last);
    zuiComposePixels(dst, src, width, bytes, [=](auto tag) {
        typedef decltype(tag) T;
        return [=](T* d, const T* s) {
            const T ba = s[0];
            if (ba == 0) {
                d[0] = 0;
                for (int c = first; c < last; c++) d[c] = 0;
            } else if constexpr (ZuiChannel<T>::isFloat) {
                d[0] *= ba;
                for (int c = first; c < last; c++) d[c] *= ba;
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                d[0] = T(C::rdiv(W(d[0]) * ba));
                for (int c = first; c < last; c++) d[c] = T(C::rdiv(W(d[c]) * ba));
            }
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Inside, ZuiInside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
