// Max and Min: channel by channel, the larger (Max) or smaller (Min) of the Foreground and
// the Background, with the Foreground blended towards it by a strength in percent (100 takes
// it, 50 goes half way, above 100 overshoots, within the depth's limits at 8 and 16 bits).
// Alpha is computed with the colours; depth is the Foreground's. A strength whose fraction
// rounds to 0 passes the Foreground through with its identity. A two-input per-pixel
// operator (ZuiDiadicOp.h) with a per-channel kernel.
#pragma once

#include "ZuiDiadicOp.h"

#define ZUI_MAXMIN_PLUGS(P) P(Percent, "percent", Float, "100", 0)

// What the two share; each registers under the two-input base.
class ZuiMaxMin : public ZuiDiadicOp<ZuiMaxMin> {
public:
    ZUI_PLUG_TABLE(ZUI_MAXMIN_PLUGS)
    explicit ZuiMaxMin(bool larger);
    ~ZuiMaxMin() override;

    template <class T> auto kernel(int) const {
        return [larger = m_larger, p = m_fraction](T f, T b) -> T {
            const T c = (larger ? b > f : b < f) ? b : f;
            return p == 1.0f ? c : zuiComposeFade(f, c, p);
        };
    }

protected:
    // percent / 100 at 3 decimals.
    void prepare() override;
    std::string identityArguments() override { return argumentsText("%.10g", double(m_fraction)); }
    bool passesForeground() const override { return m_fraction == 0.0f; }

private:
    bool m_larger;
    float m_fraction = 1.0f;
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
