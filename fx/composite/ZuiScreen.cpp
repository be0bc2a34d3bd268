// Screen: its registration and script function; the kernel is in the header.
#include "ZuiScreen.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiScreen, "Screen", ZuiDiadic);

ZuiScreen::ZuiScreen() {}

ZuiScreen::~ZuiScreen() {}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Screen, ZuiScreen, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
