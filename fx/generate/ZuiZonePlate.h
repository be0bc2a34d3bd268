// ZonePlate: a generator of concentric rings about a centre. Each pixel blends colour 1 into
// colour 2 by t = 0.5 + 0.5 sin((r^variance + offset) degrees), r its distance from the centre
// in units (output pixels divided by the pixel units): with variance 2 the ring frequency
// rises linearly with the radius, with 1 the rings are evenly spaced, one cycle every 360
// units. The image is the same at every frame. 8-bit and 16-bit images clamp the blend, float
// keeps values outside 0..1.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"
#include "ZuiPlugTable.h"

// The size and depth (defaults: the script's), the centre, the exponent and the phase in
// degrees, then colour 1 (at the sine's minimum) and colour 2 (at its maximum).
#define ZUI_ZONEPLATE_PLUGS(P)                                                                     \
    P(Width, "width", Int, "0", 0)                                                                 \
    P(Height, "height", Int, "0", 0)                                                               \
    P(Bytes, "bytes", Int, "1", 0)                                                                 \
    P(CenterX, "centerX", Int, "0", 0)                                                             \
    P(CenterY, "centerY", Int, "0", 0)                                                             \
    P(Variance, "variance", Float, "0", 0)                                                         \
    P(Offset, "offset", Float, "0", 0)                                                             \
    P(Red1, "red1", Float, "0", 0)                                                                 \
    P(Green1, "green1", Float, "0", 0)                                                             \
    P(Blue1, "blue1", Float, "0", 0)                                                               \
    P(Alpha1, "alpha1", Float, "0", 0)                                                             \
    P(Red2, "red2", Float, "0", 0)                                                                 \
    P(Green2, "green2", Float, "0", 0)                                                             \
    P(Blue2, "blue2", Float, "0", 0)                                                               \
    P(Alpha2, "alpha2", Float, "0", 0)

class ZuiZonePlate : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_ZONEPLATE_PLUGS)
    // "ZonePlate", registered under "ZuiInputFx".
    ZUI_NODE_CLASS();

    ZuiZonePlate();
    ~ZuiZonePlate() override;
    int eval(ZuiPlug* p) override;

    // The blend of the two colours at distance r from the centre: 0.5 + 0.5 sin((r^variance
    // + offset) degrees). At the centre with a negative exponent, where the power has no
    // finite value, the blend is that of the exponent 0 (t of 1 + offset).
    static float blend(float r, float variance, float offset);

private:
    ZuiIBuf* draw();

    // The settings' pixel units, refreshed whenever the output size is evaluated.
    float m_xScale = 1, m_yScale = 1;
};

ZUI_CREATOR_DECL(ZonePlate, ZUI_ZONEPLATE_PLUGS);
