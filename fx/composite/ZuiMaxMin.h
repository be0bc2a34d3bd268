// Max and Min: channel by channel, the larger (Max) or smaller (Min) of the Foreground and
// the Background, with the Foreground blended towards it by a strength in percent (100 takes
// it, 50 goes half way, above 100 overshoots, within the depth's limits at 8 and 16 bits).
// Alpha is computed with the colours; depth is the Foreground's. A strength whose fraction
// rounds to 0 passes the Foreground through with its identity.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_MAXMIN_PLUGS(P) P(Percent, "percent", Float, "100", 0)

// What the two share; each registers under the two-input base.
class ZuiMaxMin : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_MAXMIN_PLUGS)
    explicit ZuiMaxMin(bool larger);
    ~ZuiMaxMin() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;

private:
    bool m_larger;
    float m_fraction = 1.0f; // percent / 100 at 3 decimals, set with the identity
};

class ZuiMaxNode : public ZuiMaxMin {
public:
    ZuiMaxNode() : ZuiMaxMin(true) {}
    ZUI_NODE_CLASS();
};

class ZuiMinNode : public ZuiMaxMin {
public:
    ZuiMinNode() : ZuiMaxMin(false) {}
    ZUI_NODE_CLASS();
};

// Script functions: the operator under the current root on `foreground` and `background`,
// its clip mode and strength set from the texts; each answers its output.
ZUI_CREATOR_DECL(Max, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MAXMIN_PLUGS);
ZUI_CREATOR_DECL(Min, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MAXMIN_PLUGS);
