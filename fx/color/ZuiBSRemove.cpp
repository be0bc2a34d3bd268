// Blue-screen spill removal: the spill suppressor's limiting rule on a blue screen, without
// compensation.
#include "ZuiBSRemove.h"

ZUI_DEFINE_NODE_CLASS(ZuiBSRemove, "BSRemove", ZuiMonadic);

ZuiBSRemove::ZuiBSRemove() {
    addPlugs();
}

ZuiBSRemove::~ZuiBSRemove() {}

void ZuiBSRemove::prepare() {
    ZuiSpillRule& s = m_rule;
    s = ZuiSpillRule{};
    s.method = 0;
    s.spill = 1;
    s.partner = 2;
    s.rGain = getRGain()->asFloat();
    s.pGain = getGGain()->asFloat();
    s.compensate = false;
}

ZUI_CREATOR(BSRemove, ZuiBSRemove, ZUI_MONADIC_PLUGS, ZUI_BS_REMOVE_PLUGS)
