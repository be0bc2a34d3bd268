// Inside and Outside's shared base (the channels created in the Foreground, the output's
// channels), Inside's domain of definition and its script function.
#include "ZuiInside.h"

#include "ZuiClassName.h"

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

template <bool Outside> ZuiMatteHold<Outside>::ZuiMatteHold() {
    this->m_cacheOut->active()->addDependency(this->getIn1CreateChannels());
    this->getIn1CreateChannels()->addDependencies({this->m_in->active(), this->m_in->bPixel(),
                                                   this->getBackground()->active(),
                                                   this->getBackground()->bPixel()});
}

template <bool Outside> int ZuiMatteHold<Outside>::eval(ZuiPlug* p) {
    ZuiIPlug* out = this->m_cacheOut;
    if (p == this->getIn2()->mask()) {
        p->set(out->getMask() == 0 ? 0 : this->getIn2()->getActive() & ZuiIBuf::Alpha);
    } else if (p == this->getIn1CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(
            zuiMatteCreatedChannels(this->m_in, this->getBackground(), Outside)));
    } else if (p == this->getIn2CreateChannels()) {
        p->set(ZuiName("a"));
    } else if (p == out->active()) {
        p->set(ZuiIBuf::strToMask(this->getIn1CreateChannels()->asString().text()));
    }
    return ZuiDiadicOp<ZuiMatteHold<Outside>>::eval(p);
}

template class ZuiMatteHold<false>;
template class ZuiMatteHold<true>;

ZuiInside::ZuiInside() {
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
    return ZuiMatteHold<false>::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Inside, ZuiInside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
