// Convolve: chosen channels of an image convolved with a named kernel (DefKernel), blended
// with the identity by a percentage, optionally taking the absolute value of each result. A
// line filter: the kernel's size sets the window's margins, and each output row is the
// weighted sum of the window around it (a correlation: kernel row 0 weights the lowest
// window line, no flipping), plus the kernel's offset in the depth's own units (code values
// at 8 and 16 bits). Integer results are rounded and clamped, float ones kept as they are.
// Channels not convolved are copied; depth is copied.
//
// An unknown kernel name is an error on the kernel plug, and the node passes its input
// through, as it does for an empty name (silently) and a percentage of 0.
#pragma once

#include "ZuiKernel.h"
#include "ZuiMLines.h"

// "_inputValues": the working values (channel mask, kernel, percentage, margins) made from
// the four arguments.
#define ZUI_CONVOLVE_PLUGS(P)                                                                      \
    P(Channels, "channels", String, "rgba", Id)                                                    \
    P(KernelName, "kernel", String, "", Id)                                                        \
    P(Percent, "percent", Float, "100", Id)                                                        \
    P(Absolute, "absolute", Int, "0", Id)                                                          \
    P(InputValues, "_inputValues", Int, nullptr, Output | Hidden)

class ZuiConvolve : public ZuiMLines {
public:
    ZUI_PLUG_TABLE(ZUI_CONVOLVE_PLUGS)
    ZuiConvolve();
    ~ZuiConvolve() override;
    int eval(ZuiPlug* p) override;
    void processLine(ZuiIBuf& row, int width, int mask, int worker) override;
    ZUI_NODE_CLASS();

    // The kernel applied: the named kernel blended with the identity by the percentage.
    const ZuiKernel& workKernel() const { return m_work; }
    // Whether the node changes its input: a kernel was found and the percentage is not 0.
    bool hasEffect() const { return m_named && m_percent != 0.0f; }

private:
    void computeValues();

    int m_channelMask = 0;
    const ZuiKernel* m_named = nullptr;
    ZuiKernel m_work;
    float m_percent = 0;
    int m_absolute = 0;
    double m_kernelSum = 0;
    ZuiBPixel m_bg;
    // Read once per strip for the workers, and each worker's pointers to the window lines.
    int m_bytes = 1;
    std::vector<const void*> m_starts;
};

ZUI_CREATOR_DECL(Convolve, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_CONVOLVE_PLUGS);
