// The monochrome operator: writes the weighted sum of red, green and blue into green and
// declares the image grey (green without red and blue), which later operators complete by
// copying green. The weights are normalised to sum to 1 (the defaults 0.3, 0.59 and 0.11
// when they sum to 0). `Monochrome` takes the weights, `Luminance` makes the same node with
// the defaults; both save as Monochrome. An input that is not a full colour image passes
// through with its identity. It works in place in the rows the input fills, over the worker
// pool, computing green only.
#pragma once

#include "ZuiFx.h"

#define ZUI_MONOCHROME_PLUGS(P)                                                                    \
    P(RWeight, "rWeight", Float, "0.3", Id)                                                        \
    P(GWeight, "gWeight", Float, "0.59", Id)                                                       \
    P(BWeight, "bWeight", Float, "0.11", Id)

class ZuiMonochrome : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_MONOCHROME_PLUGS)
    ZuiMonochrome();
    ~ZuiMonochrome() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The weights as used: read from the plugs, then normalised.
    void evalWeights();
    float weight(int i) const { return m_w[i]; }

private:
    ZuiIBuf* serve();

    float m_w[3] = {0.3f, 0.59f, 0.11f};
    bool m_isColour = false;
    bool m_bgUnchanged = false;
    ZuiBPixel m_bg;
};

// Script functions: a monochrome operator under the current root reading `image`, with the
// weights given or the defaults.
extern "C" {
ZUI_CREATOR_DECL(Monochrome, ZUI_MONADIC_PLUGS, ZUI_MONOCHROME_PLUGS);
ZuiIPlug* Luminance(ZuiPlug* image);
}
