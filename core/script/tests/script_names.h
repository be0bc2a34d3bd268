// Short helpers of the script language's tests: types by id, interned names from texts and
// back, and settings keys.
#pragma once

#include "ZuiGlobals.h"
#include "ZuiName.h"
#include "ZuiType.h"

#include <string>

inline ZuiType T(ZuiId id) {
    return ZuiType::getType(id);
}
inline ZuiName N(const char* s) {
    return ZuiName::getString(s);
}
inline ZuiName N(const std::string& s) {
    return ZuiName::getString(s.data(), unsigned(s.size()));
}
inline std::string S(const ZuiName& n) {
    return std::string(n.text(), n.length());
}
// The settings key of that name, looked up without making it.
inline ZuiPlug* key(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 0);
}
