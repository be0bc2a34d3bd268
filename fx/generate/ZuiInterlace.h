// Interlace: builds a frame from two images, one field from each, `field` choosing which rows
// come from the Foreground and `mode` how the fields are made.
//
// Stand-in: until the field operators are built, this node has the class name, the two
// inputs and the plugs of the real one (clipMode, field, mode) on the two-input base, but
// passes its Foreground through unchanged whatever the plugs say. The layer node builds it for
// its "Interlace" operation; no script function makes it yet.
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
    // Nothing: naming no image of its own, the node passes its Foreground through and the base
    // never combines.
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
};
