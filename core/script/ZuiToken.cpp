// Source positions in messages: the "%S" and "%L" directives of the message function print
// the source name and line of a ZuiSrc through the hook installed here.
#include "ZuiToken.h"

#include "ZuiSys.h"

namespace {

bool sourcePosition(const void* p, ZuiName* name, unsigned* line) {
    const ZuiSrc* src = static_cast<const ZuiSrc*>(p);
    if (src->line == 0) return false;
    *name = src->file;
    *line = src->line;
    return true;
}

struct HookInstaller {
    HookInstaller() { ZuiSys::messageHooks().sourcePosition = sourcePosition; }
} hookInstaller;

} // namespace
