// Multiply and divide: the Foreground times (IMult) or divided by (IDiv) the Background,
// channel by channel, after the Background is pulled towards 1 by a strength in percent
// (100 leaves it, 0 makes it 1 everywhere, which passes the Foreground through). With
// `ignoreZero` on, zero values are kept out of the operation: IMult leaves a pixel whose
// Background is all zero as the Foreground and takes the Background where the Foreground is
// all zero; IDiv keeps the Foreground where the divisor is 0 (else it gives the full value,
// or 1000000 in float). IMult multiplies depth too when asked; IDiv never touches it.
#pragma once

#include "ZuiDiadic.h"

class ZuiMultInv;

#define ZUI_IMULTDIV_PLUGS(P)                                                                      \
    P(Percent, "percent", Float, "100", 0)                                                         \
    P(IgnoreZero, "ignoreZero", Int, "0", 0)

// What the two share: the plugs and the strength node in front of the Background.
class ZuiIMultDiv : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_IMULTDIV_PLUGS)
    ZuiIMultDiv();
    ~ZuiIMultDiv() override;

protected:
    ZuiMultInv* m_strengthNode;
    int m_ignoreZero = 0; // set with the identity, read by the kernel on the workers
};

class ZuiIMult : public ZuiIMultDiv {
public:
    ZuiIMult();
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();
};

class ZuiIDiv : public ZuiIMultDiv {
public:
    ZuiIDiv();
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

protected:
    void computeBackground() override;

private:
    float m_strength = 100.0f; // percent rounded to 2 decimals
};

// Script functions: the operator under the current root on `foreground` and `background`,
// its clip mode, strength and zero rule set from the texts; each answers its output.
ZUI_CREATOR_DECL(IMult, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS);
ZUI_CREATOR_DECL(IDiv, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS);
