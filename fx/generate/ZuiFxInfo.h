// The info node: it passes its input through unchanged. Its script command and the
// description it prints of each new image are not built yet; the class exists so that the
// batch render can tell info nodes from the nodes it shows in the flipbook.
#pragma once

#include "ZuiFx.h"

class ZuiFxInfo : public ZuiMonadic {
public:
    // "Info", registered under "ZuiMonadic".
    static const ZuiName& thisClassName();
    ZuiFxInfo();
    ~ZuiFxInfo() override;
    ZuiNode* instantiate() const override;
    ZuiName className() const override;
};
