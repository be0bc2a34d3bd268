// Xor: the channels asked of each input and the script function; the kernel is in the header.
#include "ZuiXor.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiXor, "Xor", ZuiDiadic);

namespace {

// Whether the kernel computes all four channels with the matte rule while the request has no
// alpha: two or three colour channels without alpha.
bool xorNeedsAlpha(int m) {
    const int colour = m & ZuiIBuf::RGB;
    return !(m & ZuiIBuf::Alpha) && colour != 0 && (colour & (colour - 1)) != 0;
}

} // namespace

ZuiXor::ZuiXor() {
    addPlugs();
    getIn1()->mask()->addDependency(getUseMatte());
    getIn2()->mask()->addDependency(getUseMatte());
    getIn1CreateChannels()->addDependency(getUseMatte());
    getIn2CreateChannels()->addDependency(getUseMatte());
}

ZuiXor::~ZuiXor() {}

int ZuiXor::eval(ZuiPlug* p) {
    if ((p == getIn1CreateChannels() || p == getIn2CreateChannels()) &&
        getUseMatte()->asInt() != 0) {
        // The matte rule reads both alphas: an input without alpha is given its background's.
        p->set(
            ZuiIBuf::maskToStr(m_in->getActive() | getBackground()->getActive() | ZuiIBuf::Alpha));
    }
    if (p == getIn1()->mask() || p == getIn2()->mask()) {
        // The matte rule reads both alphas, also when colour alone is asked.
        const int m = m_cacheOut->getMask();
        ZuiIPlug* k = p == getIn1()->mask() ? getIn1() : getIn2();
        if (getUseMatte()->asInt() != 0 && xorNeedsAlpha(m))
            p->set((m | ZuiIBuf::Alpha) & k->getActive());
    }
    return ZuiDiadicOp::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Xor, ZuiXor, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_XOR_PLUGS)
