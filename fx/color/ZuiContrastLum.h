// The luminance contrast operator: changes the contrast of an image on its luminance while
// keeping each pixel's colour ratios. The pixel's luminance x goes through a contrast curve
// y(x), a line of slope |value| through (center, center), and red, green and blue are
// multiplied by the gain y(x) / x. With softClip above 0 (held to 0..1) the line's ends bend
// smoothly into 0 and 1 instead of being cut off; a negative value turns the curve upside
// down (1 - y), inverting the tones; 0 makes a flat grey of `center`. A value of 1 passes the
// image and its identity through.
//
// 8-bit and 16-bit images read the gain from a table of 65536 entries (entry i the gain at
// i / 65535), built on the evaluating thread once per parameter set and indexed by the integer
// luminance 77 r + 151 g + 28 b (shifted by 8 at 16 bits; green itself, times 257 at 8 bits,
// for a grey image); float images compute the curve per pixel, without clamping. It works in
// place in the rows the input fills, over the worker pool.
#pragma once

#include "ZuiFx.h"

#include <vector>

#define ZUI_CONTRAST_LUM_PLUGS(P)                                                                  \
    P(Value, "value", Float, "1", Id)                                                              \
    P(Center, "center", Float, "0.5", Id)                                                          \
    P(SoftClip, "softClip", Float, "0", Id)

// The contrast curve of one parameter set.
struct ZuiContrastCurve {
    float contrast = 1, pivot = 0.5f, soft = 0;
    float lowKnee = 0, lowY = 0, lowExp = 1;
    float highKnee = 1, highScale = 0, highExp = 1;
    bool invert = false;

    // The curve's parameters from the operator's arguments (softClip held to 0..1).
    void set(float value, float center, float softClip);
    // The curve at x: the lower bend, the upper bend or the line, upside down when inverted.
    float at(float x) const;
};

class ZuiContrastLum : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_CONTRAST_LUM_PLUGS)
    ZuiContrastLum();
    ~ZuiContrastLum() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    const ZuiContrastCurve& curve() const { return m_curve; }

private:
    bool passing() const { return m_curve.contrast == 1.0f && !m_curve.invert; }
    // The gain table of the integer depths, built when missing.
    void buildLookup();
    ZuiIBuf* serve();

    ZuiContrastCurve m_curve;
    std::vector<float> m_gains; // empty until an integer image needs it
    ZuiBPixel m_bg;
    bool m_bgUnchanged = false;
};

// Script function: a luminance contrast operator under the current root reading `image`.
ZUI_CREATOR_DECL(ContrastLum, ZUI_MONADIC_PLUGS, ZUI_CONTRAST_LUM_PLUGS);
