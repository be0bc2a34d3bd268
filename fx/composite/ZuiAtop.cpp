// Atop: its registration and script function; the kernel is in the header.
#include "ZuiAtop.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiAtop, "Atop", ZuiDiadic);

ZuiAtop::ZuiAtop() {}

ZuiAtop::~ZuiAtop() {}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Atop, ZuiAtop, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
