// Color: an image of one colour (red, green, blue, alpha and depth), of a given size and
// depth; Black is the same node with a zero colour. The colour is held quantised to the
// output depth, so a value that rounds to zero is zero. A colour equal to the background
// pixel (all zero) makes an image with an empty domain of definition and no channels, whose
// identity is "Black(width,height,bytes)", so consumers can skip it; any other colour covers
// the whole frame.
//
// The mask and ignore hooks build one inside themselves as the zero image beside a generator,
// with its size and depth connected to another image's and pixel units of 1.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"
#include "ZuiPlugTable.h"

#define ZUI_COLOR_PLUGS(P)                                                                    \
    P(Width, "width", Int, nullptr, 0)                                                        \
    P(Height, "height", Int, nullptr, 0)                                                      \
    P(Bytes, "bytes", Int, nullptr, 0)                                                        \
    P(Red, "red", Float, "0", 0)                                                              \
    P(Green, "green", Float, "0", 0)                                                          \
    P(Blue, "blue", Float, "0", 0)                                                            \
    P(Alpha, "alpha", Float, "0", 0)                                                          \
    P(Depth, "depth", Float, "0", 0)                                                          \
    P(ColorLoaded, "_color", Int, nullptr, Output | Hidden)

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
    // The colour as the image holds it (a, b, g, r, z), quantised to the output depth; valid
    // once _color is.
    const ZuiBPixel& getColorPixel() const { return m_color; }

private:
    bool isBlack() const;

    ZuiBPixel m_color;
};

extern "C" {
ZuiIPlug* Black(const char* width, const char* height, const char* bytes);
ZUI_CREATOR_DECL(Color, ZUI_COLOR_PLUGS);
}
