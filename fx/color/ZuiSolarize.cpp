// Solarize: red, green and blue folded about a value v. Type 0 (the low curve) gives 1 - x/v
// below v and (x - v)/(1 - v) from v up; any other type (the high curve) x/v below v and
// 1 - (x - v)/(1 - v) from v up. v 0 with the low curve and v 1 with the high one leave the
// channels as they are; alpha and depth always pass.
#include "ZuiRange.h"

ZUI_DEFINE_NODE_CLASS(ZuiSolarize, "Solarize", ZuiLookup);

ZuiSolarize::ZuiSolarize() {
    addPlugs();
    for (int c = 1; c < 4; c++) {
        defId(c)->addDependency(getValue());
        defId(c)->addDependency(getThresholdType());
    }
    setDefId(0, ZuiName());
}

int ZuiSolarize::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        m_value = getValue()->asFloat();
        m_high = getThresholdType()->asInt() != 0;
        const bool same = m_high ? m_value == 1.0f : m_value == 0.0f;
        const ZuiName id =
            same ? ZuiName()
                 : ZuiName::sprintf("%s(%g,%i)", className().text(), double(m_value), m_high);
        for (int c = 1; c < 4; c++) setDefId(c, id);
        setDefId(0, ZuiName());
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

float ZuiSolarize::fofx(float x, int c) const {
    if (c < 1 || c > 3) return x;
    const float v = m_value;
    float low;
    if (v == 0.0f)
        low = x;
    else if (v == 1.0f)
        low = 1.0f - x;
    else
        low = x < v ? 1.0f - x / v : (x - v) / (1.0f - v);
    return m_high ? 1.0f - low : low;
}

ZUI_CREATOR(Solarize, ZuiSolarize, ZUI_MONADIC_PLUGS, ZUI_SOLARIZE_PLUGS)
