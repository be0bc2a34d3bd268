// AddMix: a Foreground and a Background mixed by two curves of the Foreground's alpha. Each
// colour channel is f × WF(a) + b × WB(a) and alpha is a × WF(a) + the Background's alpha,
// where a is the Foreground's alpha and WF and WB are the curves "foreground" and
// "background", script expressions of the node's variable x (by default x and 1 − x, so the
// default is a mix of the two colours by the Foreground's alpha whose alpha is the
// Background's plus the Foreground's squared). With preMultiplied set the Foreground's colour
// is divided by its alpha first.
//
// The curves are sampled into tables of TableSize entries (entry i at x = i / TableSize, each
// value limited to 0..1) on the evaluating thread when the hidden plug "curve" is read, which
// a change of either curve or of the output's depth invalidates; the pixel pass, split over
// the workers by the two-input base, reads only the tables: one index and two table reads per
// pixel, integer arithmetic on the 8-bit tables for 8-bit images.
#pragma once

#include "ZuiDiadicOp.h"
#include "ZuiMath.h"

#include <cstdint>

// Rows after those of ZuiDiadic. The two curves have no value until the creator sets them.
#define ZUI_ADDMIX_PLUGS(P)                                                                        \
    P(PreMultiplied, "preMultiplied", Int, "0", Id)                                                \
    P(BgCurve, "background", Float, nullptr, Id)                                                   \
    P(FgCurve, "foreground", Float, nullptr, Id)                                                   \
    P(Curve, "curve", Int, nullptr, Hidden)

class ZuiAddMix : public ZuiDiadicOp<ZuiAddMix> {
public:
    ZUI_PLUG_TABLE(ZUI_ADDMIX_PLUGS)
    ZuiAddMix();
    ~ZuiAddMix() override;
    int eval(ZuiPlug* p) override;
    // Both inputs' alpha is read whatever is asked: it chooses the weights.
    static constexpr int reads = ZuiIBuf::Alpha;
    // The blend of one pixel by the tables at its Foreground's alpha.
    template <class T> auto kernel(int mask) const;
    // Integer pixels pay a quotient, two table reads and a conversion a channel, about eight
    // copies of their bytes; float ones little more than a blend.
    double compositeCost(int bytes) const override { return bytes == 4 ? 2 : 8; }
    ZUI_NODE_CLASS();

    static constexpr int TableSize = 1282;
    // The position of table entry i.
    static float tofloat(unsigned short i) { return float(i) / float(TableSize); }
    // The table entry of a Foreground alpha on the 0..1 scale: the nearest entry of
    // a × TableSize, the last for an alpha of 1 or more, the first for NaN and below.
    static int tableIndex(float a);

    // The tables (written by the evaluation of "curve", read by the pixel pass).
    const float* bgWeights() const { return m_bgF; }
    const float* fgWeights() const { return m_fgF; }
    const uint8_t* bgWeights8() const { return m_bgB; }
    const uint8_t* fgWeights8() const { return m_fgB; }

protected:
    // Not the arguments: the preMultiplied flag as used, and each curve by its text and its
    // sampled values.
    std::string identityArguments() override;

private:
    void rebuildTables();
    // The identity part of a curve: its text and the values of the plugs it reads.
    void curveTexts(ZuiPlug* curve, ZuiName& text, ZuiName& values);

    // The node's curve variable, read by the curves' expressions.
    float m_x = 0.0f;
    bool m_preMultiplied = false;
    float m_bgF[TableSize], m_fgF[TableSize];
    uint8_t m_bgB[TableSize], m_fgB[TableSize];
};

template <class T> auto ZuiAddMix::kernel(int mask) const {
    // One colour asked: that colour and alpha; two or more: all four; alpha alone: alpha.
    int first, last; // colour channels [first, last), internal indexes 1 blue .. 3 red
    zuiComposeColours(mask, first, last);
    // The float tables serve 16-bit and float pixels, the 8-bit tables 8-bit ones.
    const struct {
        const float *bgF, *fgF;
        const uint8_t *bgB, *fgB;
    } t{m_bgF, m_fgF, m_bgB, m_fgB};
    return [t, pre = m_preMultiplied, first, last](T* d, const T* s) {
        typedef ZuiChannel<T> C;
        if constexpr (C::isFloat) {
            const float a = d[0];
            const int k = tableIndex(a);
            const float wf = t.fgF[k], wb = t.bgF[k];
            // A zero alpha (or NaN) has no quotient: the colour is used as stored.
            const bool divide = pre && (a > 0.0f || a < 0.0f);
            for (int c = first; c < last; c++) {
                const float f = divide ? d[c] / a : d[c];
                d[c] = f * wf + s[c] * wb;
            }
            d[0] = a * wf + s[0];
        } else if constexpr (sizeof(T) == 2) {
            const float full = 65535.0f;
            const float a = float(d[0]) / full;
            const int k = tableIndex(a);
            const float wf = t.fgF[k], wb = t.bgF[k];
            const bool divide = pre && d[0] != 0;
            for (int c = first; c < last; c++) {
                const float f = divide ? float(d[c]) / float(d[0]) : float(d[c]) / full;
                d[c] = ZuiF2Sn(f * wf + float(s[c]) / full * wb);
            }
            d[0] = ZuiF2Sn(a * wf + float(s[0]) / full);
        } else {
            typedef ZuiCompose<uint8_t> K;
            const unsigned fa = d[0];
            const int k = tableIndex(float(fa) / 255.0f);
            const unsigned wf = t.fgB[k], wb = t.bgB[k];
            for (int c = first; c < last; c++) {
                // The quotient back on the 0..255 scale, rounded as it is stored and once more.
                // A zero quotient stays 0 (0.5 is at or below the first rounding step).
                const float q = float(d[c]) / float(fa) * 255.0f + 0.5f;
                const unsigned f = !(pre && fa != 0) ? unsigned(d[c]) : q > 0.5f ? ZuiF2B(q) : 0;
                const unsigned v = K::rdiv(f * wf + unsigned(s[c]) * wb);
                d[c] = uint8_t(v > 255 ? 255 : v);
            }
            const unsigned v = K::rdiv(fa * wf) + s[0];
            d[0] = uint8_t(v > 255 ? 255 : v);
        }
    };
}

// Script function: an AddMix under the current root of `fg` and `bg`, its clip mode,
// preMultiplied flag and background and foreground curves set from the texts (a quoted text
// stands for its contents); answers its output.
ZUI_CREATOR_DECL(AddMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ADDMIX_PLUGS);
