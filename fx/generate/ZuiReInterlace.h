// The field re-interlacing node that every output node keeps between its input and what it
// writes. What is here is its class, its plugs and the pass-through of a node that does not
// re-interlace: the merging of the two field passes into one frame is not built yet, so the
// node hands on each pass's image unchanged whatever enableReInterlacing says.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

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
};
