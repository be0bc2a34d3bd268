// The monochrome operator: the normalised weights, the description (identity, channels,
// background pixel), the channels asked of its input and the luminance written into green on
// the caller's strip.
#include "ZuiMonochrome.h"

#include "ZuiClassName.h"
#include "ZuiLumWeights.h"

ZUI_DEFINE_NODE_CLASS(ZuiMonochrome, "Monochrome", ZuiMonadic);

ZuiMonochrome::ZuiMonochrome() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->bPixel(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependencies({in->cacheId(), in->active()});
    out->oBuf()->addDependencies({out->cacheId(), in->oBuf(), out->iBuf(), out->mask()});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel()});
    in->mask()->addDependencies({out->cacheId(), out->mask()});
}

ZuiMonochrome::~ZuiMonochrome() {}

void ZuiMonochrome::evalWeights() {
    const float r = getRWeight()->asFloat(), g = getGWeight()->asFloat(),
                b = getBWeight()->asFloat();
    const float sum = r + g + b;
    if (sum == 1.0f) {
        m_w[0] = r, m_w[1] = g, m_w[2] = b;
    } else if (sum == 0.0f) {
        m_w[0] = ZuiLumWeights::red, m_w[1] = ZuiLumWeights::green, m_w[2] = ZuiLumWeights::blue;
    } else {
        m_w[0] = r / sum, m_w[1] = g / sum, m_w[2] = b / sum;
    }
}

int ZuiMonochrome::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const ZuiName id = in->getCacheId();
        evalWeights();
        m_isColour = (in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::RGB;
        p->set(m_isColour ? makeIdentity("%s(%s,%.10g,%.10g,%.10g)", className().text(),
                                         id.text(), double(m_w[0]), double(m_w[1]),
                                         double(m_w[2]))
                          : id);
    } else if (p == out->active()) {
        p->set(in->getActive() & ~(ZuiIBuf::Red | ZuiIBuf::Blue));
    } else if (p == in->mask()) {
        out->cacheId()->asVoid();
        int m = out->getMask();
        if ((in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::RGB && (m & ZuiIBuf::Green))
            m |= ZuiIBuf::RGB;
        p->set(m);
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = in->getBPixel();
        // Compared before it is held to single precision: a black background is always
        // unchanged, another grey one only when the weights sum to exactly 1.
        const double l = double(m_bg.r) * m_w[0] + double(m_bg.g) * m_w[1] + double(m_bg.b) * m_w[2];
        m_bgUnchanged = m_bg.r == l && m_bg.g == l && m_bg.b == l;
        m_bg.r = m_bg.g = m_bg.b = float(l);
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiMonochrome::serve() {
    ZuiIPlug* out = m_out;
    out->cacheId()->asVoid();
    ZuiIBuf* answer = m_in->getOBuf();
    if (!answer || !answer->colorPtr || !m_isColour || !(out->getMask() & ZuiIBuf::Green))
        return answer;
    out->bPixel()->asVoid();
    Strip s;
    const int r = getStrip(out, m_bgUnchanged ? 1 : 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr) return answer;
    const float wr = m_w[0], wg = m_w[1], wb = m_w[2];
    const int bytes = s.bytes;
    forkPixels(s, [=](auto v) {
        ZuiIBuf part = v.buf();
        part.luminance(v.width(), bytes, wr, wg, wb);
    });
    return answer;
}

ZUI_CREATOR(Monochrome, ZuiMonochrome, ZUI_MONADIC_PLUGS, ZUI_MONOCHROME_PLUGS)

extern "C" ZuiIPlug* Luminance(ZuiPlug* image) {
    return ZuiFx::create<ZuiMonochrome>({image});
}
