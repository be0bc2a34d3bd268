// Compress maps 0..1 onto lo..hi (the constant lo when lo = hi); Expand maps lo..hi onto 0..1
// (a step, 1 above lo, when lo = hi). A channel with lo 0 and hi 1 is left as it is.
#include "ZuiRange.h"

ZUI_DEFINE_NODE_CLASS(ZuiCompress, "Compress", ZuiLookup);
ZUI_DEFINE_NODE_CLASS(ZuiExpand, "Expand", ZuiCompress);

ZuiCompress::ZuiCompress() {
    addPlugs();
    for (int c = 0; c < 4; c++) {
        defId(c)->addDependency(loPlug(c));
        defId(c)->addDependency(hiPlug(c));
    }
}

int ZuiCompress::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0) {
        for (int c = 3; c >= 0; c--) {
            const float lo = loPlug(c)->asFloat(), hi = hiPlug(c)->asFloat();
            if (lo == 0.0f && hi == 1.0f) {
                m_kind[c] = None;
            } else if (lo == hi) {
                m_kind[c] = m_expand ? Step : Constant;
                m_a[c] = lo;
            } else {
                m_kind[c] = Linear;
                if (m_expand) {
                    m_b[c] = 1.0f / (hi - lo);
                    m_a[c] = -lo * m_b[c];
                } else {
                    m_a[c] = lo;
                    m_b[c] = hi - lo;
                }
            }
            setDefId(c, m_kind[c] == None ? ZuiName()
                                          : ZuiName::sprintf("%s(%g,%g)", className().text(),
                                                             double(lo), double(hi)));
        }
        setDefId(4, ZuiName());
    }
    return ZuiLookup::eval(p);
}

ZUI_CREATOR(Compress, ZuiCompress, ZUI_MONADIC_PLUGS, ZUI_CLAMP_PLUGS)

ZUI_CREATOR(Expand, ZuiExpand, ZUI_MONADIC_PLUGS, ZUI_CLAMP_PLUGS)
