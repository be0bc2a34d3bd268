// The field re-interlacing node that every output node keeps between its input and what it
// writes. When the script renders fields, each frame is rendered in two passes: first field 1
// at the frame's time plus half a frame, then field 0 at the frame's time. During field 1's
// pass the node collects the rows of field 1 into a frame buffer (its output then carries no
// channels and an empty domain); during field 0's pass it delivers whole frames whose rows of
// field 0 come from the pass and whose rows of field 1 come from the buffer. The inner chain
// (In -> depth node -> crop -> icIn) renders field 0 at field 1's size and depth. In mode 1
// field 0 holds the top line, in mode 2 field 1 does. With field rendering off, the switch
// off or the output not wanted, the node passes the inner chain's image through.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#include <vector>

class ZuiBytes;
class ZuiNCrop;

// The image being re-interlaced ("icIn"), the switch, and the field mode, size and depth of
// the merged frame.
#define ZUI_RE_INTERLACE_PLUGS(P)                                                                  \
    P(IcIn, "icIn", Image, nullptr, Hidden)                                                        \
    P(EnableReInterlacing, "enableReInterlacing", Int, "1", 0)                                     \
    P(FieldMode, "fieldMode", Int, nullptr, Output | Hidden)                                       \
    P(RiWidth, "riWidth", Int, nullptr, Output | Hidden)                                           \
    P(RiHeight, "riHeight", Int, nullptr, Output | Hidden)                                         \
    P(RiBytes, "riBytes", Int, nullptr, Output | Hidden)

class ZuiReInterlace : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_RE_INTERLACE_PLUGS)
    // "ZuiReInterlace", registered under "ZuiMonadic"; no script function makes it.
    ZUI_NODE_CLASS();

    ZuiReInterlace();
    ~ZuiReInterlace() override;
    int eval(ZuiPlug* p) override;
    // After field 1's pass, every row of field 1 is fetched into the buffer.
    int endExec() override;

    // Fetches the rows of the current field below `limit` into the frame buffer: 0, or -1
    // when interrupted or when the inner chain failed (the rows fetched so far stay).
    int getField(int limit);

private:
    // What the node knows of one field's inner image.
    struct Field {
        ZuiName id;
        int width = 0, height = 0, bytes = 1, active = 0;
        ZuiIRect dod;
        int next = 0; // the next row to fetch, from the bottom
    };
    // The current pass merges (field 0 with field 1's rows at hand) or collects (field 1).
    bool merging() const { return m_active && m_current == 0 && m_fields[1].height > 0; }
    bool collecting() const { return m_active && m_current == 1; }
    bool reInterlacing() const { return merging() || collecting(); }
    ZuiIBuf* serve();
    // The field state from the settings and whether the output is wanted now.
    void settle();

    ZuiBytes* m_bytes;
    ZuiNCrop* m_crop;
    int m_current = 0, m_keyMode = 0, m_mode = 0, m_lastMode = 0, m_parity = 0;
    bool m_active = false, m_swap = false;
    Field m_fields[2];
    ZuiIRect m_roi, m_dod;
    std::vector<unsigned char> m_frame;
    size_t m_stride = 0, m_frameBytes = 0;
    ZuiIBuf m_request;
};
