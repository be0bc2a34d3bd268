// SwitchMatte: the Foreground given a new matte taken from one channel of the Background. The
// first letter of `matteChannel` (a, r, g or b, either case) names the channel, which becomes
// the output's alpha (its complement with `invertMatte`); with `matteMult` the Foreground's
// colour is multiplied by it. Red or blue that the Background lacks is read as green; a
// letter naming no channel passes the Foreground through. When the Background lacks the
// channel altogether, its background value is the matte everywhere: the output then carries
// no alpha channel, and its background pixel's alpha is that value. A two-input per-pixel
// operator (ZuiDiadicOp.h) with a per-pixel kernel; its domain follows the settings.
#pragma once

#include "ZuiDiadicOp.h"
#include "ZuiMath.h"

// "_mChannel": the mask of the channel used (8 r, 4 g, 2 b, 1 a; 0 for none).
#define ZUI_SWITCH_MATTE_PLUGS(P)                                                                  \
    P(MatteChannel, "matteChannel", String, "A", 0)                                                \
    P(MatteMult, "matteMult", Int, "1", 0)                                                         \
    P(InvertMatte, "invertMatte", Int, "0", 0)                                                     \
    P(MChannel, "_mChannel", Int, nullptr, Output | Hidden)

// Product of a channel value and a matte value at one channel type.
template <class T, bool = ZuiChannel<T>::isFloat> struct ZuiMatteMath {
    static T full() { return T(1); }
    static T level(float k) { return k; }
    static T mul(T c, T v) { return c * v; }
};

template <class T> struct ZuiMatteMath<T, false> {
    typedef ZuiCompose<T> C;
    static T full() { return T(C::full); }
    static T level(float k) { return sizeof(T) == 1 ? T(ZuiF2Bn(k)) : T(ZuiF2Sn(k)); }
    static T mul(T c, T v) { return T(C::rdiv(typename C::Wide(c) * v)); }
};

class ZuiSwitchMatte : public ZuiDiadicOp<ZuiSwitchMatte> {
public:
    static constexpr int dodRule = 0;
    ZUI_PLUG_TABLE(ZUI_SWITCH_MATTE_PLUGS)
    ZuiSwitchMatte();
    ~ZuiSwitchMatte() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The matte into alpha, the colours asked multiplied by it with matteMult. A matte the
    // Background lacks is the constant its background value gives, read from no pixel.
    template <class T> auto kernel(int mask) const {
        typedef ZuiMatteMath<T> Mm;
        const int m = mask & 15;
        int first, last;
        zuiComposeColours(m, first, last);
        const float k = m_constant;
        const bool mult = m_mult, missing = m_missing;
        // Whether the kernel changes anything: a constant of 0 or 1, or one not multiplied
        // in, leaves the Foreground's colour and alpha as the conform node made them.
        const bool live = missing ? mult && k != 0 && k != 1 && (m & ZuiIBuf::RGB)
                                  : mult || (m & ZuiIBuf::Alpha);
        return [first, last, live, missing, kv = Mm::level(k), idx = m_index, invert = m_invert,
                colour = mult && m != ZuiIBuf::Alpha](T* d, const T* s) {
            if (!live) return;
            if (missing) {
                for (int c = first; c < last; c++) d[c] = Mm::mul(d[c], kv);
                d[0] = kv;
                return;
            }
            const T M = Mm::full();
            const T v = invert ? T(M - s[idx]) : s[idx];
            if (colour) {
                if (v == 0) {
                    for (int c = first; c < last; c++) d[c] = 0;
                } else if (v != M) {
                    for (int c = first; c < last; c++) d[c] = Mm::mul(d[c], v);
                }
            }
            d[0] = v;
        };
    }

protected:
    // The matte and the settings the kernel reads.
    void prepare() override;
    // The background value of the matte channel is the matte, multiplied into the colours
    // with matteMult.
    void computeBackground() override;

private:
    // Written with "_mChannel": the channel's position in a pixel (0 a, 1 b, 2 g, 3 r), whether
    // the Background lacks it, and the matte that its background value gives.
    int m_index = 0;
    bool m_missing = false;
    float m_constant = 0;
    bool m_mult = true, m_invert = false;
};

// Script function: a SwitchMatte under the current root of `foreground` and `background`, its
// clip mode and settings set from the texts; answers its output.
ZUI_CREATOR_DECL(SwitchMatte, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_SWITCH_MATTE_PLUGS);
