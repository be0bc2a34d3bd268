// Fit: scales its input to fit into xSize by ySize pixels, keeping its proportions.
//
// Stand-in: the fitting operator is not built yet, so this node has the class's plugs and
// passes its input through unchanged. The video file output builds it inside itself.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#define ZUI_FIT_PLUGS(P)                                                                           \
    P(XSize, "xSize", Int, "width", 0)                                                             \
    P(YSize, "ySize", Int, "height", 0)

class ZuiFit : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_FIT_PLUGS)
    // "Fit", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiFit();
    ~ZuiFit() override;
};
