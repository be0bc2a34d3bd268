// Color: an image of one colour everywhere, of a given size and depth. Its whole frame is
// its background pixel (red, green, blue, alpha, depth), so it has an empty domain of
// definition and no channels of its own: a consumer takes every channel it asks for from the
// background pixel. At colour zero its identity is "Black(width,height,bytes)".
//
// The mask and ignore hooks build it inside themselves, as the zero image beside a generator;
// no script function makes it yet.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"
#include "ZuiPlugTable.h"

#define ZUI_COLOR_PLUGS(P)                                                                    \
    P(Width, "width", Int, "width", 0)                                                        \
    P(Height, "height", Int, "height", 0)                                                     \
    P(Bytes, "bytes", Int, "1", 0)                                                            \
    P(Red, "red", Float, "0", 0)                                                              \
    P(Green, "green", Float, "0", 0)                                                          \
    P(Blue, "blue", Float, "0", 0)                                                            \
    P(Alpha, "alpha", Float, "0", 0)                                                          \
    P(Depth, "depth", Float, "0", 0)

class ZuiColor : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_COLOR_PLUGS)
    // "Color", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiColor();
    ~ZuiColor() override;
    int eval(ZuiPlug* p) override;
    // The image before the retiming: its time range (open at both ends unless connected) is
    // the clip's frame range.
    ZuiIPlug* getClip() const { return m_out; }
};
