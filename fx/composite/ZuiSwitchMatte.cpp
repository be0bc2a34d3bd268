// SwitchMatte: the choice of the matte channel, the base's plugs it presets (effect, channels
// asked of and created in each input, output channels, kind of domain, identity), the kernel
// and the script function.
#include "ZuiSwitchMatte.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"
#include "ZuiMath.h"

#include <cctype>

ZUI_DEFINE_NODE_CLASS(ZuiSwitchMatte, "SwitchMatte", ZuiDiadic);

namespace {

// Product of a channel value and a matte value at one channel type.
template <class T, bool = ZuiChannel<T>::isFloat> struct MatteMath {
    static T full() { return T(1); }
    static T level(float k) { return k; }
    static T mul(T c, T v) { return c * v; }
};

template <class T> struct MatteMath<T, false> {
    typedef ZuiCompose<T> C;
    static T full() { return T(C::full); }
    static T level(float k) { return sizeof(T) == 1 ? T(ZuiF2Bn(k)) : T(ZuiF2Sn(k)); }
    static T mul(T c, T v) { return T(C::rdiv(typename C::Wide(c) * v)); }
};

} // namespace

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
        const int mc = getMChannel()->asInt();
        m_mult = getMatteMult()->asInt() != 0;
        m_invert = getInvertMatte()->asInt() != 0;
        if (mc)
            // Named by the clip mode in effect and the matte channels as used, not the arguments as
            // given.
            p->set(makeIdentity("%s(%s,%s,%d,\"%s\",%d,%d)", className().text(),
                                m_in->getCacheId().text(), bg->getCacheId().text(), getClipMode(),
                                ZuiIBuf::maskToStr(mc).text(), int(m_mult), int(m_invert)));
    }
    return ZuiDiadic::eval(p);
}

void ZuiSwitchMatte::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                               int bgPixel) {
    const int idx = m_index;
    const bool mult = m_mult, invert = m_invert;
    if (bgPixel) {
        // One float pixel: the background value of the channel is the matte.
        float* d = static_cast<float*>(dst.colorPtr);
        const float v = static_cast<const float*>(src.colorPtr)[idx];
        d[0] = invert ? 1.0f - v : v;
        if (mult)
            for (int c = 1; c < 4; c++) d[c] *= d[0];
        return;
    }
    const int m = mask & 15;
    if (!m || !dst.colorPtr) return;
    int first, last;
    zuiComposeColours(m, first, last);
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes);

    if (m_missing) {
        // A constant matte, read from no pixel of the Background.
        const float k = m_constant;
        if (!mult || k == 0 || k == 1 || !(m & ZuiIBuf::RGB)) return;
        (void)zuiWithChannel(bytes, [&](auto tag) {
            typedef decltype(tag) T;
            typedef MatteMath<T> Mm;
            const T kv = Mm::level(k);
            const ZuiStripView<T> dv = to.view<T>();
            for (int y = rect.y1; y < rect.y2; y++) {
                T* d = dv.row(y);
                for (int x = 0; x < width; x++, d += 4) {
                    for (int c = first; c < last; c++) d[c] = Mm::mul(d[c], kv);
                    d[0] = kv;
                }
            }
        });
        return;
    }
    if (!src.colorPtr || (!mult && !(m & ZuiIBuf::Alpha))) return;
    const ZuiStrip from(src, rect, bytes);
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        typedef MatteMath<T> Mm;
        const T M = Mm::full();
        const ZuiStripView<T> dv = to.view<T>(), sv = from.view<T>();
        // Colour multiplied only with matteMult, and only when a colour is asked.
        const bool colour = mult && m != ZuiIBuf::Alpha;
        for (int y = rect.y1; y < rect.y2; y++) {
            T* d = dv.row(y);
            const T* s = sv.row(y) + idx;
            for (int x = 0; x < width; x++, d += 4, s += 4) {
                const T v = invert ? T(M - *s) : *s;
                if (colour) {
                    if (v == 0) {
                        for (int c = first; c < last; c++) d[c] = 0;
                    } else if (v != M) {
                        for (int c = first; c < last; c++) d[c] = Mm::mul(d[c], v);
                    }
                }
                d[0] = v;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(SwitchMatte, ZuiSwitchMatte, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS,
            ZUI_SWITCH_MATTE_PLUGS)
