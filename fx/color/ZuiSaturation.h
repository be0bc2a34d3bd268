// The saturation operator: pushes every colour channel away from the pixel's luminance
// (0.3 r + 0.59 g + 0.11 b), or pulls it toward it, by one factor: c = L + value (c - L).
// 1 leaves the image as it is and passes the input's identity on; 0 writes the luminance into
// green and declares the image grey (green without red and blue); above 1 the colours grow
// stronger. 8-bit and 16-bit results are rounded and held to the range, float results are
// not clamped. Only an image of all three colour channels changes; alpha and depth pass. It
// works in place in the rows the input fills, over the worker pool.
#pragma once

#include "ZuiFx.h"

#define ZUI_SATURATION_PLUGS(P) P(Value, "value", Float, "1", Id)

class ZuiSaturation : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SATURATION_PLUGS)
    ZuiSaturation();
    ~ZuiSaturation() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

private:
    ZuiIBuf* serve();

    float m_saturation = 1.0f;
    ZuiBPixel m_bg;
};

// Script function: a saturation operator under the current root reading `image`.
ZUI_CREATOR_DECL(Saturation, ZUI_MONADIC_PLUGS, ZUI_SATURATION_PLUGS);
