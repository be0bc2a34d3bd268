// MultInv: 1 - (1 - x) × v per channel, depth included, v a percentage (100 changes nothing);
// with ignoreZero a value of 0 stays 0. The image multiply and divide build it inside
// themselves; no script makes it.
#include "ZuiArithmetic.h"

ZUI_DEFINE_NODE_CLASS(ZuiMultInv, "MultInv", ZuiLookup);

ZuiMultInv::ZuiMultInv() {
    addPlugs();
    for (int c = 0; c < 5; c++) defId(c)->addDependency(valuePlug(c));
    for (int c = 0; c < 4; c++) defId(c)->addDependency(getIgnoreZero());
}

int ZuiMultInv::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        m_ignoreZero = getIgnoreZero()->asInt();
        const char* prefix = m_ignoreZero ? "MIZ" : "MI";
        for (int c = 0; c < 5; c++) {
            m_v[c] = valuePlug(c)->asFloat() * 0.01f;
            setDefId(c, m_v[c] == 1.0f ? ZuiName() : valueId(prefix, m_v[c]));
        }
    }
    return ZuiLookup::eval(p);
}
