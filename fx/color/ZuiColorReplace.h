// Colour replacement: moves the colours of the pixels near a source colour by the difference
// between a replacement colour and the source. Nearness is measured apart in hue,
// saturation and luma (0.299 r + 0.587 g + 0.114 b): within `range` of the source's value a
// component counts fully, across `falloff` beyond it its weight ramps down to nothing; the
// smallest of the three weights w scales the move, c + w (replace - source). A hue window
// that crosses 0 or 1 wraps around the circle. With affectAlpha set (any value but 0) the
// weight also becomes the alpha (0 for pixels not selected), the colours rebuilding it, so
// the operator doubles as a colour key.
//
// The replacement defaults to the source, which changes nothing: the node then passes its
// input through, identity, channels, background and pixels. Float results are kept as they
// are; 8-bit and 16-bit results are held to the range. Missing colour channels are completed
// first (red and blue from the green of a grey image). It works in place in the caller's
// strip over the worker pool, and its result goes through an image cache of its own.
#pragma once

#include "ZuiFx.h"

#define ZUI_COLORREPLACE_PLUGS(P)                                                                  \
    P(AffectAlpha, "affectAlpha", Int, "0", Id)                                                    \
    P(RSource, "rSource", Float, "0", Id)                                                          \
    P(GSource, "gSource", Float, "0", Id)                                                          \
    P(BSource, "bSource", Float, "0", Id)                                                          \
    P(RReplace, "rReplace", Float, "rSource", Id)                                                  \
    P(GReplace, "gReplace", Float, "gSource", Id)                                                  \
    P(BReplace, "bReplace", Float, "bSource", Id)                                                  \
    P(HueRange, "hueRange", Float, "0", Id)                                                        \
    P(HueFalloff, "hueFalloff", Float, "0", Id)                                                    \
    P(SatRange, "satRange", Float, "0", Id)                                                        \
    P(SatFalloff, "satFalloff", Float, "0", Id)                                                    \
    P(ValRange, "valRange", Float, "0", Id)                                                        \
    P(ValFalloff, "valFalloff", Float, "0", Id)

class ZuiColorReplace : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_COLORREPLACE_PLUGS)
    ZuiColorReplace();
    ~ZuiColorReplace() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // What the kernel reads, kept when the identity is evaluated: the offsets (red, green,
    // blue), whether alpha is written, and the inner and outer bounds of hue, saturation and
    // luma (inner low, inner high, outer low, outer high).
    struct Kernel {
        float offset[3] = {0, 0, 0};
        bool alpha = false;
        float hue[4] = {0, 0, 0, 0}, sat[4] = {0, 0, 0, 0}, lum[4] = {0, 0, 0, 0};
    };
    const Kernel& kernel() const { return m_k; }
    // Whether the settings move any colour (else the node passes its input through).
    bool changes() const { return m_changes; }

    // Hue (a fraction of the turn), saturation and luma of a colour.
    static void hsl(float r, float g, float b, float& h, float& s, float& l);
    // One pixel (alpha, blue, green, red) at depth T, in place.
    template <class T> static void replace(const Kernel& k, T* px);

private:
    void keep();
    ZuiIBuf* serve();

    Kernel m_k;
    bool m_changes = false;
    int m_affectAlpha = 0;
    ZuiBPixel m_inBg, m_bg;
};

ZUI_CREATOR_DECL(ColorReplace, ZUI_MONADIC_PLUGS, ZUI_COLORREPLACE_PLUGS);
