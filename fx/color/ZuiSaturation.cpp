// The saturation operator: its description (identity, channels, background pixel), the
// channels asked of its input and the kernel run in place on the caller's strip.
#include "ZuiSaturation.h"

#include "ZuiClassName.h"
#include "ZuiLumWeights.h"

ZUI_DEFINE_NODE_CLASS(ZuiSaturation, "Saturation", ZuiMonadic);

namespace {

// The factor on n pixels of a row, on the channel values as stored; 0 writes the luminance
// into green only.
template <class T> void saturate(T* px, int n, float s) {
    typedef ZuiLumWeights W;
    for (int x = 0; x < n; x++, px += 4) {
        const float r = float(px[3]), g = float(px[2]), b = float(px[1]);
        const float l = r * W::red + g * W::green + b * W::blue;
        if (s == 0.0f) {
            px[2] = ZuiChannel<T>::fromScaled(l);
        } else {
            px[3] = ZuiChannel<T>::fromScaled(l + s * (r - l));
            px[2] = ZuiChannel<T>::fromScaled(l + s * (g - l));
            px[1] = ZuiChannel<T>::fromScaled(l + s * (b - l));
        }
    }
}

} // namespace

ZuiSaturation::ZuiSaturation() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->bPixel(), out->active(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependency(in->cacheId());
    out->cacheId()->addDependents({out->bPixel(), out->active()});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({in->bPixel(), out->bytes()});
    in->mask()->addDependencies({out->mask(), in->active()});
    out->oBuf()->addDependencies({in->oBuf(), out->iBuf(), out->cacheId(), out->mask()});
}

ZuiSaturation::~ZuiSaturation() {}

int ZuiSaturation::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        m_saturation = getValue()->asFloat();
        const ZuiName id = in->getCacheId();
        p->set(m_saturation == 1.0f ? id
                                    : makeIdentity("%s(%s,%.10g)", className().text(), id.text(),
                                                   double(m_saturation)));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        const int a = in->getActive();
        p->set(m_saturation == 0.0f ? a & ~(ZuiIBuf::Red | ZuiIBuf::Blue) : a);
    } else if (p == in->mask()) {
        int m = out->getMask();
        if (m & ZuiIBuf::RGB) m |= ZuiIBuf::RGB;
        p->set(m & in->getActive());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = in->getBPixel();
        float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
        saturate(px, 1, m_saturation);
        m_bg.b = px[1], m_bg.g = px[2], m_bg.r = px[3];
        m_bg.quantize(out->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiSaturation::serve() {
    ZuiIPlug* out = m_out;
    out->cacheId()->asVoid();
    ZuiIBuf* answer = m_in->getOBuf();
    if (!answer || !answer->colorPtr || m_saturation == 1.0f) return answer;
    if (!(out->getMask() & ZuiIBuf::RGB) || (m_in->getActive() & ZuiIBuf::RGB) != ZuiIBuf::RGB)
        return answer;
    Strip s;
    const int r = getStrip(out, 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr) return answer;
    const float factor = m_saturation;
    forkPixels(s, [factor](auto v) {
        for (int y = v.y1(); y < v.y2(); y++) saturate(v.row(y), v.width(), factor);
    });
    return answer;
}

ZUI_CREATOR(Saturation, ZuiSaturation, ZUI_MONADIC_PLUGS, ZUI_SATURATION_PLUGS)
