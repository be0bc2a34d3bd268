// Over: the Foreground laid over the Background through the Foreground's alpha. preMultiply
// multiplies the Foreground's colour by its alpha first (for a Foreground that is not
// premultiplied); addMattes makes the output alpha the sum of both alphas, limited to the full
// value, instead of the Foreground's alpha over the Background's.
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>
#include <cstdint>

// The first pixels of a row of n (all four channels) laid over as ZuiOver::Pixel lays each
// one: as many as the vector steps take (a multiple of their width), none where the processor
// lacks them (fx/kit/ZuiOver.cpp).
int zuiOverRun(uint8_t* d, const uint8_t* s, int n, bool pre, bool add);
int zuiOverRun(uint16_t* d, const uint16_t* s, int n, bool pre, bool add);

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
    // One pixel of the Foreground laid over the same pixel of the Background, for the colour
    // channels [first, last) and alpha; at 8 and 16 bits also a row's pixels at once.
    template <class T> struct Pixel {
        int first, last;
        bool pre, add;
        void operator()(T* d, const T* s) const {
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
        }
        // The first pixels of a row of n, as many as it answers, where the processor has
        // the vector steps for every channel at once; the rest go one by one.
        int run(T* d, const T* s, int n) const {
            if constexpr (ZuiChannel<T>::isFloat)
                return 0;
            else
                return first == 1 && last == 4 ? zuiOverRun(d, s, n, pre, add) : 0;
        }
    };
    template <class T> Pixel<T> kernel(int mask) const {
        int first, last;
        zuiComposeColours(mask, first, last);
        return {first, last, m_pre, m_add};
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
