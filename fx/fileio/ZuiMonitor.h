// Monitor: View in a monitor window of a mode and size, 360 by 243 unless told otherwise.
#pragma once

#include "ZuiView.h"

class ZuiMonitor : public ZuiView {
public:
    // "Monitor", registered under "View".
    ZUI_NODE_CLASS();
    ZuiMonitor();
    ~ZuiMonitor() override;
};

extern "C" {
ZuiIPlug* Monitor(ZuiPlug* image, const char* monitorMode, const char* xMonitor,
                  const char* yMonitor);
}
