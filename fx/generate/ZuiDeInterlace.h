// DeInterlace: with de-interlacing on, rebuilds a whole frame from one field of its input,
// the field being rendered when the script renders fields.
//
// Stand-in: until the field operators are built, this node has the class name and the
// "deInterlacing" plug of the real one but passes its input through unchanged whatever the
// plug says. The file input puts one after its reading.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#define ZUI_DE_INTERLACE_PLUGS(P) P(DeInterlacing, "deInterlacing", Int, "0", 0)

class ZuiDeInterlace : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_DE_INTERLACE_PLUGS)
    // "DeInterlace", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiDeInterlace();
    ~ZuiDeInterlace() override;
};
