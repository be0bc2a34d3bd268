// A plug-in for the tests of the start-up code: loading it registers one plug-in object,
// which compiles the declaration of the plug-in's script function into the global scope, as
// a real plug-in declares its creators.
#include "ZuiCmplr.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuiValue.h"
#include "ZuxPlugin.h"

extern "C" int zuTestPluginValue(int x) {
    return x + 42;
}

namespace {

class TestPlugin : public ZuxPlugin {
public:
    TestPlugin() : ZuxPlugin(ZuiName("TestPlugin")) {
        ZuiCmplr c;
        ZuiValue v;
        c.execute(ZuiScope::getGlobal(), ZuiType::null, v,
                  ZuiName("extern int zuTestPluginValue(int x);"), ZuiName("TestPlugin"));
    }
};

TestPlugin plugin;

} // namespace
