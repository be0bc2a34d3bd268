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
    const bool all =
        resolve(lib, t.OpenOptionsAlloc, "TIFFOpenOptionsAlloc") &&
        resolve(lib, t.OpenOptionsFree, "TIFFOpenOptionsFree") &&
        resolve(lib, t.OpenOptionsSetErrorHandlerExtR, "TIFFOpenOptionsSetErrorHandlerExtR") &&
        resolve(lib, t.OpenOptionsSetWarningHandlerExtR, "TIFFOpenOptionsSetWarningHandlerExtR") &&
        resolve(lib, t.ClientOpenExt, "TIFFClientOpenExt") && resolve(lib, t.Close, "TIFFClose") &&
        resolve(lib, t.Flush, "TIFFFlush") && resolve(lib, t.SetField, "TIFFSetField") &&
        resolve(lib, t.GetField, "TIFFGetField") &&
        resolve(lib, t.GetFieldDefaulted, "TIFFGetFieldDefaulted") &&
        resolve(lib, t.IsTiled, "TIFFIsTiled") &&
        resolve(lib, t.IsByteSwapped, "TIFFIsByteSwapped") &&
        resolve(lib, t.NumberOfStrips, "TIFFNumberOfStrips") &&
        resolve(lib, t.GetStrileOffset, "TIFFGetStrileOffset") &&
        resolve(lib, t.GetStrileOffsetWithErr, "TIFFGetStrileOffsetWithErr") &&
        resolve(lib, t.GetStrileByteCount, "TIFFGetStrileByteCount") &&
        resolve(lib, t.GetStrileByteCountWithErr, "TIFFGetStrileByteCountWithErr") &&
        resolve(lib, t.ScanlineSize64, "TIFFScanlineSize64") &&
        resolve(lib, t.ReadEncodedStrip, "TIFFReadEncodedStrip") &&
        resolve(lib, t.WriteEncodedStrip, "TIFFWriteEncodedStrip") &&
        resolve(lib, t.WriteRawStrip, "TIFFWriteRawStrip");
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
