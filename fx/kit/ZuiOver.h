// Over: the Foreground laid over the Background through the Foreground's alpha. preMultiply
// multiplies the Foreground's colour by its alpha first (for a Foreground that is not
// premultiplied); addMattes makes the output alpha the sum of both alphas, limited to the full
// value, instead of the Foreground's alpha over the Background's.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_OVER_PLUGS(P)                                                                          \
    P(PreMultiply, "preMultiply", Int, "0", Id)                                                    \
    P(AddMattes, "addMattes", Int, "0", Id)

class ZuiOver : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_OVER_PLUGS)
    ZuiOver();
    ~ZuiOver() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

private:
    // The switches as the kernel reads them, copied before the workers start.
    bool m_pre = false, m_add = false;
};

// Script function: an Over under the current root of `foreground` over `background`, its
// clip mode and switches set from the texts; answers its output.
ZUI_CREATOR_DECL(Over, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_OVER_PLUGS);
