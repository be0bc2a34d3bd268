// RGrad: a disc (an ellipse with an aspect ratio) of a centre colour which, beyond `radius`,
// falls off over `falloffRadius` to an edge colour along a curve shaped by `falloff` (0.5 is
// linear). The edge colour is the background pixel, so the domain of definition is only the
// bounding box of the falloff ellipse, and the whole plane shows the gradient. Positions and
// radii are in full-resolution pixels, scaled by the pixel units.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"
#include "ZuiMatrix.h"

#define ZUI_RGRAD_PLUGS(P)                                                                         \
    P(Width, "width", Int, nullptr, 0)                                                             \
    P(Height, "height", Int, nullptr, 0)                                                           \
    P(Bytes, "bytes", Int, nullptr, 0)                                                             \
    P(XCenter, "xCenter", Float, "0", 0)                                                           \
    P(YCenter, "yCenter", Float, "0", 0)                                                           \
    P(AspectRatio, "aspectRatio", Float, "0", 0)                                                   \
    P(Radius, "radius", Float, "0", 0)                                                             \
    P(FalloffRadius, "falloffRadius", Float, "0", 0)                                               \
    P(Falloff, "falloff", Float, "0", 0)                                                           \
    P(RCenter, "rCenter", Float, "0", 0)                                                           \
    P(GCenter, "gCenter", Float, "0", 0)                                                           \
    P(BCenter, "bCenter", Float, "0", 0)                                                           \
    P(ACenter, "aCenter", Float, "0", 0)                                                           \
    P(ZCenter, "zCenter", Float, "0", 0)                                                           \
    P(REdge, "rEdge", Float, "0", 0)                                                               \
    P(GEdge, "gEdge", Float, "0", 0)                                                               \
    P(BEdge, "bEdge", Float, "0", 0)                                                               \
    P(AEdge, "aEdge", Float, "0", 0)                                                               \
    P(ZEdge, "zEdge", Float, "0", 0)                                                               \
    P(Colors, "_colors", Int, nullptr, Output | Hidden)

class ZuiRGrad : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_RGRAD_PLUGS)
    // "RGrad", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiRGrad();
    ~ZuiRGrad() override;
    int eval(ZuiPlug* p) override;

    // What the pixels follow, worked out with the identity.
    struct Shape {
        float cx = 0, cy = 0, r = 0, f = 0, invF = 0, r2 = 0, rf2 = 0, g = 1, phi = 0.5f;
        float centre[5] = {}, edge[5] = {}; // red, green, blue, alpha, depth
        float xUnit = 1, yUnit = 1, aspect = 1;
    };
    const Shape& shape() const { return m_shape; }

private:
    ZuiIBuf* serve();
    void pixelUnits();

    Shape m_shape;
    ZuiBPixel m_bg;
    ZuiIRect m_dod;
    ZuiM4f m_transform;
    ZuiPlug* m_transformPlug;
};
