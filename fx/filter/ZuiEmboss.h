// Emboss: an image turned into a grey relief. Its luminance (0.3 r + 0.59 g + 0.11 b, or the
// grey of a grey image) is a height field, scaled by `gain`, shaded by a distant light at
// `azimuth` (in the image plane, degrees counter-clockwise from +x) and `elevation` (above
// the plane): each pixel's shade is the light's cosine with the surface normal, made from
// the luminance differences across the pixel (left minus right, below minus above). A flat
// area has the shade sin(elevation). The output is grey (green, red and blue the shade),
// with the input's alpha and depth; float shades are not clamped.
//
// A line filter with a float window of three lines and one pixel of margin, edges copied at
// the image border; each window line is made luminance once, when it is loaded.
#pragma once

#include "ZuiMLines.h"

#define ZUI_EMBOSS_PLUGS(P)                                                                        \
    P(Gain, "gain", Float, "1", Id)                                                                \
    P(Azimuth, "azimuth", Float, "0", Id)                                                          \
    P(Elevation, "elevation", Float, "45", Id)

class ZuiEmboss : public ZuiMLines {
public:
    ZUI_PLUG_TABLE(ZUI_EMBOSS_PLUGS)
    ZuiEmboss();
    ~ZuiEmboss() override;
    int eval(ZuiPlug* p) override;
    void preProcessLine(ZuiIBuf& line, int width, int mask, int worker) override;
    void processLine(ZuiIBuf& row, int width, int mask, int share) override;
    ZUI_NODE_CLASS();

    // The unit vector towards the light.
    float lx() const { return m_lx; }
    float ly() const { return m_ly; }
    float lz() const { return m_lz; }

private:
    void computeLight();

    float m_lx = 0, m_ly = 0, m_lz = 0;
    float m_gain = 0;
    int m_bytes = 1;
    ZuiBPixel m_bg;
};

ZUI_CREATOR_DECL(Emboss, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_EMBOSS_PLUGS);
