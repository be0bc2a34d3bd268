// The channel fill: gives the channels named in "channels" (letters r, g, b, a, z, either
// case; others ignored) the one value "value" (1 is full scale). A channel that ends up the
// same in every pixel is expressed through the background pixel and left inactive, as the
// image core represents a uniform channel: alpha and depth always, and red, green and blue
// when all three are set. Colour channels that stay active are written in place in the
// caller's strip, split over the worker pool; a grey image with one colour channel set
// becomes a colour one. Requested channels the output lacks are completed from its
// background pixel. No channel named: the input passes through with its identity (its
// background pixel is still held to its depth).
#pragma once

#include "ZuiFx.h"

#define ZUI_SET_PLUGS(P)                                                                           \
    P(Channels, "channels", String, "", Id)                                                        \
    P(Value, "value", Float, "0", Id)

class ZuiSet : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SET_PLUGS)
    ZuiSet();
    ~ZuiSet() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

private:
    ZuiIBuf* serve();

    int m_set = 0;
    float m_value = 0;
    ZuiBPixel m_bg;
};

// Script function: a channel fill under the current root reading `image`; answers its output.
ZUI_CREATOR_DECL(Set, ZUI_MONADIC_PLUGS, ZUI_SET_PLUGS);
