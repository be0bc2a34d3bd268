// The matte divide (unpremultiply): red, green and blue of every pixel divided by its alpha,
// in place in the caller's strip, split over the worker pool; the background pixel is
// divided the same way. Where alpha is 0 the colour becomes full scale, or keeps its value
// with "ignoreZero" set; where alpha is full scale it is unchanged. An image without alpha,
// or without colour, passes through with its input's identity.
//
// At 8 and 16 bits the quotient c / (a / full scale) is rounded to single precision, then to
// the nearest level and clamped; float values are divided as they are, unclamped.
#pragma once

#include "ZuiFx.h"

#define ZUI_MDIV_PLUGS(P) P(IgnoreZero, "ignoreZero", Int, "0", Id)

class ZuiMatteDiv : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_MDIV_PLUGS)
    ZuiMatteDiv();
    ~ZuiMatteDiv() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Whether the last identity computation chose to divide (else the node passes through).
    bool isDividing() const { return m_active; }

private:
    ZuiIBuf* serve();

    bool m_active = false;
    int m_ignoreZero = 0;
    ZuiBPixel m_bg;
};

// Script function: a matte divide under the current root reading `image`; answers its output.
ZUI_CREATOR_DECL(MDiv, ZUI_MONADIC_PLUGS, ZUI_MDIV_PLUGS);
