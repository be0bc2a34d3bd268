// The background colour: replaces the background values named in "mask" (letters r, g, b,
// a, z, either case; others ignored) by "red", "green", "blue", "alpha" and "depth". The
// background is every pixel outside the domain of definition and every channel the image
// does not carry. The new background is held to the image's depth (depth values are not), so
// that an empty mask on a background between two levels changes the image. Inside the domain
// the pixels stay as the input wrote them; outside it, and in the requested channels the
// input lacks, they take the new background (a grey image's red and blue are copies of its
// green inside the domain). A grey image whose new background colour is not grey becomes a
// colour one. A light operator: no worker threads.
#pragma once

#include "ZuiFx.h"

#define ZUI_SET_BG_COLOR_PLUGS(P)                                                                  \
    P(Mask, "mask", String, "", Id)                                                                \
    P(Red, "red", Float, "0", Id)                                                                  \
    P(Green, "green", Float, "0", Id)                                                              \
    P(Blue, "blue", Float, "0", Id)                                                                \
    P(Alpha, "alpha", Float, "0", Id)                                                              \
    P(Depth, "depth", Float, "0", Id)

class ZuiSetBGColor : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SET_BG_COLOR_PLUGS)
    ZuiSetBGColor();
    ~ZuiSetBGColor() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

private:
    ZuiIBuf* serve();

    ZuiBPixel m_bg;
    ZuiBPixel m_inBg;
};

// Script function: a background colour under the current root reading `image`; answers its
// output.
ZUI_CREATOR_DECL(SetBGColor, ZUI_MONADIC_PLUGS, ZUI_SET_BG_COLOR_PLUGS);
