// The registration functions that the interface's start-up scripts call: each stores its
// control's hints under a plug path and registers the control's builder there.
#include "ZuxDef.h"
#include "ZuxFrame.h"
#include "ZuiTogglePCtrl.h"

#include "ZuiSys.h"

#include <cstdarg>

namespace {

// The toggle registrations: count is the number of arguments after it, the path then the
// state texts (toggleState_0, 1, ...).
void defToggle(const char* function, ZuiTweekReg::PCtrlFunc builder, int count, va_list args) {
    if (count < 1) {
        ZuiSys::error("%W%s: %d arguments, a path at least is needed: nothing registered\n",
                      function, count);
        return;
    }
    const ZuiName path = ZuxFrame::pathName(va_arg(args, const char*));
    if (path.isNull()) return;
    for (int i = 0; i < count - 1; i++)
        ZuxFrame::defHint(path, va_arg(args, const char*), ZuiTogglePCtrl::stateHintName(i));
    ZuiTweekReg::registerPCtrlFunc(path, builder);
}

} // namespace

extern "C" void xuxDefToggle(int count, ...) {
    va_list args;
    va_start(args, count);
    defToggle("xuxDefToggle", ZuiTogglePCtrl::buildPCtrl, count, args);
    va_end(args);
}

extern "C" void xuxDefExprToggle(int count, ...) {
    va_list args;
    va_start(args, count);
    defToggle("xuxDefExprToggle", ZuiETogglePCtrl::buildPCtrl, count, args);
    va_end(args);
}
