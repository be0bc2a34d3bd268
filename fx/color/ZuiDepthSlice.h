// The depth slice: keeps the part of an image whose depth lies in a slab between center + lo
// and center + hi (in either order), with alpha 1 inside and 0 outside, or with `grad` a
// ramp across the slab (1 rising from the first bound to the second, -1 falling); `mirror`
// adds the slab reflected about the centre, and `matteMult` multiplies the colour by the same
// value, so that everything outside goes black. An image without depth is sliced at its
// background depth: every pixel takes that one value, which its background pixel carries.
//
// On the depth keyer's base (ZuiDepthMatte, ZuiDepthKey.h), it lends the input a depth plane
// when the request has none, and it works on the calling thread.
#pragma once

#include "ZuiDepthKey.h"

#define ZUI_DEPTH_SLICE_PLUGS(P)                                                                   \
    P(Center, "center", Float, "0", Id)                                                            \
    P(Lo, "lo", Float, "0", Id)                                                                    \
    P(Hi, "hi", Float, "0", Id)                                                                    \
    P(Grad, "grad", Int, "0", Id)                                                                  \
    P(Mirror, "mirror", Int, "0", Id)                                                              \
    P(MatteMult, "matteMult", Int, "0", Id)

class ZuiDepthSlice : public ZuiDepthMatte {
public:
    ZUI_PLUG_TABLE(ZUI_DEPTH_SLICE_PLUGS)
    ZuiDepthSlice();
    ~ZuiDepthSlice() override;
    ZUI_NODE_CLASS();

    // The slab: its bounds A = center + lo and B = center + hi, the mirrored bounds
    // A' = center - lo and B' = center - hi, and the settings that shape the value.
    struct Slab {
        float a = 0, b = 0, ma = 0, mb = 0;
        int grad = 0, mirror = 0, matteMult = 0;
        // The value of a depth, 0..1.
        float operator()(float z) const;
    };
    const Slab& slab() const { return m_slab; }

protected:
    ZuiName identity() override;
    int askOfInput(int want, int have) override;
    void background(ZuiBPixel& bg, int bytes) override;
    ZuiIBuf* serve() override;

private:
    Slab m_slab;
};

ZUI_CREATOR_DECL(DepthSlice, ZUI_MONADIC_PLUGS, ZUI_DEPTH_SLICE_PLUGS);
