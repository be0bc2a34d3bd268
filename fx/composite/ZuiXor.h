// Xor: what lies in one input's matte or the other's but not in both, each input held outside
// the other's alpha and the two added (useMatte on); with useMatte off every channel is
// combined with its counterpart alone, a soft exclusive-or of the values. A colour asked alone
// keeps alpha as it is and takes the soft rule. A two-input per-pixel operator
// (ZuiDiadicOp.h).
#pragma once

#include "ZuiDiadicOp.h"

#include <algorithm>

#define ZUI_XOR_PLUGS(P) P(UseMatte, "useMatte", Int, "0", Id)

class ZuiXor : public ZuiDiadicOp<ZuiXor> {
public:
    ZUI_PLUG_TABLE(ZUI_XOR_PLUGS)
    ZuiXor();
    ~ZuiXor() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    template <class T> auto kernel(int mask) const {
        const int m = mask & ZuiIBuf::RGBA;
        int first, last;
        zuiComposeColours(m, first, last);
        const bool alone = m == ZuiIBuf::Blue || m == ZuiIBuf::Green || m == ZuiIBuf::Red;
        const bool matte = m_useMatte && !alone;
        return [first, last, alone, matte](T* d, const T* s) {
            const T fa = d[0], ba = s[0];
            if constexpr (ZuiChannel<T>::isFloat) {
                for (int c = first; c < last; c++) {
                    const T f = d[c], b = s[c];
                    d[c] = matte ? f * (1 - ba) + b * (1 - fa) : f * (1 - b) + b * (1 - f);
                }
                if (!alone) d[0] = fa * (1 - ba) + ba * (1 - fa);
            } else {
                typedef ZuiCompose<T> C;
                typedef typename C::Wide W;
                const W M = C::full;
                for (int c = first; c < last; c++) {
                    const W f = d[c], b = s[c];
                    // Limited to the full value: a colour above its alpha could pass it.
                    d[c] = T(std::min<W>(M, C::rdiv(matte ? f * (M - ba) + b * (M - fa)
                                                          : f * (M - b) + b * (M - f))));
                }
                if (!alone) d[0] = T(std::min<W>(M, C::rdiv(W(fa) * (M - ba) + W(ba) * (M - fa))));
            }
        };
    }

protected:
    void prepare() override { m_useMatte = getUseMatte()->asInt() != 0; }

private:
    bool m_useMatte = false; // useMatte as the kernel reads it
};

// Script function: an Xor under the current root of `foreground` and `background`, its clip
// mode and useMatte set from the texts; answers its output.
ZUI_CREATOR_DECL(Xor, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_XOR_PLUGS);
