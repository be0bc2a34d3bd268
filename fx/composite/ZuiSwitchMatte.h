// SwitchMatte: the Foreground given a new matte taken from one channel of the Background. The
// first letter of `matteChannel` (a, r, g or b, either case) names the channel, which becomes
// the output's alpha (its complement with `invertMatte`); with `matteMult` the Foreground's
// colour is multiplied by it. Red or blue that the Background lacks is read as green; a
// letter naming no channel passes the Foreground through. When the Background lacks the
// channel altogether, its background value is the matte everywhere: the output then carries
// no alpha channel, and its background pixel's alpha is that value.
#pragma once

#include "ZuiDiadic.h"

// "_mChannel": the mask of the channel used (8 r, 4 g, 2 b, 1 a; 0 for none).
#define ZUI_SWITCH_MATTE_PLUGS(P)                                                                  \
    P(MatteChannel, "matteChannel", String, "A", 0)                                                \
    P(MatteMult, "matteMult", Int, "1", 0)                                                         \
    P(InvertMatte, "invertMatte", Int, "0", 0)                                                     \
    P(MChannel, "_mChannel", Int, nullptr, Output | Hidden)

class ZuiSwitchMatte : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_SWITCH_MATTE_PLUGS)
    ZuiSwitchMatte();
    ~ZuiSwitchMatte() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

private:
    // Written with "_mChannel": the channel's position in a pixel (0 a, 1 b, 2 g, 3 r), whether
    // the Background lacks it, and the matte that its background value gives.
    int m_index = 0;
    bool m_missing = false;
    float m_constant = 0;
    // Written with the identity.
    bool m_mult = true, m_invert = false;
};

// Script function: a SwitchMatte under the current root of `foreground` and `background`, its
// clip mode and settings set from the texts; answers its output.
ZUI_CREATOR_DECL(SwitchMatte, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_SWITCH_MATTE_PLUGS);
