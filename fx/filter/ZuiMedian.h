// Median: chosen channels of every pixel replaced by the median of its 3 x 3 neighbourhood,
// optionally only where the pixel lies within (thresholdType 0) or at least (any other
// type) `threshold` of that median. It removes isolated bright or dark pixels while keeping
// edges. A line filter with one pixel of margin on every side; edges are copied at the image
// border, so a corner's neighbourhood holds the corner pixel four times. Depth is copied.
//
// At 8 and 16 bits the threshold is compared in code values (0.1 is 26 at 8 bits); settings
// that replace no pixel there (type 0 with threshold 0, type 1 with threshold 1 or more) pass
// the input through. A negative threshold counts as 0.
#pragma once

#include "ZuiMLines.h"
#include "ZuiMedianRows.h"

#define ZUI_MEDIAN_PLUGS(P)                                                                        \
    P(Channels, "channels", String, "rgba", Id)                                                    \
    P(Threshold, "threshold", Float, "0", Id)                                                      \
    P(ThresholdType, "thresholdType", Int, "0", Id)

class ZuiMedian : public ZuiMLines {
public:
    ZUI_PLUG_TABLE(ZUI_MEDIAN_PLUGS)
    ZuiMedian();
    ~ZuiMedian() override;
    int eval(ZuiPlug* p) override;
    void processLine(ZuiIBuf& row, int width, int mask, int share) override;
    void processRows(ZuiIBuf* rows, int count, int width, int mask, int share) override;
    ZUI_NODE_CLASS();

    // How a filtered channel's value is chosen: always the median; the median within the
    // threshold of the pixel; the median at least the threshold away from it.
    enum Form { Plain, Within, Beyond };

private:
    // Working values, read when the identity is made and before each strip.
    int m_channelMask = 0;
    float m_threshold = 0;
    int m_type = 0;
    int m_bytes = 1;
    Form m_form = Plain;
};

// The median of nine numbers (the fifth smallest, equal values counted apart), by the
// exchange network of zuiMedianNetwork. The vector paths (ZuiMedianRows.h) make the same
// exchanges on floats, lane by lane, and find the same integers another way.
template <class T> inline T zuiMedian9(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8) {
    T p[9] = {p0, p1, p2, p3, p4, p5, p6, p7, p8};
    zuiMedianNetwork(p);
    return p[4];
}

ZUI_CREATOR_DECL(Median, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_MEDIAN_PLUGS);
