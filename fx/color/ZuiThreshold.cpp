// Threshold: a value at or below its channel's threshold t becomes 0, the others c + (1 - c) x
// for the crush c; a soft clip s > 0 replaces the cut by the biased gain curve through
// (t, t) of gain 1 / s^4, multiplied in. Crush 0 with a threshold at or below 0 leaves an 8-bit
// or 16-bit channel as it is; a float channel still loses its values at or below 0.
#include "ZuiRange.h"

#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiThreshold, "Threshold", ZuiLookup);

ZuiThreshold::ZuiThreshold() {
    addPlugs();
    for (int c = 0; c < 4; c++) {
        defId(c)->addDependency(m_table[3 - c]);
        defId(c)->addDependency(getCrush());
        defId(c)->addDependency(getSoftClip());
        defId(c)->addDependency(getIn()->bytes());
    }
}

int ZuiThreshold::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        m_crush = getCrush()->asFloat();
        m_softClip = getSoftClip()->asFloat();
        const float s2 = m_softClip * m_softClip;
        m_gain = m_softClip > 0.0f ? 1.0f / (s2 * s2) : 0.0f;
        const bool isFloat = getIn()->getBytes() == 4;
        for (int c = 0; c < 4; c++) {
            m_t[c] = m_table[3 - c]->asFloat();
            const bool same = m_crush == 0.0f && m_t[c] <= 0.0f && !isFloat;
            setDefId(c, same ? ZuiName()
                             : ZuiName::sprintf("%s(%.10g,%.10g,%.10g)", className().text(),
                                                double(m_t[c]), double(m_crush),
                                                double(m_softClip)));
        }
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

float ZuiThreshold::fofx(float x, int c) const {
    if (c > 3) return x;
    const float y = m_crush + (1.0f - m_crush) * x;
    if (m_softClip <= 0.0f) return x > m_t[c] ? y : 0.0f;
    return y * ZuiBiasedGain(x, m_gain, m_t[c]);
}

ZUI_CREATOR(Threshold, ZuiThreshold, ZUI_MONADIC_PLUGS, ZUI_THRESHOLD_PLUGS)
