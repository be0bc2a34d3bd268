// Interlace: builds a frame from two images by taking alternate rows from each, either from
// two whole frames (every second row from each) or, with `mode` set, from two fields of half
// the height stacked into a frame of twice their height. `field` chooses the dominance: 1 puts
// the top row on the first input (Foreground), 0 on the second, whatever the parity of the
// Background's height. With one input connected the output is that input unchanged.
//
// On the two-input base, whose conform nodes bring both inputs to the output's width, height
// and depth; the rows are requested one at a time straight into the output's memory, so the
// base's arithmetic is not used. The layer node builds it for its "Interlace" operation.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_INTERLACE_PLUGS(P)                                                                     \
    P(Field, "field", Int, "0", 0)                                                                 \
    P(Mode, "mode", Int, "0", 0)

class ZuiInterlace : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_INTERLACE_PLUGS)
    // "Interlace", registered under "ZuiDiadic".
    ZUI_NODE_CLASS();

    ZuiInterlace();
    ~ZuiInterlace() override;
    int eval(ZuiPlug* p) override;
    // The rows are made in eval; there is no arithmetic.
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;

    // 1 when the first input's rows are the odd rows (counted from the bottom row 0): `field`,
    // inverted when the Background's height is odd.
    int dominance();

private:
    ZuiIBuf* serve();
    // An output row range [y1, y2) as the rows of the input that has the rows of parity
    // `parity`, in merge mode.
    static void fieldRows(int& y1, int& y2, int parity);

    ZuiIBuf m_row;
    ZuiIRect m_roi1, m_roi2, m_dod;
};
