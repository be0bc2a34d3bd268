// Colour correction by ranges (the script's "CCorrect"): each of red, green, blue and alpha
// through a curve of its own. Four controls, contrast (about 0.5), gamma (on the inverted
// value: greater than 1 brightens), gain (after contrast) and add (last), act once for each
// of a low, a mid and a high range; the three results are blended by the low, mid and high
// weights of the input value (ZuiRangeBlend.h: `min` and `max` say where the low and the high
// range have full weight), and an overall set of the same four acts on the blend. Nothing is
// clamped. Depth passes unchanged.
//
// A lookup (fx/kit/ZuiLookup.h). Every setting is rounded to four decimals before use, so
// that settings differing beyond the fourth share one identity and one table; each gamma is
// kept as 2 - Gamma. Every colour channel has a definition id, its sixteen values and min
// and max: a table that comes out as the identity (as with the defaults at 8 and 16 bits) is
// dropped by the base. The identity of the output names the input and every rounded setting
// in plug order.
//
// Numbers in the identity and the ids are written with nine significant digits: they are
// internal keys, and six digits would let settings of a hundred or more that differ in the
// fourth decimal share a table.
#pragma once

#include "ZuiLookup.h"
#include "ZuiRangeBlend.h"

// The four plugs of a control, red, green, blue, alpha.
#define ZUI_CCR_QUAD(P, Key, name)                                                                 \
    P(R##Key, "r" name, Float, "1", Id)                                                            \
    P(G##Key, "g" name, Float, "1", Id)                                                            \
    P(B##Key, "b" name, Float, "1", Id)                                                            \
    P(A##Key, "a" name, Float, "1", Id)
// The four controls of a range ("" overall, "l" low, "m" mid, "h" high).
#define ZUI_CCR_RANGE(P, Rg, rg)                                                                   \
    ZUI_CCR_QUAD(P, Rg##Contrast, rg "Contrast")                                                   \
    ZUI_CCR_QUAD(P, Rg##Gamma, rg "Gamma")                                                         \
    ZUI_CCR_QUAD(P, Rg##Gain, rg "Gain")                                                           \
    ZUI_CCR_QUAD(P, Rg##Add, rg "Add")

// The 66 settings, in the order of the script function's arguments, on which the identity
// depends. A node made without the script function has its 64 channel plugs at 1 (the adds
// too) and min and max at 0; the script function sets every plug from its arguments.
#define ZUI_CCORRECT_PLUGS(P)                                                                      \
    ZUI_CCR_RANGE(P, , "")                                                                         \
    ZUI_CCR_RANGE(P, L, "l")                                                                       \
    ZUI_CCR_RANGE(P, M, "m")                                                                       \
    ZUI_CCR_RANGE(P, H, "h")                                                                       \
    P(Min, "min", Float, nullptr, Id)                                                              \
    P(Max, "max", Float, nullptr, Id)

class ZuxColorCorrect : public ZuiLookupOp<ZuxColorCorrect> {
public:
    ZUI_PLUG_TABLE(ZUI_CCORRECT_PLUGS)
    ZuxColorCorrect();
    ~ZuxColorCorrect() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    // The ranges and the controls of each; a channel's sixteen values are range * 4 + control.
    enum Range { Overall, Low, Mid, High };
    enum Control { Contrast, Gamma, Gain, Add };
    // The plug of a control of a range for channel c (0 alpha .. 3 red).
    ZuiPlug* controlPlug(int range, int control, int c) const {
        return m_table[(range * 4 + control) * 4 + 3 - c];
    }

    // The weighted sum of the low, mid and high values at x, with the cached min and max.
    double getWeight(double x, double low, double mid, double high) const {
        return m_blend.weight(x, low, mid, high);
    }
    // A value to the power 1 / g′: unchanged for a g′ of 1, 0 for a g′ or a value of 0 or
    // less.
    static float applyGamma(float value, float gPrime);
    // The cached (rounded) value of a control of a range for channel c, a gamma as 2 - Gamma.
    float cached(int range, int control, int c) const { return m_v[c][range * 4 + control]; }

private:
    void readSettings();
    ZuiName description(int c) const;
    // One range's or the overall step on an inverted value u: gamma, contrast, gain, add.
    static float rangeStep(float u, const float* k) {
        const float r = applyGamma(u, k[Gamma]);
        return (k[Contrast] * (1.0f - r) + 0.5f * (1.0f - k[Contrast])) * k[Gain] + k[Add];
    }

    float m_v[4][16] = {};
    ZuiRangeBlend m_blend;
};

ZUI_CREATOR_DECL(CCorrect, ZUI_MONADIC_PLUGS, ZUI_CCORRECT_PLUGS);
