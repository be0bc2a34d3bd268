// The monochrome operator: writes the weighted sum of red, green and blue into green and
// declares the image grey (green without red and blue), which later operators complete by
// copying green. The weights are normalised to sum to 1 (the defaults 0.3, 0.59 and 0.11
// when they sum to 0). `Monochrome` takes the weights, `Luminance` makes the same node with
// the defaults; both save as Monochrome. An input that is not a full colour image passes
// through with its identity. A point operator (ZuiPoint.h) whose kernel reads the colour and
// changes green alone: in place, over the worker pool.
#pragma once

#include "ZuiGreenSum.h"
#include "ZuiPoint.h"

#define ZUI_MONOCHROME_PLUGS(P)                                                                    \
    P(RWeight, "rWeight", Float, "0.3", Id)                                                        \
    P(GWeight, "gWeight", Float, "0.59", Id)                                                       \
    P(BWeight, "bWeight", Float, "0.11", Id)

class ZuiMonochrome : public ZuiPointOp<ZuiMonochrome> {
public:
    ZUI_PLUG_TABLE(ZUI_MONOCHROME_PLUGS)
    ZuiMonochrome();
    ~ZuiMonochrome() override;
    ZUI_NODE_CLASS();

    // The weights as used: read from the plugs, then normalised.
    void evalWeights();
    float weight(int i) const { return m_w[i]; }

    static constexpr int channels = ZuiIBuf::Green;
    static constexpr int computes = ComputesActive;
    template <class T> bool isIdentity() const { return !m_isColour; }
    template <class T> ZuiGreenSum kernel() const { return ZuiGreenSum(m_w[0], m_w[1], m_w[2]); }

protected:
    void prepare() override;
    ZuiName changedIdentity() override;
    int readChannels() const override { return ZuiIBuf::RGB; }
    // Grey, whether or not the input is.
    int activeChannels(int have) override { return have & ~(ZuiIBuf::Red | ZuiIBuf::Blue); }
    void background(ZuiBPixel& bg, int bytes) override;
    // The domain alone when the background keeps its colour.
    int stripClip() override;

private:
    float m_w[3] = {0.3f, 0.59f, 0.11f};
    bool m_isColour = false;
    bool m_bgUnchanged = false;
};

// Script functions: a monochrome operator under the current root reading `image`, with the
// weights given or the defaults.
extern "C" {
ZUI_CREATOR_DECL(Monochrome, ZUI_MONADIC_PLUGS, ZUI_MONOCHROME_PLUGS);
// Luminance: Monochrome with the table's weights.
ZUI_CREATOR_OF_ARGS_DECL(Luminance, ZUI_MONADIC_PLUGS, ZUI_NO_PLUGS);
}
