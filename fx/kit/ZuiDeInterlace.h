// The de-interlacing node that the file input keeps after its reading: with de-interlacing on,
// it rebuilds a whole frame from one field of its input by showing each kept line on the
// neighbouring line of the dropped field too (line doubling). Which field is kept follows
// the time: in mode 1 the field holding the top line at whole frame times and the other one
// half a frame later, in mode 2 the reverse, so that a script rendered in fields sees each
// field at its own time. The input's rows are read once per image into a line buffer, from
// the bottom up, and the output rows are copied out of it.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#include <vector>

class ZuiNCrop;

#define ZUI_DE_INTERLACE_PLUGS(P)                                                                  \
    P(DeInterlacing, "deInterlacing", Int, "0", 0)                                                 \
    P(EnableDeInterlacing, "enableDeInterlacing", Int, "1", 0)                                     \
    P(FieldMode, "fieldMode", Int, nullptr, Output | Hidden)                                       \
    P(IcIn, "icIn", Image, nullptr, Hidden)

class ZuiDeInterlace : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_DE_INTERLACE_PLUGS)
    // "ZuiDeInterlace", registered under "ZuiMonadic"; no script function makes it.
    ZUI_NODE_CLASS();

    ZuiDeInterlace();
    ~ZuiDeInterlace() override;
    int eval(ZuiPlug* p) override;

    // The input row that output row y (counted from the bottom) shows.
    int getLine(int y) const;
    // Makes sure the input rows that the output rows below `limit` show are in the line
    // buffer: 0, or -1 when the input failed.
    int fillBuffer(int limit);

private:
    ZuiIBuf* serve();

    ZuiNCrop* m_crop;
    bool m_active = false;
    int m_parity = 0; // 0 keeps the top line and every second one, 1 the others
    ZuiIRect m_roi, m_dod;
    ZuiName m_heldId;
    int m_width = 0, m_height = 0, m_bytes = 1, m_rowsHeld = 0;
    std::vector<unsigned char> m_lines;
    ZuiIBuf m_request;
};
