// The table of libtiff's functions, filled when the library is first asked for.
#include "ZuxTiffLib.h"

#include <dlfcn.h>
#include <string>

#ifndef ZUX_TIFF_SONAME
#error "ZUX_TIFF_SONAME names the TIFF library to load (fx/CMakeLists.txt)"
#endif

namespace {

// Resolves `name` into `entry`; false when the library lacks it.
template <class F> bool resolve(void* lib, F& entry, const char* name) {
    entry = reinterpret_cast<F>(dlsym(lib, name));
    return entry != nullptr;
}

} // namespace

ZuxTiffLib ZuxTiffLib::load(const char* soname) {
    ZuxTiffLib t;
    // Searched for as the loader searches for a program's libraries.
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        t.failure = std::string("cannot load the TIFF library: ") + (e ? e : soname);
        return t;
    }
#define ZUX_TIFF_RESOLVE(name) &&resolve(lib, t.name, "TIFF" #name)
    const bool all = true ZUX_TIFF_FUNCTIONS(ZUX_TIFF_RESOLVE);
#undef ZUX_TIFF_RESOLVE
    if (!all) {
        dlclose(lib);
        ZuxTiffLib none;
        none.failure = std::string("cannot load the TIFF library: ") + soname +
                       " lacks a function this program calls";
        return none;
    }
    return t;
}

const ZuxTiffLib& ZuxTiffLib::get() {
    // The same name the program's link would have recorded.
    static const ZuxTiffLib table = load(ZUX_TIFF_SONAME);
    return table;
}
