// Bend: bends the image around a centre. Inside the wedge from startAngle to endAngle (in
// degrees, counted from the positive x axis towards the positive y axis) every circle
// around the centre is made from the straight segment of the input at the same distance
// from the centre, perpendicular to the wedge's middle direction, its arc length becoming
// the distance along the segment; outside the wedge the input goes on straight, turned with
// the edge it lies beyond. The mapping is continuous across both edges.
//
// A warp operator (ZuiWarpOperator.h): the engine samples the input where `warp` says. The
// geometry is worked out with the identity, in single precision, and only read by `warp`.
#pragma once

#include "ZuiWarpOperator.h"

// The centre (in parameter pixels) and the wedge's angles in degrees, not reduced to one turn.
#define ZUI_BEND_PLUGS(P)                                                                          \
    P(XCenter, "xCenter", Float, "0", Id)                                                          \
    P(YCenter, "yCenter", Float, "0", Id)                                                          \
    P(StartAngle, "startAngle", Float, "0", Id)                                                    \
    P(EndAngle, "endAngle", Float, "0", Id)

class ZuiBend : public ZuiWarpOperator<ZuiBend> {
public:
    ZUI_PLUG_TABLE(ZUI_BEND_PLUGS)
    // "Bend", registered under "ZuiWarp".
    ZUI_NODE_CLASS();

    ZuiBend();
    ~ZuiBend() override;

    // Always 1: even a wedge of no width runs the engine.
    int hasEffect() override { return 1; }
    // One source position for the output sample (x, y).
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

    // How far the domain of definition reaches beyond the input's, and the region read
    // beyond the output's, on every side.
    static const int reach = 2000;

private:
    // The geometry, in working pixels and radians.
    float m_cx = 0, m_cy = 0;
    float m_half = 0; // half the wedge's span
    float m_cosM = 1, m_sinM = 0, m_cosS = 1, m_sinS = 0, m_cosE = 1, m_sinE = 0;
};

// Script function: a new Bend under the current root reading `image`, its centre, angles and
// sampling count set from the texts; answers its output. The sampling count is not saved.
ZUI_CREATOR_DECL(Bend, ZUI_MONADIC_PLUGS, ZUI_BEND_PLUGS, ZUI_WARP_OVERSAMPLING_PLUGS);
