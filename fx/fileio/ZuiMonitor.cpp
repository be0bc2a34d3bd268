// Monitor: View's table with the monitor's mode and size made public in place of the zoom,
// and a window of the monitor's own.
#include "ZuiMonitor.h"

ZUI_DEFINE_NODE_CLASS(ZuiMonitor, "Monitor", ZuiView);

ZuiMonitor::ZuiMonitor() {
    getZoom()->setFlag(ZuiPlug::Hidden, 1);
    getMonitorMode()->setFlag(ZuiPlug::Hidden, 0);
    getXMonitor()->setFlag(ZuiPlug::Hidden, 0);
    getYMonitor()->setFlag(ZuiPlug::Hidden, 0);
    getXMonitor()->set(360);
    getYMonitor()->set(243);
    setOwnWindow(0);
}

ZuiMonitor::~ZuiMonitor() {}

// A null text keeps the plug's default.
extern "C" ZuiIPlug* Monitor(ZuiPlug* image, const char* monitorMode, const char* xMonitor,
                             const char* yMonitor) {
    return ZuiFx::create<ZuiMonitor>({image}, {monitorMode, xMonitor, yMonitor},
                                     ZuiFx::NullKeepsDefault);
}
