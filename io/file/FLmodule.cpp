// The install location and the loading of modules: shared libraries, opened once each, and
// XL script files, compiled once each into a scope.
//
// A module file that anybody may write, or that belongs to another user than root or this
// one, is refused: loading it would run code that someone else chose.
#include "FLsystem.h"
#include "XLexpr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kDefaultLocation[] = "/usr/velar/orvik/";

char* installLocation = nullptr;

struct Library {
    std::string path;
    // Null while dlopen is still running for this path.
    void* handle;
};
std::vector<Library> libraries;

struct ScriptFile {
    std::string path;
    int state; // 0 loaded, -1 failed or loading
};
std::vector<ScriptFile> scripts;

bool endsWithNoCase(const std::string& s, const char* end) {
    size_t n = std::strlen(end);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, end) == 0;
}

bool tooLong(const std::string& path) {
    // PATH_MAX counts the closing null, so a path of exactly PATH_MAX characters is refused.
    if (path.size() < PATH_MAX) return false;
    errno = ENAMETOOLONG;
    FLsystem::setrtlerror();
    return true;
}

// false, with the error recorded, when the file may not be loaded; a missing file passes
// (opening it reports that).
bool trusted(const char* path) {
    struct stat st;
    // stat follows symbolic links, so mode and owner are those of the link's target.
    if (::stat(path, &st) != 0) return true;
    if ((st.st_mode & S_IWOTH) || (st.st_uid != 0 && st.st_uid != geteuid())) {
        FLsystem::seterror(EPERM, "R", "module writable by others: not loaded");
        return false;
    }
    return true;
}

// Compiles an XL script file into the scope and runs it once: 0, or -1.
int loadScript(const char* path, XLsymb* scope) {
    return XLexpr::load(path, scope);
}

// Picks the loader by suffix, ignoring case. Gives 0 when loaded, -2 when an .asc file cannot be
// read, which lets loadmodule look elsewhere, and -1 for other failures.
int loadPath(const std::string& path, XLsymb* scope) {
    if (tooLong(path)) return -1;
    if (path.size() > 3 && endsWithNoCase(path, ".so"))
        return FLsystem::loaddso(path.c_str()) ? 0 : -1;
    if (path.size() < 5) return -1;
    if (endsWithNoCase(path, ".dll")) return FLsystem::loaddso(path.c_str()) ? 0 : -1;
    if (!endsWithNoCase(path, ".asc")) return -1;
    for (const ScriptFile& f : scripts)
        if (strcasecmp(f.path.c_str(), path.c_str()) == 0) return f.state;
    if (::access(path.c_str(), R_OK) != 0) {
        FLsystem::setrtlerror();
        return -2;
    }
    if (!trusted(path.c_str())) return -1;
    size_t at = scripts.size();
    // Recorded as failed before it runs, so a script that loads itself, even through another, gets
    // -1 instead of recursing. A script that fails keeps this entry and is not tried again.
    scripts.push_back({path, -1});
    if (loadScript(path.c_str(), scope) != 0) return -1;
    // Set by index, since scripts loaded meanwhile may have made the vector move its elements.
    scripts[at].state = 0;
    return 0;
}

} // namespace

const char* FLsystem::set_install_location(const char* path) {
    if (path && path[0] != '/') {
        errno = EINVAL;
        setrtlerror();
        return nullptr;
    }
    // A pointer returned earlier for a location set here becomes invalid.
    std::free(installLocation);
    installLocation = nullptr;
    if (!path) return get_install_location();
    // Trailing slashes are cut and one put back, because callers append names directly: "/opt/x//"
    // becomes "/opt/x/", and "/" stays "/".
    std::string s(path);
    while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    s += '/';
    installLocation = strdup(s.c_str());
    return get_install_location();
}

const char* FLsystem::get_install_location() {
    return installLocation ? installLocation : kDefaultLocation;
}

int FLsystem::loadmodule(const char* name, XLsymb* scope) {
    if (!name || !*name) {
        errno = EINVAL;
        setrtlerror();
        return -1;
    }
    if (name[0] == '/') return loadPath(name, scope);
    int r = loadPath(std::string(get_install_location()) + "plugins/" + name, scope);
    // Only -2 leads on to the plugins directory under HOME; a module that was found but failed
    // ends the search.
    if (r != -2) return r;
    const char* home = std::getenv("HOME");
    if (!home) return -2;
    return loadPath(std::string(home) + "/.velar/orvik/plugins/" + name, scope);
}

void* FLsystem::loaddso(const char* path) {
    if (!path || !*path) {
        errno = EINVAL;
        setrtlerror();
        return nullptr;
    }
    std::string p = path[0] == '/' ? std::string(path) : get_install_location() + std::string(path);
    // Done before the lookup, so that a.dll and a.so share one entry and are opened once.
    if (p.size() > 4 && endsWithNoCase(p, ".dll")) p.replace(p.size() - 4, 4, ".so");
    if (tooLong(p)) return nullptr;
    for (const Library& l : libraries)
        if (strcasecmp(l.path.c_str(), p.c_str()) == 0) return l.handle;
    if (!trusted(p.c_str())) return nullptr;
    size_t at = libraries.size();
    // Entered before dlopen, whose library constructors may ask for the same path again; they get
    // null rather than a second load.
    libraries.push_back({p, nullptr});
    void* h = dlopen(p.c_str(), RTLD_LAZY);
    if (!h) {
        const char* why = dlerror();
        // dlopen need not set errno, hence the fallback code.
        seterror(errno ? errno : ENOENT, "R", why ? why : "cannot load library");
        libraries.erase(libraries.begin() + long(at));
        return nullptr;
    }
    libraries[at].handle = h;
    // The handle is stored first, so an init function that asks for its own library gets it. Later
    // calls return from the list above, so init is not run again.
    if (void* init = dlsym(h, "ZUdsoInit")) reinterpret_cast<void (*)()>(init)();
    return h;
}

int FLsystem::loaddsodir(const char* directory, XLsymb* scope) {
    DIR* d = directory ? opendir(directory) : nullptr;
    if (!d) {
        setrtlerror();
        return -1;
    }
    // All names are read before any module loads, so no directory stream stays open while modules
    // run or subdirectories are walked.
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) {
        std::string path = std::string(directory) + "/" + n;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) continue;
        // A module that fails does not stop the walk or change the result. Skipping names with a
        // leading dot also keeps "." and ".." from recursing endlessly.
        if (S_ISREG(st.st_mode))
            loadmodule(path.c_str(), scope);
        else if (S_ISDIR(st.st_mode) && n[0] != '.' && strcasecmp(n.c_str(), "delayed") != 0 &&
                 strcasecmp(n.c_str(), "disabled") != 0)
            loaddsodir(path.c_str(), nullptr);
    }
    return 0;
}
