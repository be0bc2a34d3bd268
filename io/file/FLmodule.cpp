// The module loader: XL script files, each run at most once per path.
#include "FLsystem.h"

#include "XLexpr.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// Paths of the script files loaded or being loaded, with their state: -1 while loading or
// after a failed compilation, 0 once run.
std::map<std::string, int>& scripts() {
    static std::map<std::string, int>* list = new std::map<std::string, int>;
    return *list;
}

std::mutex& scriptsLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

bool endswith(const char* name, size_t len, const char* ending) {
    size_t n = std::strlen(ending);
    return len > n && strcasecmp(name + len - n, ending) == 0;
}

} // namespace

int FLsystem::loadmodule(const char* name, XLsymb* scope) {
    if (!name || name[0] != '/') return -1;
    size_t len = std::strlen(name);
    if (len < 5 || !endswith(name, len, ".asc")) return -1;
    {
        std::lock_guard<std::mutex> hold(scriptsLock());
        auto at = scripts().find(name);
        if (at != scripts().end()) return at->second;
        if (access(name, R_OK) != 0) {
            setrtlerror();
            return -2;
        }
        scripts()[name] = -1;
    }
    if (XLexpr::load(name, scope) != 0) return -1;
    std::lock_guard<std::mutex> hold(scriptsLock());
    scripts()[name] = 0;
    return 0;
}
