// Mix: the Foreground cross-faded towards the Background by `percent` (the Background's
// share; 0 keeps the Foreground, 100 gives the Background, beyond them the fade overshoots,
// within the depth's limits at 8 and 16 bits) on the colour channels named by `channels`
// (r, g, b, a). Channels it does not name keep the Foreground's values; depth is the
// Foreground's. Other operators build it directly and set its plugs. A two-input per-pixel
// operator (ZuiDiadicOp.h) with a per-channel kernel.
#pragma once

#include "ZuiDiadicOp.h"

#define ZUI_MIX_PLUGS(P)                                                                           \
    P(Percent, "percent", Float, "50", 0)                                                          \
    P(Channels, "channels", String, "rgba", 0)

class ZuiMix : public ZuiDiadicOp<ZuiMix> {
public:
    ZUI_PLUG_TABLE(ZUI_MIX_PLUGS)
    ZuiMix();
    ~ZuiMix() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The channels asked that the channel text names.
    int kernelChannels(int mask) const { return mask & m_channels & 15; }
    template <class T> auto kernel(int) const {
        return [p = m_fraction](T f, T b) { return zuiComposeFade(f, b, p); };
    }

protected:
    // percent / 100 at 3 decimals, and the channel text's mask.
    void prepare() override;

private:
    float m_fraction = 0.5f;
    int m_channels = 15;
};

// Script function: a Mix under the current root of `foreground` and `background`, its clip
// mode, strength and channels set from the texts; answers its output.
ZUI_CREATOR_DECL(Mix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MIX_PLUGS);
