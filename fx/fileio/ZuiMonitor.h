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

// Its arguments, the rows of View's table it shows.
#define ZUI_MONITOR_ARGS(A) A(MonitorMode) A(XMonitor) A(YMonitor)
ZUI_CREATOR_OF_ARGS_DECL(Monitor, ZUI_MONADIC_PLUGS, ZUI_MONITOR_ARGS);
