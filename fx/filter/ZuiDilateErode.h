// DilateErode: chosen channels grown (dilated: the largest value of a neighbourhood) or
// shrunk (eroded: the smallest). Positive amounts dilate, zero or negative ones erode.
//  - Hard mode (soften 0): a rectangle, separably: each loaded window line is filtered along
//    its row (radius |xPixels|, halves rounded up before the sign is taken off, so 2.5 is 3
//    and -2.5 an erosion of 2), at a constant number of comparisons per pixel whatever the
//    radius, then each output pixel takes the extremum of its window column (radius
//    |yPixels|). Each axis has its own sign, so one may dilate while the other erodes.
//  - Soft mode (soften non-zero): a weighted maximum over an ellipse of radii |xPixels| + 0.5
//    and |yPixels| + 0.5 (amounts to three decimals), on a float window, whose weights fall
//    from 1 at the centre towards the rim by (1 - d)^(1 - sharpness) (sharpness 0 a cone, 1 a
//    flat ellipse, each weight averaged over 5 x 5 sub-samples of its cell); both axes share
//    one direction (erosion works on inverted values).
// `borders` is the edge mode of the window: 1 pads with the background, 0 copies the edge
// where the domain reaches the image border. Channels not named, and depth, are copied.
// Amounts that round to radius 0 on both axes pass the input through.
#pragma once

#include "ZuiKernel.h"
#include "ZuiMLines.h"

#include <vector>

// "_inputValues": the working values (amounts, radii, directions, channels, soft kernel).
#define ZUI_DILATE_ERODE_PLUGS(P)                                                                  \
    P(Channels, "channels", String, "rgba", Id)                                                    \
    P(XPixels, "xPixels", Float, "0", Id)                                                          \
    P(YPixels, "yPixels", Float, "0", Id)                                                          \
    P(Borders, "borders", Int, "0", Id)                                                            \
    P(Soften, "soften", Int, "0", Id)                                                              \
    P(Sharpness, "sharpness", Float, "0", Id)                                                      \
    P(InputValues, "_inputValues", Int, nullptr, Output | Hidden)

class ZuiDilateErode : public ZuiMLines {
public:
    ZUI_PLUG_TABLE(ZUI_DILATE_ERODE_PLUGS)
    // The largest radius on either axis (soft mode: maxSoftRadius); larger amounts are
    // clamped with a warning.
    static constexpr int maxRadius = 1000;
    static constexpr int maxSoftRadius = 200;

    ZuiDilateErode();
    ~ZuiDilateErode() override;
    int eval(ZuiPlug* p) override;
    void preProcessLine(ZuiIBuf& line, int width, int mask, int worker) override;
    void processLine(ZuiIBuf& row, int width, int mask, int share) override;
    ZUI_NODE_CLASS();

    int xErode() const { return m_xErode; }
    int yErode() const { return m_yErode; }
    // The soft mode's weights: (2 rx + 1) x (2 ry + 1), row-major, row 0 the lowest line.
    const ZuiKernel& kernel() const { return m_kernel; }

private:
    void computeValues();
    void makeSoftKernel(int ix, int iy);

    int m_xErode = 0, m_yErode = 0, m_channelMask = 0, m_soft = 0;
    float m_x = 0, m_y = 0, m_sharpness = 0;
    int m_ix = 0, m_iy = 0;
    ZuiKernel m_kernel;
    int m_bytes = 1;
    int m_outMask = 0; // the channels asked of the node for the strip being computed
    std::vector<unsigned char> m_scratch; // the row pass's running extrema
};

ZUI_CREATOR_DECL(DilateErode, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_DILATE_ERODE_PLUGS);
