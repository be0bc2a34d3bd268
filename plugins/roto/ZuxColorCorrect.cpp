// Colour correction by ranges: the cached settings, the identity and the definition ids, the
// transfer function and the script function.
#include "ZuxColorCorrect.h"

#include "ZuiMath.h"

#include <cmath>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuxColorCorrect, "CCorrect", ZuiLookup);

ZuxColorCorrect::ZuxColorCorrect() {
    addPlugs();
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 16; k++) defId(c)->addDependency(controlPlug(k / 4, k % 4, c));
        defId(c)->addDependencies({getMin(), getMax()});
    }
    setDefId(4, ZuiName());
}

ZuxColorCorrect::~ZuxColorCorrect() {}

int ZuxColorCorrect::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == out->cacheId()) {
        getEffectiveInput();
        const ZuiName in = m_in->getCacheId();
        readSettings();
        double values[PlugCount];
        for (int k = 0; k < Min; k++) values[k] = m_v[3 - k % 4][k / 4];
        values[Min] = m_blend.lowStart;
        values[Max] = m_blend.highEnd;
        // Not the arguments: the values the pass reads, after the settings are combined.
        p->set(makeIdentity("%s(%s,%s)", thisClassName().text(), in.text(),
                            zuiKeyNumbers(values, PlugCount).c_str()));
        // The identity stands: the base would make its own of the lookup ids.
        return ZuiShortcut::eval(p);
    }
    if (defIdChannel(p) >= 0 && defIdChannel(p) < 4) {
        out->cacheId()->asVoid(); // brings the cached values up to date
        for (int c = 0; c < 4; c++) setDefId(c, description(c));
    }
    return ZuiLookup::eval(p);
}

void ZuxColorCorrect::readSettings() {
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 16; k++) {
            const float v = ZuiRound(controlPlug(k / 4, k % 4, c)->asFloat(), 4);
            m_v[c][k] = k % 4 == Gamma ? 1.0f + (1.0f - v) : v;
        }
    m_blend.lowStart = ZuiRound(getMin()->asFloat(), 4);
    m_blend.highEnd = ZuiRound(getMax()->asFloat(), 4);
}

ZuiName ZuxColorCorrect::description(int c) const {
    double values[18];
    for (int k = 0; k < 16; k++) values[k] = m_v[c][k];
    values[16] = float(m_blend.lowStart);
    values[17] = float(m_blend.highEnd);
    return ZuiName::sprintf("%s(%s)", thisClassName().text(), zuiKeyNumbers(values, 18).c_str());
}

float ZuxColorCorrect::applyGamma(float value, float gPrime) {
    if (gPrime == 1.0f) return value;
    if (gPrime <= 0.0f || value <= 0.0f) return 0.0f;
    return float(std::pow(double(value), 1.0 / double(gPrime)));
}

float ZuxColorCorrect::fofx(float x, int c) const {
    const float* k = m_v[c];
    const float u = 1.0f - x;
    const float low = rangeStep(u, k + 4 * Low), mid = rangeStep(u, k + 4 * Mid),
                high = rangeStep(u, k + 4 * High);
    const float w = float(m_blend.weight(x, low, mid, high));
    return rangeStep(1.0f - w, k + 4 * Overall);
}

ZUI_CREATOR(CCorrect, ZuxColorCorrect, ZUI_MONADIC_PLUGS, ZUI_CCORRECT_PLUGS)
