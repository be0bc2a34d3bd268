// ApplyFilter: convolves its input, at its own size, with a named resampling kernel
// stretched by a scale per axis. One inner resampler does the work, kept at the input's size
// and forced to filter both axes; an axis whose kernel reaches no pixel passes through. The
// node names its image itself, so that a filter whose two scales round to zero or less keeps
// its input's identity.
#pragma once

#include "ZuiFx.h"

class ZuiResampler;

// The kernels of the two axes, their scales, and whether kernel weight outside the input goes
// to the background.
#define ZUI_APPLY_FILTER_PLUGS(P)                                                                  \
    P(XFilter, "xFilter", String, "default", 0)                                                    \
    P(YFilter, "yFilter", String, "default", 0)                                                    \
    P(XScale, "xScale", Float, "1", 0)                                                             \
    P(YScale, "yScale", Float, "1", 0)                                                             \
    P(Spread, "spread", Int, "0", 0)

class ZuiApplyFilter : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_APPLY_FILTER_PLUGS)
    ZuiApplyFilter();
    ~ZuiApplyFilter() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiResampler* getResampler() const { return m_resampler; }

private:
    ZuiResampler* m_resampler;
};

// Script function: a kernel filter under the current root reading `image`, its arguments set
// from the texts; answers its output.
ZUI_CREATOR_DECL(ApplyFilter, ZUI_MONADIC_PLUGS, ZUI_APPLY_FILTER_PLUGS);
