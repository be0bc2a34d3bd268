// Checker: a board of opaque white and transparent black cells, the cell at (0, 0) white. The
// cell size is given in full-resolution pixels; the board is drawn on the hidden image
// "_resOut" with cells of the cell size times the pixel units rounded to whole pixels (one
// pixel at least), and an inner Resize (box filter) brings it to the exact output size. A
// row of white-first and one of black-first cells are built once per board and depth, and
// every row of a strip is a copy of one of them.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"

#include <vector>

class ZuiResize;

#define ZUI_CHECKER_PLUGS(P)                                                                       \
    P(Width, "width", Int, nullptr, 0)                                                             \
    P(Height, "height", Int, nullptr, 0)                                                           \
    P(Bytes, "bytes", Int, nullptr, 0)                                                             \
    P(XSize, "xSize", Int, "0", 0)                                                                 \
    P(YSize, "ySize", Int, "0", 0)                                                                 \
    P(Buffers, "_buffers", Int, nullptr, Output | Hidden)                                          \
    P(ResOut, "_resOut", Image, nullptr, Output | Hidden)                                          \
    P(OutWidth, "_outWidth", Float, nullptr, Output | Hidden)                                        \
    P(OutHeight, "_outHeight", Float, nullptr, Output | Hidden)

class ZuiChecker : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_CHECKER_PLUGS)
    // "Checker", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiChecker();
    ~ZuiChecker() override;
    int eval(ZuiPlug* p) override;

    ZuiResize* getResize() const { return m_resize; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }

private:
    void sizes();
    ZuiIBuf* serve();

    ZuiResize* m_resize;
    int m_cellWidth = 1, m_cellHeight = 1;
    std::vector<unsigned char> m_whiteFirst, m_blackFirst;
    ZuiIRect m_dod;
    ZuiBPixel m_bg;
    ZuiTimeRange m_range;
};
