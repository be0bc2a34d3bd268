// ZCompose: the identity's settings and the script function; the kernel is in the header.
#include "ZuiZCompose.h"

#include "ZuiClassName.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiZCompose, "ZCompose", ZuiDiadic);

ZuiZCompose::ZuiZCompose() {
    addPlugs();
    m_cacheOut->cacheId()->addDependencies({getInvert(), getTolerance()});
}

ZuiZCompose::~ZuiZCompose() {}

void ZuiZCompose::prepare() {
    m_invert = getInvert()->asInt();
    m_tolerance = std::fabs(getTolerance()->asFloat());
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(ZCompose, ZuiZCompose, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ZCOMPOSE_PLUGS)
