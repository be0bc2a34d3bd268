// SwitchMatte: the choice of the matte channel, the base's plugs it presets (effect, channels
// asked of and created in each input, output channels, kind of domain, identity), the
// background pixel and the script function; the kernel is in the header.
#include "ZuiSwitchMatte.h"

#include "ZuiClassName.h"

#include <cctype>

ZUI_DEFINE_NODE_CLASS(ZuiSwitchMatte, "SwitchMatte", ZuiDiadic);

ZuiSwitchMatte::ZuiSwitchMatte() {
    addPlugs();
    ZuiIPlug* out = m_cacheOut;
    ZuiPlug* mc = getMChannel();
    mc->addDependencies({getMatteChannel(), getInvertMatte(), getBackground()->cacheId()});
    out->active()->addDependency(getIn1CreateChannels());
    getIn1CreateChannels()->addDependencies(
        {mc, getMatteMult(), m_in->active(), m_in->bPixel()});
    getIn2CreateChannels()->addDependency(mc);
    getDodType()->addDependencies({mc, getMatteMult(), getIn1()->active()});
    getDodType()->unset();
    getEffect()->addDependency(mc);
    getIn2()->mask()->addDependency(mc);
    out->cacheId()->addDependencies({mc, getMatteMult()});
}

ZuiSwitchMatte::~ZuiSwitchMatte() {}

void ZuiSwitchMatte::prepare() {
    getMChannel()->asInt();
    m_mult = getMatteMult()->asInt() != 0;
    m_invert = getInvertMatte()->asInt() != 0;
}

int ZuiSwitchMatte::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* bg = getBackground();
    if (p == getMChannel()) {
        const ZuiName text = getMatteChannel()->asString();
        const char first = text.isNull() ? 0 : char(std::tolower((unsigned char)text.text()[0]));
        int mask = 0;
        m_index = 0;
        switch (first) {
        case 'a':
            mask = ZuiIBuf::Alpha;
            break;
        case 'b':
            mask = ZuiIBuf::Blue, m_index = 1;
            break;
        case 'g':
            mask = ZuiIBuf::Green, m_index = 2;
            break;
        case 'r':
            mask = ZuiIBuf::Red, m_index = 3;
            break;
        default:
            break;
        }
        const int have = bg->getActive();
        // Red or blue that the Background lacks: its green (a grey image's value).
        if ((mask == ZuiIBuf::Red || mask == ZuiIBuf::Blue) && !(have & mask))
            mask = ZuiIBuf::Green, m_index = 2;
        const float v = bg->getBPixel().channel(m_index);
        m_constant = getInvertMatte()->asInt() ? 1.0f - v : v;
        m_missing = mask != 0 && !(have & mask);
        p->set(mask);
    } else if (p == getEffect()) {
        p->set(getMChannel()->asInt() ? 2 : 0);
    } else if (p == getIn2()->mask()) {
        p->set(out->getMask() == 0 ? 0 : getIn2()->getActive() & getMChannel()->asInt());
    } else if (p == getIn2CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(getMChannel()->asInt()));
    } else if (p == getIn1CreateChannels()) {
        const int mc = getMChannel()->asInt();
        const bool mult = getMatteMult()->asInt() != 0;
        int m = m_in->getActive();
        if (mc == 0) {
        } else if (m_missing) {
            // The matte is a constant: no alpha channel, its value is the background's alpha;
            // a constant 0 multiplied in leaves no colour either.
            if (mult && m_constant == 0) m &= ~ZuiIBuf::RGBA;
            m &= ~ZuiIBuf::Alpha;
        } else {
            if (mult && !(m & ZuiIBuf::RGB)) {
                // A Foreground of alpha alone whose background colour is not black: its colour
                // is multiplied too, as grey when the background is grey.
                const ZuiBPixel f = m_in->getBPixel();
                if (f.r != 0 || f.g != 0 || f.b != 0)
                    m |= f.r == f.g && f.g == f.b ? ZuiIBuf::Green : ZuiIBuf::RGB;
            }
            m |= ZuiIBuf::Alpha;
        }
        p->set(ZuiIBuf::maskToStr(m));
    } else if (p == out->active()) {
        p->set(ZuiIBuf::strToMask(getIn1CreateChannels()->asString().text()));
    } else if (p == getDodType()) {
        const int mc = getMChannel()->asInt();
        if (mc == 0 || m_missing)
            p->set(1);
        else if (getMatteMult()->asInt() && m_constant == 0 &&
                 !(getIn1()->getActive() & ZuiIBuf::Depth))
            p->set(2); // nothing is left outside the Background's domain
        else
            p->set(4);
    } else if (p == out->cacheId()) {
        prepare();
        const int mc = getMChannel()->asInt();
        if (mc)
            // Named by the clip mode in effect and the matte channels as used, not the arguments as
            // given.
            p->set(makeIdentity("%s(%s,%s,%d,\"%s\",%d,%d)", className().text(),
                                m_in->getCacheId().text(), bg->getCacheId().text(), getClipMode(),
                                ZuiIBuf::maskToStr(mc).text(), int(m_mult), int(m_invert)));
        return ZuiDiadic::eval(p);
    }
    return ZuiDiadicOp::eval(p);
}

void ZuiSwitchMatte::computeBackground() {
    if (getEffect()->asInt() != 2) return ZuiDiadic::computeBackground();
    prepare();
    m_bg = getIn1()->getBPixel();
    const float v = getIn2()->getBPixel().channel(m_index);
    m_bg.a = m_invert ? 1.0f - v : v;
    if (m_mult) m_bg.b *= m_bg.a, m_bg.g *= m_bg.a, m_bg.r *= m_bg.a;
    m_bg.quantize(m_cacheOut->getBytes());
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(SwitchMatte, ZuiSwitchMatte, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS,
            ZUI_SWITCH_MATTE_PLUGS)
