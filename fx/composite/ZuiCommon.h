// Common: where two images agree. A pixel's colour is common when its red, green and blue
// each differ between the inputs by at most their tolerances (in units of the depth's full
// value), its alpha when alpha does. The mode says what is written: 0 "show" keeps the
// Foreground where common and blanks it elsewhere, 1 "hide" the reverse, 2 "white" and
// 3 "black" a matte of the common parts or of the others, 4 "proportional" a matte that
// falls off with the size of the difference. Modes outside 0..4 count as the nearest.
// All four colour channels are written, depth is the Foreground's.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_COMMON_PLUGS(P)                                                                        \
    P(Mode, "mode", Int, "0", 0)                                                                   \
    P(RTol, "rTol", Float, "0", 0)                                                                 \
    P(GTol, "gTol", Float, "0", 0)                                                                 \
    P(BTol, "bTol", Float, "0", 0)                                                                 \
    P(ATol, "aTol", Float, "0", 0)

class ZuiCommon : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_COMMON_PLUGS)
    ZuiCommon();
    ~ZuiCommon() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

    // The names of the modes 0 to 4.
    static const char* const modeNames[5];

private:
    // Set with the identity, read by the kernel on the workers.
    int m_mode = 0;
    float m_tol[4] = {0, 0, 0, 0}; // a, b, g, r
};

// Script function: a Common under the current root of `foreground` and `background`, its
// clip mode, mode and tolerances set from the texts; answers its output.
ZUI_CREATOR_DECL(Common, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COMMON_PLUGS);
