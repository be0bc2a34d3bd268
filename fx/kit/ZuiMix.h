// Mix: the Foreground cross-faded towards the Background by `percent` (the Background's
// share; 0 keeps the Foreground, 100 gives the Background, beyond them the fade overshoots,
// within the depth's limits at 8 and 16 bits) on the colour channels named by `channels`
// (r, g, b, a). Channels it does not name keep the Foreground's values; depth is the
// Foreground's. Other operators build it directly and set its plugs.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_MIX_PLUGS(P)                                                                           \
    P(Percent, "percent", Float, "50", 0)                                                          \
    P(Channels, "channels", String, "rgba", 0)

class ZuiMix : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_MIX_PLUGS)
    ZuiMix();
    ~ZuiMix() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

private:
    // Set with the identity, read by the kernel on the workers.
    float m_fraction = 0.5f; // percent / 100 at 3 decimals
    int m_channels = 15;     // the mask of the channel text
};

// Script function: a Mix under the current root of `foreground` and `background`, its clip
// mode, strength and channels set from the texts; answers its output.
ZUI_CREATOR_DECL(Mix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MIX_PLUGS);
