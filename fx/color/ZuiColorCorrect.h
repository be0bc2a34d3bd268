// Range colour correction (the script's "RangeColorCorrect"): red, green and blue each through
// a curve, then gamma, gain, add and contrast (about a centre, its ends bent by a soft clip),
// each of these four for the whole tonal range and for a low, a mid and a high range. The
// three ranges are copies of the value, blended at the end by weights of the input value
// (wL = (1 - x)^(1/lowWeight), wH = x^(1/highWeight), exponents of at least 1, the mid weight
// the rest); each channel's result can be inverted. The m ("master") parameters act on all
// three colour channels after each channel's own: its curve after the channel's curve, its
// steps after the channel's steps of the same kind. Alpha and depth pass.
//
// A lookup (ZuiLookup.h): each colour channel's definition id names its transfer function
// whole: the class name, the curve's identity part (its text and the values of the plugs it
// reads, ZuiExprId), the 24 cached values of the channel (rounded to 4 decimals, so that
// near-equal settings share tables), its invert, the same for m, the two weights, the step
// order and viewRange. A step whose plugs are neutral (unrounded: Gamma, Gain, Contrast 1,
// Add 0) is left out; a channel with no step and no invert has no id and is left unchanged.
// viewRange 1, 2 and 3 show the low, mid and high weight of the input instead.
//
// The curves are script expressions of x, a variable of the node's scope stored in a
// member: float images, whose values run through the curves one by one, are worked on the
// evaluating thread alone when a curve is set; 8-bit and 16-bit tables are built before the
// split. The hidden
// plugs lowExpr, midExpr, highExpr and rFofx, gFofx, bFofx, read at a time t, give the weights
// and the transfer values of the input t, for display.
#pragma once

#include "ZuiLookup.h"

