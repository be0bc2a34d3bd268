// Max and Min: the strength and the script functions; the kernel is in the header.
#include "ZuiMaxMin.h"

#include "ZuiClassName.h"
#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiMaxNode, "Max", ZuiDiadic);
ZUI_DEFINE_NODE_CLASS(ZuiMinNode, "Min", ZuiDiadic);

ZuiMaxMin::ZuiMaxMin(bool larger) : m_larger(larger) {
    addPlugs();
    m_cacheOut->cacheId()->addDependency(getPercent());
    getEffect()->addDependency(getPercent());
}

ZuiMaxMin::~ZuiMaxMin() {}

void ZuiMaxMin::prepare() {
    m_fraction = ZuiRound(getPercent()->asFloat() * 0.01f, 3);
}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(Max, ZuiMaxNode, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MAXMIN_PLUGS)

ZUI_CREATOR(Min, ZuiMinNode, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MAXMIN_PLUGS)
