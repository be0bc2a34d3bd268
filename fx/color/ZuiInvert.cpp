// Invert: 1 - x on the channels named by letters r, g, b, a and z (either case).
#include "ZuiArithmetic.h"

ZUI_DEFINE_NODE_CLASS(ZuiInvert, "Invert", ZuiLookup);

ZuiInvert::ZuiInvert() {
    addPlugs();
    for (int c = 0; c < 5; c++) defId(c)->addDependency(getChannels());
}

int ZuiInvert::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        m_mask = ZuiIBuf::strToMask(getChannels()->asString().text());
        for (int c = 0; c < 5; c++) setDefId(c, (m_mask & (1 << c)) ? className() : ZuiName());
    }
    return ZuiLookup::eval(p);
}

ZUI_CREATOR(Invert, ZuiInvert, ZUI_MONADIC_PLUGS, ZUI_INVERT_PLUGS)
