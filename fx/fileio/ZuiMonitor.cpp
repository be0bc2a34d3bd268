// Monitor: View's table with the monitor's mode and size made public in place of the zoom,
// and a window of the monitor's own.
#include "ZuiMonitor.h"

ZUI_DEFINE_NODE_CLASS(ZuiMonitor, "Monitor", ZuiView);

ZuiMonitor::ZuiMonitor() {
    getZoom()->setFlag(ZuiPlug::Hidden, 1);
    showRows(ZUI_ARG_IDS(ZUI_MONITOR_ARGS));
    getXMonitor()->set(360);
    getYMonitor()->set(243);
    setOwnWindow(0);
}

ZuiMonitor::~ZuiMonitor() {}

// A null text keeps the plug's default.
ZUI_CREATOR_OF_ARGS_BODY(Monitor, Node, ZUI_MONADIC_PLUGS, ZUI_MONITOR_ARGS) {
    return ZuiFx::create<ZuiMonitor>(ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS),
                                     ZUI_ARG_TEXTS(ZUI_MONITOR_ARGS), ZuiFx::NullKeepsDefault);
}
