// Outside: its domain's rule and its script function; the rest is the base it shares with
// Inside (ZuiInside.cpp).
#include "ZuiOutside.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiOutside, "Outside", ZuiDiadic);

ZuiOutside::ZuiOutside() {}

ZuiOutside::~ZuiOutside() {}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Outside, ZuiOutside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
