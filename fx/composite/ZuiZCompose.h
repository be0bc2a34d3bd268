// ZCompose: two images that both carry depth, composited pixel by pixel by depth. Where one
// input is nearer than the other by more than `tolerance`, it lies over the other (the
// smaller depth is nearer, the larger with `invert`); within the tolerance the pixel is the
// average of both stacking orders, which softens the seam where surfaces cross. An input
// without depth lies at its background pixel's depth; each input is given alpha and depth by
// its conform node when it lacks them.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_ZCOMPOSE_PLUGS(P)                                                                      \
    P(Invert, "invert", Int, "0", 0)                                                               \
    P(Tolerance, "tolerance", Float, "0", 0)

class ZuiZCompose : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_ZCOMPOSE_PLUGS)
    ZuiZCompose();
    ~ZuiZCompose() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

private:
    // Copied from the plugs with the identity, before any strip; the kernel reads only these.
    int m_invert = 0;
    float m_tolerance = 0; // never negative
};

// Script function: a ZCompose under the current root of `foreground` and `background`, its
// clip mode, invert and tolerance set from the texts; answers its output.
ZUI_CREATOR_DECL(ZCompose, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ZCOMPOSE_PLUGS);
