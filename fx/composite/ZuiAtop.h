// Atop: the Foreground held inside the Background's matte, laid over the Background; the
// result keeps the Background's shape and domain of definition.
#pragma once

#include "ZuiDiadic.h"

class ZuiAtop : public ZuiDiadic {
public:
    ZuiAtop();
    ~ZuiAtop() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();
};

// Script function: an Atop under the current root of `foreground` atop `background`, its
// clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Atop, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
