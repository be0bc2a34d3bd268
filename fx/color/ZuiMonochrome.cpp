// The monochrome operator: the normalised weights, its identity and background pixel.
#include "ZuiMonochrome.h"

#include "ZuiClassName.h"
#include "ZuiLumWeights.h"

ZUI_DEFINE_NODE_CLASS(ZuiMonochrome, "Monochrome", ZuiMonadic);

ZuiMonochrome::ZuiMonochrome() {
    addPlugs();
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

void ZuiMonochrome::prepare() {
    evalWeights();
    m_isColour = (m_in->getActive() & ZuiIBuf::RGB) == ZuiIBuf::RGB;
}

// Named by the weights as used (scaled to sum to 1, the defaults for none), not the arguments
// as given.
ZuiName ZuiMonochrome::changedIdentity() {
    const ZuiName id = m_in->getCacheId();
    return makeIdentity("%s(%s,%.10g,%.10g,%.10g)", className().text(), id.text(), double(m_w[0]),
                        double(m_w[1]), double(m_w[2]));
}

void ZuiMonochrome::background(ZuiBPixel& bg, int) {
    // Compared before it is held to single precision: a black background is always
    // unchanged, another grey one only when the weights sum to exactly 1.
    const double l = double(bg.r) * m_w[0] + double(bg.g) * m_w[1] + double(bg.b) * m_w[2];
    m_bgUnchanged = bg.r == l && bg.g == l && bg.b == l;
    bg.r = bg.g = bg.b = float(l);
}

int ZuiMonochrome::stripClip() {
    m_result->bPixel()->asVoid();
    return m_bgUnchanged ? 1 : 0;
}

ZUI_CREATOR(Monochrome, ZuiMonochrome, ZUI_MONADIC_PLUGS, ZUI_MONOCHROME_PLUGS)

ZUI_CREATOR_OF_ARGS(Luminance, ZuiMonochrome, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS)
