// Screen: each asked channel of red, green, blue and alpha becomes a + b - a*b of the two
// inputs' values, which brightens like two projections laid on one screen. Depth is the
// Foreground's.
#pragma once

#include "ZuiDiadic.h"

class ZuiScreen : public ZuiDiadic {
public:
    ZuiScreen();
    ~ZuiScreen() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();
};

// Script function: a Screen under the current root of `foreground` and `background`, its
// clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Screen, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
