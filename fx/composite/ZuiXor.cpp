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
}

ZuiXor::~ZuiXor() {}

int ZuiXor::eval(ZuiPlug* p) {
    if (p == m_cacheOut->oBuf()) {
        // Before the strip is worked: the alpha of each input, from its background when its
        // rows carry none.
        auto alphaOf = [](ZuiIPlug* k, Alpha& a) {
            a.has = (k->getActive() & ZuiIBuf::Alpha) != 0;
            a.value = a.has ? 0.0f : k->getBPixel().a;
        };
        alphaOf(getIn1(), m_fgAlpha);
        alphaOf(getIn2(), m_bgAlpha);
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
