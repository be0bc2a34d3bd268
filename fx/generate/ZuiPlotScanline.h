// PlotScanline: plots the values along one row of its input as an 8-bit graph of its own
// width and height: in every column of the graph and every channel drawn, the one pixel at
// the row of the channel's value there is lit (0 at row 0, 1 at the top row, values above 1
// light nothing). A graph narrower than the input shows the mean of each group of samples,
// a wider one repeats the nearest sample. A row outside the input's domain plots the
// background pixel's values.
//
// The row is read once per image, row and channels asked, so that the strips of one output
// are drawn from one read.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#include <cstdint>
#include <vector>

#define ZUI_PLOT_SCANLINE_PLUGS(P)                                                            \
    P(Width, "width", Int, "256", 0)                                                          \
    P(Height, "height", Int, "256", 0)                                                        \
    P(Line, "line", Int, "0", 0)                                                              \
    P(Graph, "_graph", Int, nullptr, Output | Hidden)

class ZuiPlotScanline : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_PLOT_SCANLINE_PLUGS)
    // "PlotScanline", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiPlotScanline();
    ~ZuiPlotScanline() override;
    int eval(ZuiPlug* p) override;

    // Reads the row and works out each column's row number per channel: 0, or -1 when the
    // input failed (the interrupt is then raised).
    int buildGraph();
    // Draws the rows of an 8-bit strip over the columns of `region`, in the channels of
    // `mask`; other channels are left alone.
    void drawGraph(ZuiIBuf* buf, const ZuiIRect& region, int mask);

private:
    // The plotted row in pixels: the line at the pixel units, rounded.
    int plottedRow();

    ZuiBPixel m_bgPixel;
    ZuiIRect m_dod, m_roi;
    ZuiIBuf m_request;
    std::vector<unsigned char> m_row;
    std::vector<float> m_samples;
    // Per graph column four row numbers (a, b, g, r); NoRow lights nothing.
    static constexpr uint16_t NoRow = 0xFFFF;
    std::vector<uint16_t> m_graph;
    int m_builtMask = 0, m_builtRow = 0;
    ZuiName m_builtId;
    bool m_built = false;
};
