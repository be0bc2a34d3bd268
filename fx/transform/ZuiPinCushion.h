// PinCushion: bends the image about its centre as a lens does. With positive factors every
// output pixel reads from further out, the more so the further it lies from the centre
// lines (pincushion); with negative factors from nearer in (barrel). The horizontal
// displacement grows with the distance from the horizontal centre line and the vertical
// one with the distance from the vertical centre line; each factor is the exponent of
// 1 + (d / c)^2. A warp on ZuiWarpOperator.h.
#pragma once

#include "ZuiWarpOperator.h"

// The exponents of the horizontal and vertical distortion (after the engine's
// overSampling, the first argument).
#define ZUI_PINCUSHION_PLUGS(P)                                                                    \
    P(XFactor, "xFactor", Float, "0", Id)                                                          \
    P(YFactor, "yFactor", Float, "0", Id)

class ZuiPinCushion : public ZuiWarpOperator<ZuiPinCushion> {
public:
    ZUI_PLUG_TABLE(ZUI_PINCUSHION_PLUGS)
    // "PinCushion", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiPinCushion();
    ~ZuiPinCushion() override;

    int hasEffect() override;
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

    // The source of (x, y) under factors fx and fy about (cx, cy). A point on a centre
    // line keeps that coordinate; a power too large for a float gives an infinite position,
    // which reads as outside.
    static void map(float fx, float fy, float cx, float cy, float x, float y, float out[2]);

private:
    float m_fx = 0, m_fy = 0; // the factors, rounded to 3 decimals
    float m_cx = 0, m_cy = 0; // the centre of the frame
};

ZUI_CREATOR_DECL(PinCushion, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_WARP_PLUGS,
                 ZUI_PINCUSHION_PLUGS);
