// Defocus: the lens defocus of scripts. It has no pixel loop of its own: a chain of inner
// nodes does the work, and its parameters decide which. With an aperture shape ("circle",
// "octagon", "square", any other name a hexagon) the defocus kernel filter convolves the
// image at its own depth; with "fast gaussian" or "fast box" the image is made float, its
// highlights are lifted by the kernel filter (whose sizes are then 0), the compound blur
// spreads every channel with gaussian or box kernels, and the result goes back to the
// input's depth, so lifted highlights stay bright as they spread.
//
// The chain: depth converter (input depth, or float in the fast modes), defocus kernel
// filter, compound blur, depth converter (the input's depth). The inner nodes read their
// settings from hidden outputs of this node, worked out from its plugs.
#pragma once

#include "ZuiFx.h"

class ZuiBytes;
class ZuiDefocusKernel;
class ZuiSBlur;

// The arguments, then "_inputValues" (the working values) and what the inner nodes read: the
// kernel filter's sizes, the blur's sizes and kernel, the two converters' depths.
#define ZUI_DEFOCUS_PLUGS(P)                                                                       \
    P(XPixels, "xPixels", Float, "0", 0)                                                           \
    P(YPixels, "yPixels", Float, "0", 0)                                                           \
    P(Channels, "channels", String, "rgba", 0)                                                     \
    P(Percent, "percent", Float, "100", 0)                                                         \
    P(Shape, "shape", String, "circle", 0)                                                         \
    P(BoostPoint, "boostPoint", Float, "1", 0)                                                     \
    P(SuperWhite, "superWhite", Float, "1", 0)                                                     \
    P(InputValues, "_inputValues", Int, nullptr, Output | Hidden)                                  \
    P(KernelX, "_kernelX", Float, nullptr, Output | Hidden)                                        \
    P(KernelY, "_kernelY", Float, nullptr, Output | Hidden)                                        \
    P(BlurX, "_blurX", Float, nullptr, Output | Hidden)                                            \
    P(BlurY, "_blurY", Float, nullptr, Output | Hidden)                                            \
    P(BlurFilter, "_blurFilter", String, nullptr, Output | Hidden)                                 \
    P(WorkBytes, "_workBytes", Int, nullptr, Output | Hidden)                                      \
    P(OutBytes, "_outBytes", Int, nullptr, Output | Hidden)

class ZuiDefocus : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_DEFOCUS_PLUGS)
    ZuiDefocus();
    ~ZuiDefocus() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiBytes* getToWork() const { return m_toWork; }
    ZuiDefocusKernel* getKernel() const { return m_kernel; }
    ZuiSBlur* getBlur() const { return m_blur; }
    ZuiBytes* getToOutput() const { return m_toOutput; }

private:
    void computeValues();

    ZuiBytes* m_toWork;
    ZuiDefocusKernel* m_kernel;
    ZuiSBlur* m_blur;
    ZuiBytes* m_toOutput;
    // The working values.
    float m_kernelX = 0, m_kernelY = 0, m_blurX = 0, m_blurY = 0;
    ZuiName m_blurFilter;
    int m_workBytes = 1, m_outBytes = 1;
};

ZUI_CREATOR_DECL(Defocus, ZUI_MONADIC_PLUGS, ZUI_DEFOCUS_PLUGS);
