// The range, threshold and contrast lookups: per-channel curves on the lookup base
// (ZuiLookup.h) that reshape the range of red, green, blue and alpha; depth passes.
//  - Clamp: each channel held to lo..hi (lo at or below lo, else hi at or above hi);
//  - Compress: 0..1 mapped linearly onto lo..hi; Expand: lo..hi mapped onto 0..1 (a step
//    when lo = hi); lo 0 and hi 1 leave the channel as it is;
//  - Solarize: red, green and blue folded about a value: type 0 inverts below it (a V through
//    0 at the value), any other type above it (a peak of 1 at the value);
//  - Threshold: values at or below a threshold become 0, the others are lifted by crush
//    (c + (1 - c) x) and the edge softened by a soft clip;
//  - ContrastRGB: per channel, a line of a slope through a centre whose ends bend into 0 and
//    1 over a soft clip; a negative slope inverts.
// Each keeps the values its curves read per channel, in the internal order alpha, blue,
// green, red, read when its definition ids are evaluated.
#pragma once

#include "ZuiLookup.h"

#define ZUI_CLAMP_PLUGS(P)                                                                         \
    P(RLo, "rLo", Float, "0", 0)                                                                   \
    P(GLo, "gLo", Float, "0", 0)                                                                   \
    P(BLo, "bLo", Float, "0", 0)                                                                   \
    P(ALo, "aLo", Float, "0", 0)                                                                   \
    P(RHi, "rHi", Float, "1", 0)                                                                   \
    P(GHi, "gHi", Float, "1", 0)                                                                   \
    P(BHi, "bHi", Float, "1", 0)                                                                   \
    P(AHi, "aHi", Float, "1", 0)
#define ZUI_SOLARIZE_PLUGS(P)                                                                      \
    P(Value, "value", Float, "0", 0)                                                               \
    P(ThresholdType, "thresholdType", Int, "0", 0)
#define ZUI_THRESHOLD_PLUGS(P)                                                                     \
    P(Red, "red", Float, "0", 0)                                                                   \
    P(Green, "green", Float, "0", 0)                                                               \
    P(Blue, "blue", Float, "0", 0)                                                                 \
    P(Alpha, "alpha", Float, "0", 0)                                                               \
    P(Crush, "crush", Float, "0", 0)                                                               \
    P(SoftClip, "softClip", Float, "0", 0)
#define ZUI_CONTRASTRGB_PLUGS(P)                                                                   \
    P(RValue, "rValue", Float, "0", 0)                                                             \
    P(GValue, "gValue", Float, "0", 0)                                                             \
    P(BValue, "bValue", Float, "0", 0)                                                             \
    P(AValue, "aValue", Float, "0", 0)                                                             \
    P(RCenter, "rCenter", Float, "0.5", 0)                                                         \
    P(GCenter, "gCenter", Float, "0.5", 0)                                                         \
    P(BCenter, "bCenter", Float, "0.5", 0)                                                         \
    P(ACenter, "aCenter", Float, "0.5", 0)                                                         \
    P(RSoftClip, "rSoftClip", Float, "0", 0)                                                       \
    P(GSoftClip, "gSoftClip", Float, "0", 0)                                                       \
    P(BSoftClip, "bSoftClip", Float, "0", 0)                                                       \
    P(ASoftClip, "aSoftClip", Float, "0", 0)

class ZuiClampNode : public ZuiLookupOp<ZuiClampNode> {
public:
    ZUI_PLUG_TABLE(ZUI_CLAMP_PLUGS)
    ZuiClampNode();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override {
        if (c > 3) return x;
        return x <= m_lo[c] ? m_lo[c] : x >= m_hi[c] ? m_hi[c] : x;
    }
    // The low and high plugs of channel c (0 alpha .. 3 red).
    ZuiPlug* loPlug(int c) const { return m_table[3 - c]; }
    ZuiPlug* hiPlug(int c) const { return m_table[7 - c]; }

private:
    float m_lo[4] = {0, 0, 0, 0}, m_hi[4] = {1, 1, 1, 1};
};

class ZuiCompress : public ZuiLookupOp<ZuiCompress> {
public:
    enum Kind { None, Constant, Step, Linear };
    ZUI_PLUG_TABLE(ZUI_CLAMP_PLUGS)
    ZuiCompress();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override {
        if (c > 3) return x;
        switch (m_kind[c]) {
        case Constant: return m_a[c];
        case Step: return x > m_a[c] ? 1.0f : 0.0f;
        case Linear: return m_a[c] + m_b[c] * x;
        default: return x;
        }
    }
    ZuiPlug* loPlug(int c) const { return m_table[3 - c]; }
    ZuiPlug* hiPlug(int c) const { return m_table[7 - c]; }

protected:
    int m_expand = 0;

private:
    Kind m_kind[4] = {None, None, None, None};
    float m_a[4] = {0, 0, 0, 0}, m_b[4] = {1, 1, 1, 1};
};

// Compress's plugs and curve kinds, the other way: lo..hi onto 0..1.
class ZuiExpand : public ZuiCompress {
public:
    ZuiExpand() { m_expand = 1; }
    ZUI_NODE_CLASS();
};

class ZuiSolarize : public ZuiLookupOp<ZuiSolarize> {
public:
    ZUI_PLUG_TABLE(ZUI_SOLARIZE_PLUGS)
    ZuiSolarize();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

private:
    float m_value = 0;
    int m_high = 0;
};

class ZuiThreshold : public ZuiLookupOp<ZuiThreshold> {
public:
    ZUI_PLUG_TABLE(ZUI_THRESHOLD_PLUGS)
    ZuiThreshold();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

private:
    float m_crush = 0, m_softClip = 0, m_gain = 0;
    float m_t[4] = {0, 0, 0, 0};
};

class ZuiContrastRGB : public ZuiLookupOp<ZuiContrastRGB> {
public:
    ZUI_PLUG_TABLE(ZUI_CONTRASTRGB_PLUGS)
    ZuiContrastRGB();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;
    ZuiPlug* valuePlug(int c) const { return m_table[3 - c]; }
    ZuiPlug* centerPlug(int c) const { return m_table[7 - c]; }
    ZuiPlug* softClipPlug(int c) const { return m_table[11 - c]; }

private:
    // The curve of one channel, derived once per change of its plugs.
    struct Curve {
        float v = 1, center = 0.5f, soft = 0;
        int invert = 0;
        float lowKnee = 0, lowExp = 1, lowY = 0, highKnee = 1, highExp = 1, highGap = 0;
    };
    void setUp(Curve& k, float value, float center, float soft);
    Curve m_curve[4];
};

ZUI_CREATOR_DECL(Clamp, ZUI_MONADIC_PLUGS, ZUI_CLAMP_PLUGS);
ZUI_CREATOR_DECL(Compress, ZUI_MONADIC_PLUGS, ZUI_CLAMP_PLUGS);
ZUI_CREATOR_DECL(Expand, ZUI_MONADIC_PLUGS, ZUI_CLAMP_PLUGS);
ZUI_CREATOR_DECL(Solarize, ZUI_MONADIC_PLUGS, ZUI_SOLARIZE_PLUGS);
ZUI_CREATOR_DECL(Threshold, ZUI_MONADIC_PLUGS, ZUI_THRESHOLD_PLUGS);
ZUI_CREATOR_DECL(ContrastRGB, ZUI_MONADIC_PLUGS, ZUI_CONTRASTRGB_PLUGS);
