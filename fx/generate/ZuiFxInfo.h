// The info node: it passes its input through unchanged. Its script command and the
// description it prints of each new image are not built yet; the class exists so that the
// batch render can tell info nodes from the nodes it shows in the flipbook.
#pragma once

#include "ZuiClassName.h"

#include "ZuiFx.h"

class ZuiFxInfo : public ZuiMonadic {
public:
    // "Info", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();
    ZuiFxInfo();
    ~ZuiFxInfo() override;
};
