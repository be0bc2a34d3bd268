// Histogram: counts the values of its input per channel and draws the counts as an 8-bit bar
// graph of its own width and height, one column per group of values (bins of 8-bit levels
// for an 8-bit input, of 16-bit levels for 16-bit and float ones), each channel's bar rising
// from row 0 to a height proportional to its count. The frame outside the input's domain
// counts as pixels of the background value.
//
// The graph is drawn on the hidden output "_cropOut", which an inner crop (ZuiNCrop) limits
// to the graph's frame before it reaches "Out". The counts are made once per image and
// settings (the graph's identity) and the channels asked, so that the strips of one output
// are drawn from one pass over the input.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#include <cstdint>
#include <vector>

class ZuiNCrop;

#define ZUI_HISTOGRAM_PLUGS(P)                                                                \
    P(CropOut, "_cropOut", Image, nullptr, Output | Hidden)                                   \
    P(Width, "width", Int, "256", 0)                                                          \
    P(Height, "height", Int, "100", 0)                                                        \
    P(Ignore, "ignore", Int, "0", 0)                                                          \
    P(MaxPerChannel, "maxPerChannel", Int, "0", 0)                                            \
    P(BuildHist, "_buildHist", Int, nullptr, Output | Hidden)

class ZuiHistogram : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_HISTOGRAM_PLUGS)
    // "Histogram", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiHistogram();
    ~ZuiHistogram() override;
    int eval(ZuiPlug* p) override;

    // Counts the input and makes the column table and the bar heights: 0, or -1 when the
    // input failed (the interrupt is then raised).
    int buildHistogram();
    // Draws the rows of an 8-bit strip over the columns of `region`, in the channels of
    // `mask`; other channels are left alone.
    void drawHistogram(ZuiIBuf* buf, const ZuiIRect& region, int mask);

private:
    template <class T> void countStrip(const ZuiIBuf& strip, int width, int mask);

    ZuiNCrop* m_crop;
    ZuiBPixel m_bgPixel;
    ZuiIRect m_dod, m_roi;
    ZuiIBuf m_request;
    std::vector<unsigned char> m_strip;
    // Four arrays of bins in the order a, b, g, r: counts, then bar heights in rows.
    std::vector<uint64_t> m_counts;
    int m_bins = 0;
    // The bin each graph column shows.
    std::vector<int> m_columns;
    // The last build's graph identity and input channels.
    ZuiName m_builtId;
    int m_builtMask = 0;
    bool m_built = false;
};
