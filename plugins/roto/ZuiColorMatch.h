// Colour matching (the script's "ColorMatch"): each of red, green, blue and alpha through a
// curve of its own. The curve first shifts the dark, middle and bright parts of the range by
// their destination level minus their source level, blended by the low, mid and high weights
// of the input value (ZuiRangeBlend.h: `min` and `max` say where the low and the high range
// have full weight), then takes a contrast about 0.5 with a gamma on the inverted value
// (greater than 1 brightens), then a multiply and an add. Depth passes unchanged.
//
// A lookup (fx/kit/ZuiLookup.h). Every setting is rounded to four decimals before use, so
// that settings differing beyond the fourth share one identity and one table; the gamma is
// kept as 2 - Gamma. A channel whose levels match their destinations with contrast, gamma
// and multiply at 1 and add at 0 is inactive: its definition id is empty and its pixels pass
// unchanged. An active channel's id holds every value its curve reads, so that equal
// channels, of one node or of two, share one table. The identity of the output names the
// input and every rounded setting in plug order, also when nothing changes.
//
// Numbers in the identity and the ids are written with nine significant digits: they are
// internal keys, and six digits would let settings of a hundred or more that differ in the
// fourth decimal share a table. A Gamma of exactly 2 takes the power's limit (an infinite
// exponent).
#pragma once

#include "ZuiLookup.h"
#include "ZuiRangeBlend.h"

// The four plugs of a setting, red, green, blue, alpha.
#define ZUI_CM_QUAD(P, Id, name, value)                                                            \
    P(R##Id, "r" name, Float, value, 0)                                                            \
    P(G##Id, "g" name, Float, value, 0)                                                            \
    P(B##Id, "b" name, Float, value, 0)                                                            \
    P(A##Id, "a" name, Float, value, 0)

// The 42 settings, in the order of the script function's arguments. A node made without the
// script function has its six levels at 1 and the other settings at 0; the script function
// sets every plug from its arguments.
#define ZUI_COLORMATCH_VALUE_PLUGS(P)                                                              \
    ZUI_CM_QUAD(P, LowS, "LowS", "1")                                                              \
    ZUI_CM_QUAD(P, LowD, "LowD", "1")                                                              \
    ZUI_CM_QUAD(P, MidS, "MidS", "1")                                                              \
    ZUI_CM_QUAD(P, MidD, "MidD", "1")                                                              \
    ZUI_CM_QUAD(P, HighS, "HighS", "1")                                                            \
    ZUI_CM_QUAD(P, HighD, "HighD", "1")                                                            \
    ZUI_CM_QUAD(P, Contrast, "Contrast", nullptr)                                                  \
    ZUI_CM_QUAD(P, Gamma, "Gamma", nullptr)                                                        \
    ZUI_CM_QUAD(P, Mult, "Mult", nullptr)                                                          \
    ZUI_CM_QUAD(P, Add, "Add", nullptr)                                                            \
    P(Min, "min", Float, nullptr, 0)                                                               \
    P(Max, "max", Float, nullptr, 0)

// Then the internal plug that reads the settings into the cached values (1 once read).
#define ZUI_COLORMATCH_PLUGS(P)                                                                    \
    ZUI_COLORMATCH_VALUE_PLUGS(P)                                                                  \
    P(Values, "_values", Int, nullptr, Output | Hidden)

class ZuiColorMatch : public ZuiLookupOp<ZuiColorMatch> {
public:
    ZUI_PLUG_TABLE(ZUI_COLORMATCH_PLUGS)
    ZuiColorMatch();
    ~ZuiColorMatch() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    // The ten settings of a channel, in plug order, then min and max.
    enum Setting { LowS, LowD, MidS, MidD, HighS, HighD, Contrast, Gamma, Mult, Add };
    // The plug of a setting for channel c (0 alpha .. 3 red).
    ZuiPlug* settingPlug(int setting, int c) const { return m_table[setting * 4 + 3 - c]; }

    // The weighted sum of the low, mid and high shifts at x, with the cached min and max.
    double getWeight(double x, double low, double mid, double high) const {
        return m_blend.weight(x, low, mid, high);
    }
    // The cached (rounded) value of a setting of channel c, the gamma as 2 - Gamma; whether
    // the channel changes anything.
    float cached(int setting, int c) const { return m_v[c][setting]; }
    bool isActive(int c) const { return m_active[c]; }

private:
    void readSettings();
    ZuiName description(int c) const;

    float m_v[4][10] = {};
    bool m_active[4] = {false, false, false, false};
    ZuiRangeBlend m_blend;
};

ZUI_CREATOR_DECL(ColorMatch, ZUI_MONADIC_PLUGS, ZUI_COLORMATCH_PLUGS);