// Four plugs of a parameter: red, green, blue, m.
#define ZUI_CC_QUAD(P, Id, name, type, value)                                                      \
    P(R##Id, "r" name, type, value, 0)                                                             \
    P(G##Id, "g" name, type, value, 0)                                                             \
    P(B##Id, "b" name, type, value, 0)                                                             \
    P(M##Id, "m" name, type, value, 0)
// The six parameters of a range ("" whole, "l" low, "m" mid, "h" high).
#define ZUI_CC_RANGE(P, Rg, rg)                                                                    \
    ZUI_CC_QUAD(P, Rg##Contrast, rg "Contrast", Float, "1")                                        \
    ZUI_CC_QUAD(P, Rg##Center, rg "Center", Float, "0.5")                                          \
    ZUI_CC_QUAD(P, Rg##SoftClip, rg "SoftClip", Float, "0")                                        \
    ZUI_CC_QUAD(P, Rg##Gamma, rg "Gamma", Float, "1")                                              \
    ZUI_CC_QUAD(P, Rg##Gain, rg "Gain", Float, "1")                                                \
    ZUI_CC_QUAD(P, Rg##Add, rg "Add", Float, "0")

// The curves, the four ranges and the inverts: the 104 rows that the compound colour
// corrector (ZuiTotalColorCorrect.h) shows too, under the same names.
#define ZUI_CC_BLOCK_PLUGS(P)                                                                      \
    ZUI_CC_QUAD(P, Expr, "Expr", Float, "x")                                                       \
    ZUI_CC_RANGE(P, , "")                                                                          \
    ZUI_CC_RANGE(P, L, "l")                                                                        \
    ZUI_CC_RANGE(P, M, "m")                                                                        \
    ZUI_CC_RANGE(P, H, "h")                                                                        \
    P(InvertR, "invertR", Int, "0", 0)                                                             \
    P(InvertG, "invertG", Int, "0", 0)                                                             \
    P(InvertB, "invertB", Int, "0", 0)                                                             \
    P(InvertA, "invertA", Int, "0", 0)

#define ZUI_COLORCORRECT_PLUGS(P)                                                                  \
    ZUI_CC_BLOCK_PLUGS(P)                                                                          \
    P(LowWeight, "lowWeight", Float, "0.5", 0)                                                     \
    P(HighWeight, "highWeight", Float, "0.5", 0)                                                   \
    P(TransOrder, "transOrder", String, "GMAC", 0)                                                 \
    P(LowExpr, "lowExpr", Float, "pow(1-time,max(1.f,fabs(1.f/lowWeight)))", Hidden)               \
    P(HighExpr, "highExpr", Float, "pow(time,max(1.f,fabs(1.f/highWeight)))", Hidden)              \
    P(MidExpr, "midExpr", Float, "1-lowExpr-highExpr", Hidden)                                     \
    P(RFofx, "rFofx", Float, nullptr, Hidden)                                                      \
    P(GFofx, "gFofx", Float, nullptr, Hidden)                                                      \
    P(BFofx, "bFofx", Float, nullptr, Hidden)                                                      \
    P(ViewRange, "viewRange", Int, "0", 0)

class ZuiColorCorrect : public ZuiLookupOp<ZuiColorCorrect> {
public:
    ZUI_PLUG_TABLE(ZUI_COLORCORRECT_PLUGS)
    ZuiColorCorrect();
    ~ZuiColorCorrect() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    // Parameters: 0 Contrast, 1 Center, 2 SoftClip, 3 Gamma, 4 Gain, 5 Add; ranges: 0 whole,
    // 1 low, 2 mid, 3 high; parameter channels: 0 m, 1 blue, 2 green, 3 red.
    enum Param { Contrast, Center, SoftClip, Gamma, Gain, Add };
    enum Range { Whole, Low, Mid, High };
    ZuiPlug* paramPlug(int param, int range, int ch) const {
        return m_table[4 + range * 24 + param * 4 + (3 - ch)];
    }
    ZuiPlug* curvePlug(int ch) const { return m_table[3 - ch]; }
    ZuiPlug* invertPlug(int ch) const { return m_table[InvertR + (3 - ch)]; }
    ZuiPlug* fofxPlug(int ch) const {
        return ch >= 1 && ch <= 3 ? m_table[RFofx + 3 - ch] : nullptr;
    }

    // The identity curves by their text: "x", "JSplineV(x,1,0@0,1@1)" and the ramp of the
    // default curve type through (0, 0) and (1, 1) at 45 degrees.
    static bool isIdentityCurve(const ZuiName& text);

    // Two steps of the transfer function, public for the tests: the weights of x
    // (lowWeight, highWeight) and the contrast of a value under the cached parameters of a
    // range and channel.
    static void weights(float x, float lowWeight, float highWeight, float& wL, float& wH);
    float contrastOf(float v, int range, int ch) const;
    // Whether the pixel pass is split over the workers (not for float images).
    bool isThreaded() const { return m_threaded; }

private:
    // The cached values of a range and channel: the parameters as the steps use them and the
    // ends of the soft-clipped contrast curve.
    struct Cache {
        float gammaExp = 1, add = 0, gain = 1, contrast = 1, center = 0.5f, softClip = 0;
        float toeEnd = 0, toePower = 1, toeValue = 0, shoulderStart = 1, shoulderPower = 1,
              shoulderGap = 0;
        bool line = true; // the plain contrast line: no soft clip, or its curve degenerate
    };
    // One step of a channel's list: the operation, and whether the channel's own and the m
    // channel's values take part.
    struct Step {
        uint8_t op, own, master;
    };
    // The operations, in the order the steps run: 0 the curve; then for gamma, gain, add and
    // contrast in turn the low, mid, high and whole range (1 + kind * 4 + k, k 0 low .. 3
    // whole).
    static constexpr int OpCount = 17;

    void rebuild();
    void fillCache(int ch);
    float applyCurve(int ch, float v) const;
    void applyStep(const Step& s, float* r, int ch) const;
    void applyOp(int op, float* r, const Cache* cache) const;
    static float contrast(float v, const Cache& k);
    // The neutral test of a step's parameter for a channel, on the unrounded plug value.
    bool notNeutral(int op, int ch) const;

    Cache m_cache[4][4]; // [parameter channel][range]
    Step m_steps[4][OpCount];
    int m_stepCount[4] = {0, 0, 0, 0};
    bool m_changed[4] = {false, false, false, false};
    bool m_curve[4] = {false, false, false, false}; // a curve that is not the identity
    int m_invert[4] = {0, 0, 0, 0};
    int m_viewRange = 0;
    float m_lowWeight = 0.5f, m_highWeight = 0.5f;
    ZuiName m_order;
    // The value the curves are run at, read by the expressions through the node's scope.
    mutable float m_x = 0.0f;
};

ZUI_CREATOR_DECL(RangeColorCorrect, ZUI_MONADIC_PLUGS, ZUI_COLORCORRECT_PLUGS);
