// Resize: resamples its input to a new frame of xSize by ySize pixels with one named kernel
// for both axes. An inner resampler does the work; the node works out the whole-pixel output
// size (sizes are given at pixel unit 1 and follow the proxy scale), a fractional right and
// top margin when sub-pixel sizes are asked for (the last column and row are then partly
// covered), and the transform record from input to output positions. The file inputs and
// outputs build one inside themselves for their proxy scaling.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiMatrix.h"

class ZuiResampler;

// The size asked for (at pixel unit 1), the kernel, whether a fractional size leaves the last
// column and row partly covered; then the computed whole output width and height and the right
// and top margins handed to the inner resampler.
#define ZUI_RESIZE_PLUGS(P)                                                                        \
    P(XSize, "xSize", Float, "width", 0)                                                           \
    P(YSize, "ySize", Float, "height", 0)                                                          \
    P(Filter, "filter", String, "default", 0)                                                      \
    P(SubPixel, "subPixel", Int, "0", 0)                                                           \
    P(Xs, "_xs", Int, nullptr, Hidden)                                                             \
    P(Ys, "_ys", Int, nullptr, Hidden)                                                             \
    P(Rm, "_rm", Float, nullptr, Hidden)                                                           \
    P(Tm, "_tm", Float, nullptr, Hidden)

class ZuiResize : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_RESIZE_PLUGS)
    // "Resize", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiResize();
    ~ZuiResize() override;
    int eval(ZuiPlug* p) override;

    ZuiResampler* getResampler() const { return m_resampler; }

private:
    ZuiPlug* m_transform;
    ZuiResampler* m_resampler;
    ZuiM4f m_matrix = ZuiM4f::identity; // a copy: debug builds instantiate no default constructor
};

// Script function: a resize under the current root reading `image`, its arguments set from the
// texts; answers its output.
ZUI_CREATOR_DECL(Resize, ZUI_MONADIC_PLUGS, ZUI_RESIZE_PLUGS);
