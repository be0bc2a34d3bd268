// The pre-filter: the shrinking stage a warp's tile cache puts in front of itself. When a
// warp minifies its input, the cache asks for a pre-scale; the pre-filter then cuts the input
// down to its domain of definition and resamples that region, with filtered kernels, to a
// whole number of pixels close to xScale x yScale of its size, so that the warp samples a
// smaller image that is already filtered. It publishes the region it took and the size it
// made; its user reads them back and derives the scale and offset actually applied.
//
// Per axis, with a scale s that is not 1: the region is the domain [x1, x2), w = x2 - x1
// pixels, made n = floor(w s) pixels (at least 1) with the kernel stretched by
// (n / (w s) + 2) / 3, a third of the rounding ratio plus two thirds. An axis whose n comes
// out as w, whose scale is 1 (or not a positive number), or whose domain is empty is passed
// through whole: the region is the frame and the kernel scale 1.
//
// The output frame has the input's size and holds the made region at its origin.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiResampler.h"

#include <vector>

class ZuiVCrop;

// The scales asked for and the kernels; then the size made and the region of the input taken
// (x1, y1 inclusive, x2, y2 exclusive).
#define ZUI_PREFILTER_PLUGS(P)                                                                     \
    P(XScale, "xScale", Float, "1", 0)                                                             \
    P(YScale, "yScale", Float, "1", 0)                                                             \
    P(XFilter, "xFilter", String, "default", 0)                                                    \
    P(YFilter, "yFilter", String, "default", 0)                                                    \
    P(Rw, "_rw", Int, nullptr, Output | Hidden)                                                    \
    P(Rh, "_rh", Int, nullptr, Output | Hidden)                                                    \
    P(Ix1, "_ix1", Int, nullptr, Output | Hidden)                                                  \
    P(Iy1, "_iy1", Int, nullptr, Output | Hidden)                                                  \
    P(Ix2, "_ix2", Int, nullptr, Output | Hidden)                                                  \
    P(Iy2, "_iy2", Int, nullptr, Output | Hidden)

class ZuiPreFilter : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_PREFILTER_PLUGS)
    // "ZuiPreFilter", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiPreFilter();
    ~ZuiPreFilter() override;
    int eval(ZuiPlug* p) override;

    ZuiResampler* getResampler() const { return m_resampler; }
    ZuiVCrop* getRegionCrop() const { return m_crop; }

    // For the one reader of the output, which reads rows firstRow .. firstRow +
    // columns.size() - 1 of it only in their columns (ZuiResampler::needColumns): the
    // resampler makes no more of them while the node's cache keeps nothing of the image this
    // pass, and the answer is whether it does so. wholeRows makes whole rows again.
    bool needColumns(int firstRow, std::vector<ZuiResampler::Columns> columns);
    void wholeRows();

private:
    // Works out one axis's region, size and kernel scale.
    void computeAxis(bool x);

    ZuiVCrop* m_crop;
    ZuiResampler* m_resampler;
};
