// RBlur: a radial (zoom) blur. Every output pixel beyond an inner radius about a centre is
// the mean of up to 128 input samples along the line from it toward the centre (away from it
// for a negative amplitude). The blur length grows from nothing at the inner radius to its
// full length, amplitude times the outer radius, across a band whose falloff `damp` shapes;
// each sample sits at a hashed place inside its section of the path, so the blur shows no
// banding and needs no state between calls. A warp on ZuiWarpOperator.h with several
// samples per call; its sampling count stays 1.
#pragma once

#include "ZuiWarpOperator.h"

// The centre (in pixel units), the inner radius and the width of the falloff band, the
// horizontal aspect, the falloff (its reciprocal is the exponent), the blur length as a
// fraction of the outer radius, the samples per pixel of length, whether the blur may pass
// through the centre, and the jitter's seed.
#define ZUI_RBLUR_PLUGS(P)                                                                         \
    P(XCenter, "xCenter", Float, "0", Id)                                                          \
    P(YCenter, "yCenter", Float, "0", Id)                                                          \
    P(IRadius, "iRadius", Float, "0", Id)                                                          \
    P(ORadius, "oRadius", Float, "0", Id)                                                          \
    P(AspectRatio, "aspectRatio", Float, "1", Id)                                                  \
    P(Damp, "damp", Float, "1", Id)                                                                \
    P(Amplitude, "amplitude", Float, "0", Id)                                                      \
    P(Quality, "quality", Float, "1", Id)                                                          \
    P(Mirror, "mirror", Int, "0", Id)                                                              \
    P(Seed, "seed", Float, "0", Id)

class ZuiRBlur : public ZuiWarpOperator<ZuiRBlur> {
public:
    ZUI_PLUG_TABLE(ZUI_RBLUR_PLUGS)
    // "RBlur", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    // The most samples one pixel takes.
    static const int mostSamples = 128;

    ZuiRBlur();
    ~ZuiRBlur() override;

    int hasEffect() override;
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

    // (x, y) twice, the second replaced by the far end of its full-length path when the point
    // is at or beyond the inner radius; answers the number of distinct pairs (1 or 2).
    int warpExtremes(float out[4], float x, float y) const { return extremes(out, x, y, m_l0); }
    // Grows a rectangle to cover the paths of its points.
    void warpBox(ZuiIRect& r) const { box(r, m_l0); }

    // The derived values, as the warp uses them.
    float innerRadius() const { return m_ri; }
    float outerRadius() const { return m_ro; }
    float fullLength() const { return m_l0; }

private:
    int extremes(float out[4], float x, float y, float length) const;
    void box(ZuiIRect& r, float length) const;

    float m_cx = 0, m_cy = 0, m_ri = 0, m_ro = 0, m_e = 0, m_amplitude = 0, m_q = 0;
    int m_mirror = 0;
    float m_seed = 0;
    float m_l0 = 0; // the full blur length, ro times the amplitude, within the bounds
};

ZUI_CREATOR_DECL(RBlur, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_RBLUR_PLUGS);
