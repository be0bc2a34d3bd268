// Over: the Foreground laid over the Background through the Foreground's alpha. preMultiply
// multiplies the Foreground's colour by its alpha first (for a Foreground that is not
// premultiplied); addMattes makes the output alpha the sum of both alphas, limited to the full
// value, instead of the Foreground's alpha over the Background's.
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>

#define ZUI_OVER_PLUGS(P)                                                                          \
    P(PreMultiply, "preMultiply", Int, "0", Id)                                                    \
    P(AddMattes, "addMattes", Int, "0", Id)

class ZuiOver : public ZuiDiadicOp<ZuiOver> {
public:
    ZUI_PLUG_TABLE(ZUI_OVER_PLUGS)
    ZuiOver();
    ~ZuiOver() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Both inputs' alphas take part in every channel.
    static constexpr int reads = ZuiIBuf::Alpha;
    template <class T> auto kernel(int mask) const {
        int first, last;
        zuiComposeColours(mask, first, last);
        return [first, last, pre = m_pre, add = m_add](T* d, const T* s) {
            const T fa = d[0], ba = s[0];
            if constexpr (ZuiChannel<T>::isFloat) {
                if (fa == 0) {
                    for (int c = first; c < last; c++) d[c] = pre ? s[c] : d[c] + s[c];
                    d[0] = ba;
                } else if (fa != 1) {
                    const T k = 1 - fa;
                    for (int c = first; c < last; c++)
                        d[c] = pre ? d[c] + (s[c] - d[c]) * k : d[c] + k * s[c];
                    d[0] = add ? fa + ba : fa + k * ba;
                }
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W M = C::full;
                if (fa == 0) {
                    for (int c = first; c < last; c++)
                        d[c] = pre ? s[c] : T(std::min<W>(M, W(d[c]) + s[c]));
                    d[0] = ba;
                } else if (fa != M) {
                    const W k = M - fa;
                    for (int c = first; c < last; c++)
                        d[c] = T(std::min<W>(M, pre ? C::rdiv(W(d[c]) * fa + W(s[c]) * k)
                                                    : W(d[c]) + C::rdiv(k * s[c])));
                    d[0] = T(add ? std::min<W>(M, W(fa) + ba) : fa + C::rdiv(k * ba));
                }
            }
        };
    }

protected:
    void prepare() override;
    // The switches as used: 0 or 1.
    std::string identityArguments() override;

private:
    // The switches as the kernel reads them, copied before the workers start.
    bool m_pre = false, m_add = false;
};

// Script function: an Over under the current root of `foreground` over `background`, its
// clip mode and switches set from the texts; answers its output.
ZUI_CREATOR_DECL(Over, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_OVER_PLUGS);
