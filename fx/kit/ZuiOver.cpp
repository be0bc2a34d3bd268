// Over: the pass-through of strips outside either input's domain when its background is
// transparent black, the identity's switches and the script function; the kernel is in the
// header.
#include "ZuiOver.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiOver, "Over", ZuiDiadic);

namespace {

bool overTransparentBlack(const ZuiBPixel& p) {
    return p.a == 0 && p.b == 0 && p.g == 0 && p.r == 0 && p.z == 0;
}

} // namespace

ZuiOver::ZuiOver() {
    addPlugs();
    getOutAMode()->addDependency(getIn1()->bPixel());
    getOutBMode()->addDependencies({getIn2()->bPixel(), getPreMultiply()});
}

ZuiOver::~ZuiOver() {}

int ZuiOver::eval(ZuiPlug* p) {
    if (p == getOutAMode()) {
        // Where the Foreground is transparent black the output is the Background.
        p->set(overTransparentBlack(getIn1()->getBPixel()) ? 1 : 2);
    } else if (p == getOutBMode()) {
        p->set(overTransparentBlack(getIn2()->getBPixel()) && getPreMultiply()->asInt() == 0 ? 0
                                                                                             : 2);
    }
    return ZuiDiadicOp::eval(p);
}

void ZuiOver::prepare() {
    m_pre = getPreMultiply()->asInt() != 0;
    m_add = getAddMattes()->asInt() != 0;
}

std::string ZuiOver::identityArguments() {
    return argumentsText("%d,%d", getPreMultiply()->asInt() != 0, getAddMattes()->asInt() != 0);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Over, ZuiOver, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_OVER_PLUGS)
