// Mult: each channel, depth included, multiplied by a factor. A factor of 0 makes its channel
// uniform 0, which leaves the active channels even at float depth.
#include "ZuiArithmetic.h"

ZUI_DEFINE_NODE_CLASS(ZuiMult, "Mult", ZuiLookup);

ZuiMult::ZuiMult() {
    addPlugs();
    for (int c = 0; c < 5; c++) defId(c)->addDependency(valuePlug(c));
}

int ZuiMult::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0)
        for (int c = 0; c < 5; c++) {
            m_v[c] = valuePlug(c)->asFloat();
            if (m_v[c] == 0.0f)
                m_zeroChannels |= 1 << c;
            else
                m_zeroChannels &= ~(1 << c);
            setDefId(c, m_v[c] == 1.0f ? ZuiName() : valueId(className().text(), m_v[c]));
        }
    return ZuiLookup::eval(p);
}

ZUI_CREATOR(Mult, ZuiMult, ZUI_MONADIC_PLUGS, ZUI_MULT_PLUGS)
