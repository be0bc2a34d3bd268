// Inside: the Foreground held inside the Background's matte (each channel times the
// Background's alpha). Only the Background's alpha is read; the output carries the channels
// the Foreground is conformed to. Outside (ZuiOutside.h) shares all but the factor and the
// domain's rule.
#pragma once

#include "ZuiDiadic.h"

// What Inside and Outside share: the Background's alpha alone is read, the Foreground is
// conformed to the channels zuiMatteCreatedChannels gives, the identity names both inputs
// and the clip mode, and every channel asked is multiplied by one factor of the Background's
// alpha: the alpha itself inside, its complement outside.
class ZuiMatteHold : public ZuiDiadic {
public:
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;

protected:
    explicit ZuiMatteHold(bool outside);

private:
    const bool m_outside;
};

class ZuiInside : public ZuiMatteHold {
public:
    ZuiInside();
    ~ZuiInside() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
};

// The channels the Foreground of Inside (outside 0) or Outside (outside 1) is conformed to:
// its own, with the colour (green alone for a grey background) and alpha of a background pixel
// that has them when the Background carries alpha; nothing but depth when the Background has
// no alpha and its background alpha wipes the Foreground out (0 for Inside, 1 for Outside).
int zuiMatteCreatedChannels(ZuiIPlug* foreground, ZuiIPlug* background, bool outside);

// Script function: an Inside under the current root of `foreground` inside `background`, its
// clip mode set from the text; answers its output.
ZUI_CREATOR_DECL(Inside, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS);
