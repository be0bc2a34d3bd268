// DisplaceX: the expression warp with a second image. xExpr and yExpr give the source
// position of every output sample, as for WarpX, and may read besides x and y the
// Background's r, g, b, a and z under the pixel; "x" and "y" leave the Foreground as it is,
// and an xExpr of x + 20 * r takes each pixel from 20 x red pixel units to its right.
//
// Each worker's expression set holds the five channel variables after x and y; the
// Background is fetched for every strip before the engine runs, in the channels the
// expressions mention only (ZuiDisplaceMap.h). The node's own hidden plugs a, b, g, r, z
// stand for the variables when the expressions are read on the node: what an expression
// depends on tells which channels to fetch. A source farther from its pixel than the margins
// (xDelta, yDelta) gives the background pixel, whatever the strips.
#pragma once

#include "ZuiDisplaceMap.h"
#include "ZuiWarpX.h"

// The channel variables as seen on the node, in the order of the worker sets' variables.
#define ZUI_DISPLACEX_PLUGS(P)                                                                     \
    P(A, "a", Float, "0", Hidden)                                                                  \
    P(B, "b", Float, "0", Hidden)                                                                  \
    P(G, "g", Float, "0", Hidden)                                                                  \
    P(R, "r", Float, "0", Hidden)                                                                  \
    P(Z, "z", Float, "0", Hidden)

class ZuiDisplaceX : public ZuiWarpX {
public:
    ZUI_PLUG_TABLE(ZUI_DISPLACEX_PLUGS)
    // "DisplaceX", registered under "WarpX".
    ZUI_NODE_CLASS();

    ZuiDisplaceX();
    ~ZuiDisplaceX() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;

    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;
    ZuiName identity(const ZuiName& in, int overlap, int samples) override;

    ZuiIPlug* getForeground() const { return m_in; }
    ZuiIPlug* getBackground() const { return m_map.getBackground(); }
    const ZuiDisplaceMap& getMap() const { return m_map; }

protected:
    int runStrip(StripJob& job) override;

private:
    ZuiDisplaceMap m_map;
};

// Script function: a new DisplaceX under the current root, the Foreground and Background
// connected, its sampling count, expressions and margins set from the texts; answers its
// output.
ZUI_CREATOR_DECL(DisplaceX, ZUI_MONADIC_PLUGS, ZUI_DISPLACE_MAP_PLUGS, ZUI_TCACHE_PLUGS,
                 ZUI_WARP_PLUGS, ZUI_WARPX_PLUGS, ZUI_DISPLACEX_PLUGS);
