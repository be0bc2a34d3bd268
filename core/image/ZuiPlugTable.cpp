// The default of a plug-table row.
#include "ZuiPlugTable.h"

#include <cstdlib>

// Parses the text of number plugs first; whatever does not parse to its end, such as "width", is
// set as a name instead.
void ZuiPlugSpec::setDefault(ZuiPlug* p, Type t, const char* value) {
    if (t == Pointer) return p->set(static_cast<void*>(nullptr));
    if (t == Int || t == Float) {
        char* end = nullptr;
        if (t == Int) {
            const long v = std::strtol(value, &end, 10);
            // Without the *value test, empty text would pass as 0.
            if (*value && !*end) return p->set(int(v));
        } else {
            const float v = std::strtof(value, &end);
            if (*value && !*end) return p->set(v);
        }
    }
    p->set(ZuiName(value));
}
