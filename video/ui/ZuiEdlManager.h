// The EDL and capture manager panel of the interface. For now an empty panel that holds its
// place in the gui.hsp layout.
#pragma once

#include "zuui.h"

class ZuiEdlManager : public ZuiContainer {
public:
    ZUI_NODE_CLASS();
    ZuiEdlManager();
};
