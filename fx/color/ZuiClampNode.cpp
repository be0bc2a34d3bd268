// Clamp: each of red, green, blue and alpha held to its low and high values. Its definition
// ids are never null, so a Clamp always has its own identity, even where its tables come out
// as the identity (lo 0, hi 1 at 8 and 16 bits) and the pixels pass unchanged.
#include "ZuiRange.h"

ZUI_DEFINE_NODE_CLASS(ZuiClampNode, "Clamp", ZuiLookup);

ZuiClampNode::ZuiClampNode() {
    addPlugs();
    for (int c = 0; c < 4; c++) {
        defId(c)->addDependency(loPlug(c));
        defId(c)->addDependency(hiPlug(c));
    }
}

int ZuiClampNode::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        for (int c = 0; c < 4; c++) {
            m_lo[c] = loPlug(c)->asFloat();
            m_hi[c] = hiPlug(c)->asFloat();
            setDefId(c, ZuiName::sprintf("%s(%g,%g)", className().text(), double(m_lo[c]),
                                         double(m_hi[c])));
        }
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

ZUI_CREATOR(Clamp, ZuiClampNode, ZUI_MONADIC_PLUGS, ZUI_CLAMP_PLUGS)
