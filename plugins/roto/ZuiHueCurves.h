// HueCurves (also made by CHue): colour changes driven by each pixel's own hue. Nine curves
// over the hue circle (0 to 1, red at 0), expressions of the node's variable `xhue`, say for
// every hue how far red, green and blue are pulled down to the pixel's smallest channel, how
// far the colour is desaturated or saturated about its luminance, the gains of red, green and
// blue and the gain of the whole colour (the two gains weighted by the pixel's saturation);
// the ninth, the saturation limit, is sampled but changes no pixel. Alpha, depth and the
// size pass through.
//
// When the output's identity is evaluated, every curve is sampled 2048 times, at xhue = i /
// 2048 (ZuitpCurveTable.h), into a table; a table is active when one of its entries is not
// exactly 1, and the pass runs only when some table is. The pixel pass reads the tables
// alone, in place in the consumer's strip, split over the worker pool (a point operator on
// ZuitpHueOp.h).
//
// The identity is the class name, the input's identity and the source texts of the eight
// curves that change pixels, then a digest of their sampled tables and of whether the pass
// runs: a curve that reads another plug or the time changes the pixels without changing its
// text, and so does a saturation limit that switches the pass on.
#pragma once

#include "ZuiClassName.h"
#include "ZuitpHueOp.h"

#include <cstdint>

// The nine curves, in the order of the creator's arguments. The creators set every one; a
// node made without them has empty curves.
#define ZUI_HUE_CURVES_PLUGS(P)                                                                    \
    P(RSuppress, "rSuppress", Float, nullptr, Id)                                                  \
    P(GSuppress, "gSuppress", Float, nullptr, Id)                                                  \
    P(BSuppress, "bSuppress", Float, nullptr, Id)                                                  \
    P(RHue, "rHue", Float, nullptr, Id)                                                            \
    P(GHue, "gHue", Float, nullptr, Id)                                                            \
    P(BHue, "bHue", Float, nullptr, Id)                                                            \
    P(Saturation, "saturation", Float, nullptr, Id)                                                \
    P(Lumunance, "lumunance", Float, nullptr, Id)                                                  \
    P(SatLimit, "satLimit", Float, nullptr, Id)

class ZuiHueCurves : public ZuitpHueOp<ZuiHueCurves> {
public:
    ZUI_PLUG_TABLE(ZUI_HUE_CURVES_PLUGS)
    ZuiHueCurves();
    ~ZuiHueCurves() override;
    ZUI_NODE_CLASS();

    static constexpr int TableSize = 2048;

    // What the pixel pass reads: the nine tables in plug order and which of them are active.
    struct Tables {
        float t[PlugCount][TableSize];
        bool active[PlugCount];
        bool any;
    };
    // The tables as the last evaluation of the output's identity left them.
    const Tables& tables() const { return m_tables; }

    // The table entry of a hue in degrees: its 2048ths of the circle, truncated. A hue of 360
    // degrees or more (reached only by rounding a tiny negative hue, the colour of hue 0) and
    // one that is not a number use entry 0.
    static int tableIndex(float hueDegrees) {
        const float f = hueDegrees / 360.0f * float(TableSize);
        return f >= 0.0f && f < float(TableSize) ? int(f) : 0;
    }

    // The pass over n pixels of a row of channel type T, in place (red, green and blue; alpha
    // is neither read nor written).
    template <class T> static void passRow(const Tables& t, T* px, int n);

    // The tables are large: the workers read them where they are.
    template <class T> auto kernel() const {
        return [t = &m_tables](T* px, int n, int) { passRow(*t, px, n); };
    }

protected:
    void prepare() override { m_colour = m_in->getActive() & ZuiIBuf::RGB; }
    // Samples the curves into the tables.
    ZuiName changedIdentity() override;
    // The curves mix the colour channels: a pass makes all three.
    int changedChannels() const override { return m_tables.any && m_colour ? int(ZuiIBuf::RGB) : 0; }
    int askOfInput(int want) override;
    int activeChannels(int have) override;

private:
    // The hue the curves are sampled at, read by their expressions through the node's scope.
    float m_xhue = 0.0f;
    Tables m_tables;
    bool m_colour = false;
};

ZUI_CREATOR_DECL(HueCurves, ZUI_MONADIC_PLUGS, ZUI_HUE_CURVES_PLUGS);
ZUI_CREATOR_DECL(CHue, ZUI_MONADIC_PLUGS, ZUI_HUE_CURVES_PLUGS);
