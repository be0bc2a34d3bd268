// The interface's settings, looked up by key.
#pragma once

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

// The setting key of that type, made when no library has defined it yet.
inline ZuiPlug* zuuiSetting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}
