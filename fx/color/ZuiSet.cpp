// The channel fill: its identity, background pixel and channels, what it asks of its input,
// and the fill of the caller's strip in place.
#include "ZuiSet.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiSet, "Set", ZuiMonadic);

namespace {

const int RGB = ZuiIBuf::RGB;

bool isGrey(int active) {
    return (active & RGB) == ZuiIBuf::Green;
}

} // namespace

ZuiSet::ZuiSet() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->bPixel(), out->active(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependency(in->cacheId());
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
    out->active()->addDependencies({in->active(), out->cacheId()});
    out->bPixel()->addDependencies({in->bPixel(), in->bytes(), out->cacheId()});
    in->mask()->addDependencies({out->mask(), out->cacheId(), in->active()});
}

ZuiSet::~ZuiSet() {}

int ZuiSet::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const ZuiName text = getChannels()->asString();
        m_set = text.isNull() ? 0 : ZuiIBuf::strToMask(text.text());
        m_value = getValue()->asFloat();
        const ZuiName id = in->getCacheId();
        p->set(!m_set ? id
                      : makeIdentity("%s(%s,\"%s\",%.10g)", className().text(), id.text(),
                                     ZuiIBuf::maskToStr(m_set).text(), double(m_value)));
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = in->getBPixel();
        float* v[5] = {&m_bg.a, &m_bg.b, &m_bg.g, &m_bg.r, &m_bg.z};
        for (int i = 0; i < 5; i++)
            if (m_set & (1 << i)) *v[i] = m_value;
        m_bg.quantize(in->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == in->mask()) {
        out->cacheId()->asVoid();
        const int have = in->getActive();
        int m = out->getMask() & ~m_set & have;
        if (isGrey(have) && (m_set & RGB) != RGB) m |= ZuiIBuf::Green;
        p->set(m);
    } else if (p == out->active()) {
        out->bPixel()->asVoid();
        const int have = in->getActive();
        int a = have;
        if ((m_set & RGB) == RGB)
            a &= ~RGB;
        else if (isGrey(have) && (m_set & RGB))
            a |= RGB;
        a &= ~(m_set & (ZuiIBuf::Alpha | ZuiIBuf::Depth));
        if ((a & RGB) && (m_bg.g != m_bg.r || m_bg.b != m_bg.r)) a |= RGB;
        p->set(a);
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiSet::serve() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    out->bPixel()->asVoid();
    ZuiIBuf* answer = in->getOBuf();
    if (!answer) return nullptr;
    const int want = out->getMask(), have = in->getActive();
    // The set channels asked for, and the others the input lacks.
    const int fill = want & m_set, missing = want & ~m_set & ~have;
    if (!fill && !missing) return answer;
    Strip s;
    const int r = getStrip(out, 0, s);
    if (r == -2) return nullptr;
    if (r != 0) return answer;
    const ZuiBPixel inBg = in->getBPixel();
    // Colour gets the value itself (held to the depth as every fill does), alpha and depth
    // the background's, which is the value held to the depth.
    const ZuiBPixel value(m_bg.a, m_value, m_value, m_value, m_bg.z);
    const int bytes = s.bytes;
    zuiForkStrip(s, [&](const ZuiStrip& part) {
        ZuiIBuf b = part.buf;
        if (missing) b.expand(part.width(), bytes, inBg, have, missing);
        if (fill) b.fill(part.width(), bytes, value, fill);
    });
    return answer;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Set, ZuiSet, ZUI_MONADIC_PLUGS, ZUI_SET_PLUGS)
