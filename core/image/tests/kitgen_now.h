// The kit's generator declared to the global scope at once, for a program linking a plug-in
// that compiles its declarations while its library loads: the language's start-up is then
// over before the kit's start-up header (script_kit.h) is on the include path.
#pragma once

#include "ZuiCmplr.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuiValue.h"
#include "script_kit.h"

// Declares KitGen unless a test file of the program has already; answers the compiler's
// error count (0 when declared).
inline int declareKitGenNow() {
    static const int declared = [] {
        if (ZuiScope::getGlobal()->find(ZuiName("KitGen"), ZuiScope::Functions, 1, nullptr))
            return 0;
        ZuiCmplr c;
        ZuiValue v;
        return c.execute(ZuiScope::getGlobal(), ZuiType::null, v,
                         ZuiName(readFile(kitStartupHeader.dir / "startup/kitgen.h").c_str()),
                         ZuiName("kitgen.h"));
    }();
    return declared;
}
