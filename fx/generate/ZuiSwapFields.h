// SwapFields: the two video fields of an interlaced image exchanged. Output row k holds input
// row k xor 1 (rows 0 and 1 change places, 2 and 3, ...), colour and depth alike; size, depth,
// channels and background are the input's. The domain of definition and the region asked of
// the input are rounded out to whole row pairs.
//
// A strip is answered by asking the input for one row at a time, each delivered straight into
// the output row it belongs to. When a strip ends on an even row, the input row that belongs
// to the next strip's first row is read into a row kept by the node (the carried row), which
// the next strip, starting on that odd row, copies instead of asking again; only for the same
// input image (its identity), the same columns and channels.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#include <vector>

class ZuiSwapFields : public ZuiMonadic {
public:
    // "SwapFields", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiSwapFields();
    ~ZuiSwapFields() override;
    int eval(ZuiPlug* p) override;

    // Forgets the carried row and frees its memory.
    void resetBuffers();

private:
    ZuiIBuf* serve();
    // Asks the input for row j into the colour and depth memory given (either may be null).
    bool pullRow(int j, void* color, float* depth);

    // The carried row: its colour and depth, their line sizes in bytes (-1 when absent), its
    // input row, and what it was read for (input identity, columns, channels).
    std::vector<unsigned char> m_savedColor;
    std::vector<float> m_savedDepth;
    long m_savedColorBytes = -1, m_savedDepthBytes = -1;
    int m_savedRow = 0;
    ZuiName m_savedId;
    int m_savedX1 = 0, m_savedX2 = 0, m_savedMask = 0;

    ZuiIBuf m_inputRequest;
    ZuiIRect m_roi, m_dod;
};

ZUI_CREATOR_DECL(SwapFields, ZUI_MONADIC_PLUGS);
