// Common: the snapshot of the mode and tolerances, the identity's arguments and the script
// function; the kernel is in the header.
#include "ZuiCommon.h"

#include "ZuiClassName.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiCommon, "Common", ZuiDiadic);

const char* const ZuiCommon::modeNames[5] = {"show", "hide", "white", "black", "proportional"};

ZuiCommon::ZuiCommon() {
    addPlugs();
    m_cacheOut->cacheId()->addDependencies({getMode(), getRTol(), getGTol(), getBTol(), getATol()});
}

ZuiCommon::~ZuiCommon() {}

int ZuiCommon::eval(ZuiPlug* p) {
    if (p == getIn1CreateChannels() || p == getIn2CreateChannels())
        p->set(ZuiIBuf::maskToStr(ZuiIBuf::RGBA));
    return ZuiDiadicOp::eval(p);
}

void ZuiCommon::prepare() {
    m_mode = std::clamp(getMode()->asInt(), 0, 4);
    m_tol[0] = getATol()->asFloat();
    m_tol[1] = getBTol()->asFloat();
    m_tol[2] = getGTol()->asFloat();
    m_tol[3] = getRTol()->asFloat();
}

std::string ZuiCommon::identityArguments() {
    // The mode and tolerances as used, not the arguments as given.
    return argumentsText("%d,%g,%g,%g,%g", m_mode, double(m_tol[3]), double(m_tol[2]),
                         double(m_tol[1]), double(m_tol[0]));
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Common, ZuiCommon, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COMMON_PLUGS)
