// Colour matching: the cached settings, the identity and the definition ids, the transfer
// function and the script function.
#include "ZuiColorMatch.h"

#include "ZuiMath.h"

#include <cmath>
#include <limits>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiColorMatch, "ColorMatch", ZuiLookup);

namespace {

// (1 - y) to the power 1 / g′: the C library's power (a whole exponent also takes a negative
// base); a g′ of 0 takes the limit of an exponent growing without bound.
double gammaPower(double base, float gPrime) {
    const double e =
        gPrime == 0.0f ? std::numeric_limits<double>::infinity() : 1.0 / double(gPrime);
    return std::pow(base, e);
}

} // namespace

ZuiColorMatch::ZuiColorMatch() {
    addPlugs();
    ZuiPlug* values = getValues();
    for (int k = 0; k < Values; k++) values->addDependency(m_table[k]);
    m_out->cacheId()->addDependency(values);
    for (int c = 0; c < 4; c++) defId(c)->addDependency(values);
    setDefId(4, ZuiName());
}

ZuiColorMatch::~ZuiColorMatch() {}

int ZuiColorMatch::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == getValues()) {
        readSettings();
        p->set(1);
    } else if (p == out->cacheId()) {
        getValues()->asVoid();
        getEffectiveInput();
        double values[Values];
        for (int k = 0; k < Min; k++) values[k] = m_v[3 - k % 4][k / 4];
        values[Min] = m_blend.lowStart;
        values[Max] = m_blend.highEnd;
        // Not the arguments: the values the pass reads, after the settings are combined.
        p->set(makeIdentity("%s(%s,%s)", thisClassName().text(), m_in->getCacheId().text(),
                            zuiKeyNumbers(values, Values).c_str()));
        // The identity stands: the base would make its own of the lookup ids.
        return ZuiShortcut::eval(p);
    } else if (defIdChannel(p) >= 0 && defIdChannel(p) < 4) {
        getValues()->asVoid();
        for (int c = 0; c < 4; c++) setDefId(c, description(c));
    }
    return ZuiLookup::eval(p);
}

void ZuiColorMatch::readSettings() {
    for (int c = 0; c < 4; c++) {
        float* v = m_v[c];
        for (int s = LowS; s <= Add; s++) v[s] = ZuiRound(settingPlug(s, c)->asFloat(), 4);
        v[Gamma] = 1.0f + (1.0f - v[Gamma]);
        m_active[c] = !(v[LowS] == v[LowD] && v[MidS] == v[MidD] && v[HighS] == v[HighD] &&
                        v[Contrast] == 1.0f && v[Gamma] == 1.0f && v[Mult] == 1.0f &&
                        v[Add] == 0.0f);
    }
    m_blend.lowStart = ZuiRound(getMin()->asFloat(), 4);
    m_blend.highEnd = ZuiRound(getMax()->asFloat(), 4);
}

ZuiName ZuiColorMatch::description(int c) const {
    if (!m_active[c]) return ZuiName();
    const float* v = m_v[c];
    const double values[9] = {v[LowS] - v[LowD],
                              v[MidS] - v[MidD],
                              v[HighS] - v[HighD],
                              v[Contrast],
                              v[Gamma],
                              v[Mult],
                              v[Add],
                              m_blend.lowStart,
                              m_blend.highEnd};
    return ZuiName::sprintf("%s(%s)", thisClassName().text(), zuiKeyNumbers(values, 9).c_str());
}

float ZuiColorMatch::fofx(float x, int c) const {
    if (!m_active[c]) return x;
    const float* v = m_v[c];
    const float low = v[LowD] - v[LowS], mid = v[MidD] - v[MidS], high = v[HighD] - v[HighS];
    const float y = x + float(m_blend.weight(x, low, mid, high));
    const float p = float(gammaPower(1.0 - double(y), v[Gamma]));
    const float z = v[Contrast] * (1.0f - p) + (1.0f - v[Contrast]) * 0.5f;
    return z * v[Mult] + v[Add];
}

ZUI_CREATOR(ColorMatch, ZuiColorMatch, ZUI_MONADIC_PLUGS, ZUI_COLORMATCH_PLUGS)
