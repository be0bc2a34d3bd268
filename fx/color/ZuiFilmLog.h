// The film log lookups: linear light to printing-density code values and back, per colour
// channel, on the lookup base (ZuiLookup.h). Code value c is the channel value c / 1023.
//  - LogRGB: linear to log; DelogRGB: log to linear; each with its own offset, black and
//    white points, negative and display gammas and soft clip for red, green and blue;
//  - LogC and DelogC: the same with one black, white, gammas and soft clip, which the green
//    and blue plugs follow (hidden, so a saved node lists them once).
// Linear 0 maps to the black point and 1 to the white point; the soft clip rolls the last s
// code values below white over the 5s values from w - s to w + 4s. Alpha and depth pass.
#pragma once

#include "ZuiLookup.h"

#define ZUI_LOGRGB_PLUGS(P)                                                                        \
    P(ROffset, "rOffset", Float, "0", 0)                                                           \
    P(GOffset, "gOffset", Float, "0", 0)                                                           \
    P(BOffset, "bOffset", Float, "0", 0)                                                           \
    P(RBlack, "rBlack", Float, "90", 0)                                                            \
    P(GBlack, "gBlack", Float, "90", 0)                                                            \
    P(BBlack, "bBlack", Float, "90", 0)                                                            \
    P(RWhite, "rWhite", Float, "685", 0)                                                           \
    P(GWhite, "gWhite", Float, "685", 0)                                                           \
    P(BWhite, "bWhite", Float, "685", 0)                                                           \
    P(RNGamma, "rNGamma", Float, "0.6", 0)                                                         \
    P(GNGamma, "gNGamma", Float, "0.6", 0)                                                         \
    P(BNGamma, "bNGamma", Float, "0.6", 0)                                                         \
    P(RDGamma, "rDGamma", Float, "1", 0)                                                           \
    P(GDGamma, "gDGamma", Float, "1", 0)                                                           \
    P(BDGamma, "bDGamma", Float, "1", 0)                                                           \
    P(RSoftClip, "rSoftClip", Float, "0", 0)                                                       \
    P(GSoftClip, "gSoftClip", Float, "0", 0)                                                       \
    P(BSoftClip, "bSoftClip", Float, "0", 0)

class ZuiLogRGB : public ZuiLookupOp<ZuiLogRGB> {
public:
    ZUI_PLUG_TABLE(ZUI_LOGRGB_PLUGS)
    ZuiLogRGB();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;
    // The parameter plug of a kind (0 offset, 1 black, 2 white, 3 nGamma, 4 dGamma, 5 soft
    // clip) for channel c (1 blue, 2 green, 3 red).
    ZuiPlug* paramPlug(int kind, int c) const { return m_table[kind * 3 + 3 - c]; }

    // The derived values of one colour channel.
    struct Channel {
        float offset = 0, black = 90, white = 685.0f / 1023, nGamma = 0.6f, dGamma = 1;
        float scale = 1, b = 1, a = 0, knee = 0, span = 0;
    };
    const Channel& channel(int c) const { return m_ch[c]; }

protected:
    // LogC and DelogC: one black, white, gammas and soft clip for the three channels.
    void groupPlugs();
    ZuiName m_prefix;
    Channel m_ch[4];
    // The largest input the linear-to-log curve evaluates (below full scale at 8 and 16 bits).
    float m_top = 1;
};

class ZuiDelogRGB : public ZuiLookupOp<ZuiDelogRGB, ZuiLogRGB> {
public:
    ZuiDelogRGB();
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;
};

class ZuiLogC : public ZuiLogRGB {
public:
    ZuiLogC() { groupPlugs(); }
    ZUI_NODE_CLASS();
};

class ZuiDelogC : public ZuiDelogRGB {
public:
    ZuiDelogC() { groupPlugs(); }
    ZUI_NODE_CLASS();
};

extern "C" {
ZUI_CREATOR_DECL(LogRGB, ZUI_MONADIC_PLUGS, ZUI_LOGRGB_PLUGS);
ZUI_CREATOR_DECL(DelogRGB, ZUI_MONADIC_PLUGS, ZUI_LOGRGB_PLUGS);
// The grouped forms take the offsets, then the red row of each other kind, which the two
// other channels follow (groupPlugs).
#define ZUI_LOGC_ARGS(A)                                                                           \
    A(ROffset) A(GOffset) A(BOffset) A(RBlack) A(RWhite) A(RNGamma) A(RDGamma) A(RSoftClip)
ZUI_CREATOR_OF_ARGS_DECL(LogC, ZUI_MONADIC_PLUGS, ZUI_LOGC_ARGS);
ZUI_CREATOR_OF_ARGS_DECL(DelogC, ZUI_MONADIC_PLUGS, ZUI_LOGC_ARGS);
}
