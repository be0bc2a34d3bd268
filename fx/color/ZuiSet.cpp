// The channel fill: its identity, background pixel and channels, and what it asks of its
// input; the base fills the caller's strip in place.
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
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    out->active()->addDependency(out->bPixel());
    out->bPixel()->addDependency(in->bytes());
    in->mask()->addDependency(in->active());
}

ZuiSet::~ZuiSet() {}

void ZuiSet::prepare() {
    const ZuiName text = getChannels()->asString();
    m_set = text.isNull() ? 0 : ZuiIBuf::strToMask(text.text());
    m_value = getValue()->asFloat();
}

ZuiName ZuiSet::changedIdentity() {
    if (!m_set) return m_in->getCacheId();
    return makeIdentity("%s(%s,\"%s\",%.10g)", className().text(), m_in->getCacheId().text(),
                        ZuiIBuf::maskToStr(m_set).text(), double(m_value));
}

// The channels asked that are not set, of those the input has; a grey input's green also
// while it makes some colour channel that is not set.
int ZuiSet::askOfInput(int want) {
    const int have = m_in->getActive();
    int m = want & ~m_set & have;
    if (isGrey(have) && (m_set & RGB) != RGB) m |= ZuiIBuf::Green;
    return m;
}

void ZuiSet::background(ZuiBPixel& bg, int bytes) {
    float* v[5] = {&bg.a, &bg.b, &bg.g, &bg.r, &bg.z};
    for (int i = 0; i < 5; i++)
        if (m_set & (1 << i)) *v[i] = m_value;
    bg.quantize(bytes);
}

int ZuiSet::activeChannels(int have) {
    const ZuiBPixel bg = m_result->getBPixel();
    int a = have;
    if ((m_set & RGB) == RGB)
        a &= ~RGB;
    else if (isGrey(have) && (m_set & RGB))
        a |= RGB;
    a &= ~(m_set & (ZuiIBuf::Alpha | ZuiIBuf::Depth));
    if ((a & RGB) && (bg.g != bg.r || bg.b != bg.r)) a |= RGB;
    return a;
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Set, ZuiSet, ZUI_MONADIC_PLUGS, ZUI_SET_PLUGS)
