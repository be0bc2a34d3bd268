// The background colour: the new background pixel and the identity, the channels, and the
// caller's strip completed with the new background.
#include "ZuiSetBGColor.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiSetBGColor, "SetBGColor", ZuiMonadic);

namespace {

const int RGB = ZuiIBuf::RGB;

bool isGrey(int active) {
    return (active & RGB) == ZuiIBuf::Green;
}

} // namespace

ZuiSetBGColor::ZuiSetBGColor() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->bPixel(), out->active(), out->oBuf()});
    out->connect(in);
    // The new background is built from the input's background and held to the input's depth, so a
    // change in either has to renew the identity.
    out->cacheId()->addDependencies({in->cacheId(), in->bPixel(), in->bytes()});
    out->bPixel()->addDependency(out->cacheId());
    out->active()->addDependencies({out->cacheId(), in->active()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

ZuiSetBGColor::~ZuiSetBGColor() {}

int ZuiSetBGColor::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const ZuiName id = in->getCacheId();
        m_inBg = in->getBPixel();
        const ZuiName text = getMask()->asString();
        const int m = text.isNull() ? 0 : ZuiIBuf::strToMask(text.text());
        // Starting from the input's background keeps the channels the mask leaves out; a null mask
        // text counts as 0 and replaces none.
        m_bg = m_inBg;
        if (m & ZuiIBuf::Red) m_bg.r = getRed()->asFloat();
        if (m & ZuiIBuf::Green) m_bg.g = getGreen()->asFloat();
        if (m & ZuiIBuf::Blue) m_bg.b = getBlue()->asFloat();
        if (m & ZuiIBuf::Alpha) m_bg.a = getAlpha()->asFloat();
        if (m & ZuiIBuf::Depth) m_bg.z = getDepth()->asFloat();
        m_bg.quantize(in->getBytes());
        // Named by the background pixel the arguments make at the input's depth, not the
        // arguments as given.
        p->set(m_bg == m_inBg
                   ? id
                   : makeIdentity("%s(%s,%.10g,%.10g,%.10g,%.10g,%.10g)", className().text(),
                                  id.text(), double(m_bg.r), double(m_bg.g), double(m_bg.b),
                                  double(m_bg.a), double(m_bg.z)));
    } else if (p == out->bPixel()) {
        // m_bg and m_inBg are filled only while the identity is evaluated, so that must come
        // before either is used.
        out->cacheId()->asVoid();
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        int a = in->getActive();
        // A green-only image can carry just a grey background. A new one of 0.2, 0.5, 0.2
        // therefore turns on all three colour channels, while 0.5, 0.5, 0.5 leaves the image grey.
        if (isGrey(a) && !(m_bg == m_inBg) && (m_bg.g != m_bg.r || m_bg.b != m_bg.r)) a |= RGB;
        p->set(a);
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiSetBGColor::serve() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    out->cacheId()->asVoid();
    ZuiIBuf* answer = in->getOBuf();
    if (!answer) return nullptr;
    const int want = out->getMask(), have = in->getActive();
    // The background values that changed; a grey image's red and blue are its green.
    const float before[5] = {m_inBg.a, m_inBg.b, m_inBg.g, m_inBg.r, m_inBg.z};
    const float after[5] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r, m_bg.z};
    // Bit i stands for entry i, so both arrays must keep the mask's channel order, alpha, blue,
    // green, red, depth: a change in blue and depth gives 2 + 16 = 18.
    int changed = 0;
    for (int i = 0; i < 5; i++)
        if (before[i] != after[i]) changed |= 1 << i;
    // One changed colour value marks all three here: green alone, 4, becomes 14, so that red and
    // blue outside the domain are refilled too.
    if (isGrey(have) && (changed & RGB)) changed |= RGB;
    const int missing = want & ~have;
    if (!missing && !(want & changed)) return answer;
    Strip s;
    const int r = getStrip(out, 0, s);
    if (r == -2) return nullptr;
    if (r != 0) return answer;
    // Completion runs before the fill below, because a grey image's red and blue come from its
    // green, which outside the domain still holds the input's old background.
    if (missing) s.buf.expand(s.width(), s.bytes, m_bg, have, missing);
    // Outside the domain the input wrote its own background.
    if (want & changed) s.fillOutside(in->getDod(), m_bg, want & changed);
    return answer;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(SetBGColor, ZuiSetBGColor, ZUI_MONADIC_PLUGS, ZUI_SET_BG_COLOR_PLUGS)
