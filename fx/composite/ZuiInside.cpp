// Inside and Outside's shared base (the channels created in the Foreground, the output's
// channels, the identity, the kernel), Inside's domain of definition and its script function.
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

ZuiMatteHold::ZuiMatteHold(bool outside) : m_outside(outside) {
    m_cacheOut->active()->addDependency(getIn1CreateChannels());
    getIn1CreateChannels()->addDependencies(
        {m_in->active(), m_in->bPixel(), getBackground()->active(), getBackground()->bPixel()});
}

int ZuiMatteHold::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getIn2()->mask()) {
        p->set(out->getMask() == 0 ? 0 : getIn2()->getActive() & ZuiIBuf::Alpha);
    } else if (p == getIn1CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(zuiMatteCreatedChannels(m_in, getBackground(), m_outside)));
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

namespace {

// The channels asked multiplied by the Background's alpha ba, or by 1 - ba `Outside`: a
// factor of 0 inside clears them, and outside ba = 0 leaves them as they are.
template <bool Outside>
void matteHold(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask) {
    int first, last;
    zuiComposeColours(mask, first, last);
    zuiComposePixels(dst, src, width, bytes, [=](auto tag) {
        typedef decltype(tag) T;
        return [=](T* d, const T* s) {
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
    });
}

} // namespace

void ZuiMatteHold::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                             int) {
    if (!(mask & ZuiIBuf::RGBA)) return;
    if (m_outside)
        matteHold<true>(dst, src, width, bytes, mask);
    else
        matteHold<false>(dst, src, width, bytes, mask);
}

ZuiInside::ZuiInside() : ZuiMatteHold(false) {
    ZuiIPlug* out = m_cacheOut;
    // The domain's rule is worked out from the background pixels (eval).
    getDodType()->addDependencies({getIn1()->bPixel(), getIn2()->bPixel(), out->bPixel()});
    getDodType()->unset();
}

ZuiInside::~ZuiInside() {}

int ZuiInside::eval(ZuiPlug* p) {
    if (p == getDodType()) {
        // Where the Background is transparent the output is nothing; where the Foreground's
        // background survives unchanged its domain bounds the output.
        const ZuiBPixel f = getIn1()->getBPixel(), b = getIn2()->getBPixel(),
                        o = m_cacheOut->getBPixel();
        const bool same = f.a == o.a && f.b == o.b && f.g == o.g && f.r == o.r && f.z == o.z;
        p->set(same ? (b.a == 0 ? 3 : 1) : (b.a == 0 ? 2 : 4));
    }
    return ZuiMatteHold::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Inside, ZuiInside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
