// Which names the image writers write in place, and the safe save of the others.
#include "ZuiTempName.h"

#include "FLfile.h"
#include "FLframe.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

bool startsWith(const char* s, const char* p) {
    return std::strncmp(s, p, std::strlen(p)) == 0;
}

} // namespace

bool ZuiTempName::writesInPlace(const char* target) {
    if (!target || !*target) return false;
    if (target[0] == '|' || startsWith(target, "pipe:") || startsWith(target, "mmap:")) return true;
    if (!std::strcmp(target, "-") || !std::strcmp(target, "stdout") ||
        !std::strcmp(target, "stderr") || !std::strcmp(target, "stdin"))
        return true;
    if (FLfile::isurl(target)) return true;
    // A name the file layer remaps to another path is that path's business: a temporary
    // beside the name as written would not be where the file layer writes.
    if (char* remapped = FLpremap::remap(target)) {
        const bool moved = std::strcmp(remapped, target) != 0;
        std::free(remapped);
        if (moved) return true;
    }
    struct stat st;
    return ::lstat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

int ZuiTempName::begin(const char* target) {
    return writesInPlace(target) ? beginInPlace(target)
                                 : ZuiSafeSave::begin(target, FreeReplacedLater);
}
