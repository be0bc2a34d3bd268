// Multiply and divide: the Foreground times (IMult) or divided by (IDiv) the Background,
// channel by channel, after the Background is pulled towards 1 by a strength in percent
// (100 leaves it, 0 makes it 1 everywhere, which passes the Foreground through). With
// `ignoreZero` on, zero values are kept out of the operation: IMult leaves a pixel whose
// Background is all zero as the Foreground and takes the Background where the Foreground is
// all zero; IDiv keeps the Foreground where the divisor is 0 (else it gives the full value,
// or 1000000 in float). IMult multiplies depth too when asked; IDiv never touches it. A
// two-input per-pixel operator (ZuiDiadicOp.h) with a kernel of colour and depth together,
// as IMult's zero rule weighs a whole pixel.
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>

class ZuiMultInv;

#define ZUI_IMULTDIV_PLUGS(P)                                                                      \
    P(Percent, "percent", Float, "100", 0)                                                         \
    P(IgnoreZero, "ignoreZero", Int, "0", 0)

// What the two share: the plugs, the strength node in front of the Background and the
// kernel. Each works its domain out in its own eval.
class ZuiIMultDiv : public ZuiDiadicOp<ZuiIMultDiv> {
public:
    static constexpr int dodRule = 0;
    ZUI_PLUG_TABLE(ZUI_IMULTDIV_PLUGS)
    explicit ZuiIMultDiv(bool divide);
    ~ZuiIMultDiv() override;

    template <class T> auto kernel(int mask) const {
        return [divide = m_divide, ignore = m_ignoreZero, bits = zuiArithmeticChannels(mask),
                depth = (mask & ZuiIBuf::Depth) != 0](T* d, const T* s, float* dz,
                                                      const float* sz) {
            if (divide) {
                if (d)
                    for (int c = 0; c < 4; c++)
                        if (bits & (1 << c)) d[c] = quotient(d[c], s[c], ignore);
            } else if (!ignore) {
                if (d)
                    for (int c = 0; c < 4; c++)
                        if (bits & (1 << c)) d[c] = product(d[c], s[c]);
                if (dz && depth) *dz *= *sz;
            } else {
                // Zero pixels are kept out: a zero Background leaves the Foreground, a zero
                // Foreground takes the Background, on all four channels and depth. Without
                // colour planes the rule looks at depth alone; without depth planes at
                // colour alone.
                if ((!d || (!s[0] && !s[1] && !s[2] && !s[3])) && (!dz || *sz == 0.0f)) return;
                if ((!d || (!d[0] && !d[1] && !d[2] && !d[3])) && (!dz || *dz == 0.0f)) {
                    if (d) std::copy(s, s + 4, d);
                    if (dz) *dz = *sz;
                } else {
                    if (d)
                        for (int c = 0; c < 4; c++) d[c] = product(d[c], s[c]);
                    if (dz) *dz *= *sz;
                }
            }
        };
    }

protected:
    void prepare() override;

    ZuiMultInv* m_strengthNode;
    // Read by the kernel on the workers.
    bool m_divide;
    bool m_ignoreZero = false;
    float m_strength = 100.0f; // percent rounded to 2 decimals

private:
    // A product at a depth: (F x B + half) / full in integers wide enough for it.
    template <class T> static T product(T f, T b) {
        if constexpr (ZuiChannel<T>::isFloat) {
            return f * b;
        } else {
            typedef ZuiCompose<T> C;
            return T(C::rdiv(typename C::Wide(f) * b));
        }
    }
    // A quotient at a depth, limited to the full value; a zero divisor keeps the Foreground
    // with `ignore`, else gives the full value (1000000 in float).
    template <class T> static T quotient(T f, T b, bool ignore) {
        if constexpr (ZuiChannel<T>::isFloat) {
            if (b == 0) return ignore ? f : 1000000.0f;
            return f / b;
        } else {
            typedef ZuiCompose<T> C;
            if (b == 0) return ignore ? f : T(C::full);
            return T(std::min<typename C::Wide>(typename C::Wide(f) * C::full / b, C::full));
        }
    }
};

class ZuiIMult : public ZuiIMultDiv {
public:
    ZuiIMult();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

protected:
    // The percent as given, and the zero rule.
    std::string identityArguments() override;
    bool passesForeground() const override { return m_percent == 0.0f; }

private:
    float m_percent = 100.0f;
    void prepare() override;
};

class ZuiIDiv : public ZuiIMultDiv {
public:
    ZuiIDiv();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

protected:
    // The percent at 2 decimals, and the zero rule as given.
    std::string identityArguments() override;
    bool passesForeground() const override { return m_strength == 0.0f; }
    void computeBackground() override;
};

// Script functions: the operator under the current root on `foreground` and `background`,
// its clip mode, strength and zero rule set from the texts; each answers its output.
ZUI_CREATOR_DECL(IMult, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS);
ZUI_CREATOR_DECL(IDiv, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS);
