// Spill suppression: pulls down the channel of a backing screen's colour (the spill channel:
// blue on a blue screen, green on a green one) towards values made of the two others, and
// can give the luminance it takes back to those two (red and the partner channel: green on a
// blue screen, blue on a green one), with the luminance weights red 0.3, green 0.59, blue
// 0.11.
//
// Two methods share the node: SpillSuppress limits the spill channel to the smaller of the
// gain-weighted red and partner; SuppressII, a derived class that no script function makes,
// replaces a spill channel above its partner by the partner plus a gain-weighted share of
// the partner's difference from red. The second gain weighs the partner: SpillSuppress names
// it gGain on a blue screen and bGain on a green one, each time its identity is computed.
//
// The work is done in place in the consumer's strip, on all three colour channels, split over
// the worker pool; channels the input lacks are completed first (a grey image made colour).
// The background pixel goes through the same rule in float, unquantised.
#pragma once

#include "ZuiFx.h"

// "screenColor": 0 a blue screen, any other value a green one. "_type": the method.
#define ZUI_SPILL_SUPPRESS_PLUGS(P)                                                                \
    P(RGain, "rGain", Float, "1", Id)                                                              \
    P(GGain, "gGain", Float, "1", Id)                                                              \
    P(LumGain, "lumGain", Float, "0", Id)                                                          \
    P(ScreenColor, "screenColor", Int, "0", Id)                                                    \
    P(Type, "_type", Int, "0", Hidden | Id)

class ZuiSpillSuppress : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SPILL_SUPPRESS_PLUGS)
    ZuiSpillSuppress();
    ~ZuiSpillSuppress() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // What the pixel work reads, copied out of the plugs before it starts.
    struct Settings {
        int method;           // 0 limits the spill channel, 1 replaces it
        int spill, partner;   // channel indices (1 blue, 2 green)
        float rGain, pGain;   // the weights of red and of the partner
        bool compensate;      // give the luminance taken back to red and the partner
        float cRed, cPartner; // the shares of the luminance taken that each gets back
    };
    // The rule on n pixels of channel type T, in place.
    template <class T> static void suppress(const Settings& s, T* px, int n);

private:
    // The settings of the plugs as they stand.
    Settings settings();
    ZuiName identity();
    ZuiIBuf* serve();

    ZuiBPixel m_bg;
};

class ZuiSpillSuppressII : public ZuiSpillSuppress {
public:
    ZuiSpillSuppressII();
    ~ZuiSpillSuppressII() override;
    ZUI_NODE_CLASS();
};

ZUI_CREATOR_DECL(SpillSuppress, ZUI_MONADIC_PLUGS, ZUI_SPILL_SUPPRESS_PLUGS);
