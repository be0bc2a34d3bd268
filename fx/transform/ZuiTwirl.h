// Twirl: turns the image about a centre by an angle that changes with the distance from it.
// Points at the centre turn by the start angle, points on the (elliptical) radius by the end
// angle; the bias shapes the change between (the angle follows the normalised radius to the
// power bias) and continues it beyond. A strong twirl shrinks the image locally, so the input
// may be shrunk first, through the tile cache's pre-filter, by as much of the strongest
// local stretch as `antialiasing` says. A warp on ZuiWarpOperator.h whose sampling count
// stays 1.
#pragma once

#include "ZuiWarpOperator.h"

// The angles in degrees, the horizontal aspect of the radius, the centre and the radii (in
// pixel units), twice the exponent of the normalised radius, and how far (0..1) to shrink
// the input by the strongest stretch.
#define ZUI_TWIRL_PLUGS(P)                                                                         \
    P(StartAngle, "startAngle", Float, "0", Id)                                                    \
    P(EndAngle, "endAngle", Float, "0", Id)                                                        \
    P(AspectRatio, "aspectRatio", Float, "1", Id)                                                  \
    P(XCenter, "xCenter", Float, "0", Id)                                                          \
    P(YCenter, "yCenter", Float, "0", Id)                                                          \
    P(XRadius, "xRadius", Float, "1", Id)                                                          \
    P(YRadius, "yRadius", Float, "1", Id)                                                          \
    P(Bias, "bias", Float, "1", Id)                                                                \
    P(Antialiasing, "antialiasing", Float, "0", Id)

class ZuiTwirl : public ZuiWarpOperator<ZuiTwirl> {
public:
    ZUI_PLUG_TABLE(ZUI_TWIRL_PLUGS)
    // "Twirl", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiTwirl();
    ~ZuiTwirl() override;

    int hasEffect() override;
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

    // The twirl's local stretch at (x, y), in both entries (at least 1).
    void derivatives(float x, float y, float out[2]) const;
    // The largest angle the twirl adds at a corner of r, and the largest distance from the
    // centre to one; 0 without a twirl.
    double maxDAngle(const ZuiIRect& r) const;
    double maxDist(const ZuiIRect& r) const;
    // Replaces r by the bounding box of its image: with roi set the source region (in the
    // pre-filtered input's pixels) an output box reads, else the output region an input box
    // reaches. Outline of 1024 points for fewer than four turns, the whole disc for more.
    void warpRect(ZuiIRect& r, int roi) const;

    // The pre-scale applied to the input, and its offsets.
    float xPreScale() const { return m_p.px; }
    float yPreScale() const { return m_p.py; }

    // The derived values the mapping reads.
    struct Params {
        double a0 = 0, da = 0, cosA0 = 1, sinA0 = 0;
        float cx = 0, cy = 0, kx = 1, ky = 1, b = 0;
        float px = 1, py = 1, ox = 0, oy = 0;
    };
    // The source of (x, y) under p.
    static void map(const Params& p, float x, float y, float out[2]);

private:
    // The normalised radius to the power b.
    static float radial(const Params& p, float dx, float dy);

    Params m_p;
};

ZUI_CREATOR_DECL(Twirl, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_TWIRL_PLUGS);
