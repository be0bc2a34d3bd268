// ApplyFilter: convolves its input, at its own size, with a named resampling kernel
// stretched by a scale per axis. One inner resampler does the work, kept at the input's size
// and forced to filter both axes; an axis whose kernel reaches no pixel passes through. The
// node names its image itself, so that a filter whose two scales round to zero or less keeps
// its input's identity.
#pragma once

#include "ZuiFx.h"

class ZuiResampler;

class ZuiApplyFilter : public ZuiCMonadic {
public:
    ZuiApplyFilter();
    ~ZuiApplyFilter() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiPlug* getXFilter() const { return m_xFilter; }
    ZuiPlug* getYFilter() const { return m_yFilter; }
    ZuiPlug* getXScale() const { return m_xScale; }
    ZuiPlug* getYScale() const { return m_yScale; }
    ZuiPlug* getSpread() const { return m_spread; }
    ZuiResampler* getResampler() const { return m_resampler; }

private:
    ZuiPlug* m_xFilter;
    ZuiPlug* m_yFilter;
    ZuiPlug* m_xScale;
    ZuiPlug* m_yScale;
    ZuiPlug* m_spread;
    ZuiResampler* m_resampler;
};

// Script function: a kernel filter under the current root reading `image`, its plugs set
// from the texts in plug order (a null text is the literal 0 of a saved statement); answers its
// output.
extern "C" {
ZuiIPlug* ApplyFilter(ZuiPlug* image, const char* xFilter, const char* yFilter, const char* xScale,
                      const char* yScale, const char* spread);
}
