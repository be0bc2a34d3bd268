// The colour-space converter: one class for the ten conversions between RGB and CMY, HLS,
// HSV, YUV or YIQ, each made by its own script function and saved under that name
// (RGBToHSV, HSVToRGB, ...). The three components of the other space travel in the red,
// green and blue places in the order of the space's name (hue in red, saturation in green,
// value in blue for HSV); alpha and depth pass through. The conversions are the image core's
// (ZuiIBuf's colour spaces), run in place in the rows the input fills, over the worker pool.
// The HLS conversions carry the three weights of their lightness.
//
// The description: an image of all three colour channels, or a grey one (green only, whose
// red and blue are copies of green), comes out in colour; one with one or two colour channels
// otherwise comes out without colour. The background pixel is converted like the pixels; when
// it converts to itself, only the part of a strip inside the domain of definition is
// converted.
#pragma once

#include "ZuiFx.h"

#define ZUI_SPACE_PLUGS(P)                                                                         \
    P(RWeight, "rWeight", Float, "0.3", Id)                                                        \
    P(GWeight, "gWeight", Float, "0.59", Id)                                                       \
    P(BWeight, "bWeight", Float, "0.11", Id)

class ZuiSpace : public ZuiMonadic {
public:
    // The weight rows exist only on the HLS conversions.
    ZUI_PLUG_TABLE(ZUI_SPACE_PLUGS)
    enum Space { RGB = 0, CMY = 1, HLS = 2, HSV = 3, YUV = 4, YIQ = 5 };

    ZuiSpace(int from = RGB, int to = CMY);
    ~ZuiSpace() override;
    int eval(ZuiPlug* p) override;
    // The class is registered as "Space"; a node answers its conversion's name ("RGBToHSV"),
    // under which it is saved, shown and made again.
    static const ZuiName& thisClassName();
    ZuiName className() const override { return m_name; }
    ZuiNode* instantiate() const override;

    int from() const { return m_from; }
    int to() const { return m_to; }
    bool hasWeights() const { return m_from == HLS || m_to == HLS; }
    // The name of a space number ("RGB", "CMY", "HLS", "HSV", "YUV", "YIQ"), or null.
    static const char* spaceName(int space);

private:
    ZuiName identity();
    void convertBackground();
    ZuiIBuf* serve();

    int m_from, m_to;
    ZuiName m_name;
    ZuiBPixel m_bg;
    bool m_bgUnchanged = false;
    int m_inColour = 0;
};

// Script functions: a converter under the current root reading its image; answer its output.
// The HLS conversions take the weight rows, the others no argument.
#define ZUI_SPACE_WEIGHT_ARGS(A) A(RWeight) A(GWeight) A(BWeight)
ZUI_CREATOR_OF_ARGS_DECL(RGBToCMY, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(CMYToRGB, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(RGBToHSV, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(HSVToRGB, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(RGBToHLS, ZUI_MONADIC_PLUGS, ZUI_SPACE_WEIGHT_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(HLSToRGB, ZUI_MONADIC_PLUGS, ZUI_SPACE_WEIGHT_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(RGBToYUV, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(YUVToRGB, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(RGBToYIQ, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
ZUI_CREATOR_OF_ARGS_DECL(YIQToRGB, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
