// Info: passes its input through unchanged and, each time an image of a new identity passes
// while the render is on and the output is wanted, prints a short description of it as info
// messages: the node it comes from, its file name, channels, size, depth, depth channel,
// file format, codec and frame range. The batch render leaves info nodes out of the nodes it
// shows in the flipbook.
#pragma once

#include "ZuiClassName.h"

#include "ZuiFx.h"

class ZuiFxInfo : public ZuiMonadic {
public:
    // "Info", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();
    ZuiFxInfo();
    ~ZuiFxInfo() override;
    int eval(ZuiPlug* p) override;

private:
    void report();

    // The identity described last.
    ZuiName m_reported;
};
