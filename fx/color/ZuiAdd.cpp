// Add: a value added to each channel, depth included.
#include "ZuiArithmetic.h"

// Its parent is the expression lookup's registered name, "Lookup", which no class of this
// library declares: the registration names it.
ZuiNode* ZuiAdd::instantiate() const {
    return new ZuiAdd;
}
ZuiName ZuiAdd::className() const {
    return thisClassName();
}
const ZuiName& ZuiAdd::thisClassName() {
    static const ZuiName registered("Add");
    return registered;
}
[[maybe_unused]] static const ZuiName zuiRegisteredZuiAdd =
    ZuiClassName::registerClassName(ZuiAdd::thisClassName(), ZuiName("Lookup"));

ZuiAdd::ZuiAdd() {
    addPlugs();
    for (int c = 0; c < 5; c++) defId(c)->addDependency(valuePlug(c));
}

int ZuiAdd::eval(ZuiPlug* p) {
    if (defIdChannel(p) >= 0)
        for (int c = 0; c < 5; c++) {
            m_v[c] = valuePlug(c)->asFloat();
            setDefId(c, m_v[c] == 0.0f ? ZuiName() : valueId(className().text(), m_v[c]));
        }
    return ZuiLookup::eval(p);
}

ZUI_CREATOR(Add, ZuiAdd, ZUI_MONADIC_PLUGS, ZUI_ADD_PLUGS)
