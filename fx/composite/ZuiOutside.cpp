// Outside: its domain's rule and its script function; the rest is the base it shares with
// Inside (ZuiInside.cpp).
#include "ZuiOutside.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiOutside, "Outside", ZuiDiadic);

ZuiOutside::ZuiOutside() : ZuiMatteHold(true) {
    getDodType()->set(1);
}

ZuiOutside::~ZuiOutside() {}

// ---------------------------------------------------------------------------------------
// Script function

extern "C" ZuiIPlug* Outside(ZuiPlug* foreground, ZuiPlug* background, const char* clipMode) {
    return ZuiFx::create<ZuiOutside>({foreground, background}, {clipMode});
}
