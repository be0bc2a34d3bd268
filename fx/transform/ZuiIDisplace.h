// IDisplace: displaces the Foreground by two channels of the Background. Each output sample
// reads the Foreground from its own position moved back by (value - offset) x scale, the
// value being the chosen Background channel under the pixel: a value equal to the offset
// leaves the pixel in place, and a channel that names none gives 0. Scales are in parameter
// pixels (times the pixel units), offsets in channel units.
//
// A warp operator (ZuiWarpOperator.h) with a displacement map (ZuiDisplaceMap.h) fetched for
// each strip before the engine runs. A sample never moves farther than the reaches, which
// bound the region read and the cells kept: a value that would move it farther (beyond 0..1
// with the deltas too small) gives the background pixel, whatever the strips.
#pragma once

#include "ZuiDisplaceMap.h"
#include "ZuiWarpOperator.h"

// The scales, the channel values that move nothing, the channels (only the first letter
// counts), and how far beyond those the user allows the displacement to reach.
#define ZUI_IDISPLACE_PLUGS(P)                                                                     \
    P(XScale, "xScale", Float, "0", Id)                                                            \
    P(YScale, "yScale", Float, "0", Id)                                                            \
    P(XDOffset, "xDOffset", Float, "0", Id)                                                        \
    P(YDOffset, "yDOffset", Float, "0", Id)                                                        \
    P(XChannel, "xChannel", String, "", Id)                                                        \
    P(YChannel, "yChannel", String, "", Id)                                                        \
    P(XDelta, "xDelta", Float, "0", Id)                                                            \
    P(YDelta, "yDelta", Float, "0", Id)

class ZuiIDisplace : public ZuiWarpOperator<ZuiIDisplace> {
public:
    ZUI_PLUG_TABLE(ZUI_IDISPLACE_PLUGS)
    // "IDisplace", registered under "Warp".
    ZUI_NODE_CLASS();

    ZuiIDisplace();
    ~ZuiIDisplace() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;

    int hasEffect() override { return 1; }
    int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) override;

    ZuiName identity(const ZuiName& in, int overlap, int samples);
    void domain(ZuiIRect& d);
    void region(ZuiIRect& r, const ZuiIRect& inDod);

    ZuiIPlug* getForeground() const { return m_in; }
    ZuiIPlug* getBackground() const { return m_map.getBackground(); }
    const ZuiDisplaceMap& getMap() const { return m_map; }
    // How far a sample may move, in working pixels across and up (after the identity).
    int reachX() const { return m_dx; }
    int reachY() const { return m_dy; }

private:
    ZuiDisplaceMap m_map;
    int m_maskX = 0, m_maskY = 0;   // the channel each axis reads
    int m_indexX = 0, m_indexY = 0; // its place in a pixel a, b, g, r
    float m_sx = 0, m_sy = 0, m_ox = 0, m_oy = 0;
    int m_dx = 0, m_dy = 0;
};

// Script function: a new IDisplace under the current root, the Foreground and Background
// connected, its plugs set from the texts; answers its output.
ZUI_CREATOR_DECL(IDisplace, ZUI_MONADIC_PLUGS, ZUI_DISPLACE_MAP_PLUGS, ZUI_TCACHE_PLUGS,
                 ZUI_IDISPLACE_PLUGS);
