// Gamma: red, green, blue and alpha raised to 1 / gamma. A negative float value keeps its
// sign; a gamma of 0 or less makes the channel 0. Depth is left as it is.
#include "ZuiArithmetic.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiGamma, "Gamma", ZuiLookup);

ZuiGamma::ZuiGamma() {
    addPlugs();
    for (int c = 0; c < 4; c++) defId(c)->addDependency(m_table[zuiLookupRow(c)]);
}

int ZuiGamma::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        for (int c = 0; c < 4; c++) {
            const float g = m_table[zuiLookupRow(c)]->asFloat();
            m_exponent[c] = g == 0.0f ? 0.0f : 1.0f / g;
            setDefId(c, m_exponent[c] == 1.0f ? ZuiName()
                                              : valueId(className().text(), m_exponent[c]));
        }
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

float ZuiGamma::fofx(float x, int c) const {
    const float v = m_exponent[c];
    if (v <= 0.0f) return 0.0f;
    // In double, rounded to float once.
    if (x >= 0.0f) return float(std::pow(double(x), double(v)));
    return -float(std::pow(double(-x), double(v)));
}

ZUI_CREATOR(Gamma, ZuiGamma, ZUI_MONADIC_PLUGS, ZUI_GAMMA_PLUGS)
