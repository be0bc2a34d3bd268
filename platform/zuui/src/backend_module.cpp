// The X11 back end is a module of its own, libzuui_x11.so beside this library, loaded the
// first time a display is asked for: a program that never opens one (a batch render, `orvx
// -version`) does not load Xlib and the GL libraries, which took a tenth of its start-up.
// The module is looked for in this library's own folder only.
#include "backend.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace {

typedef ZuiBackend* (*X11Maker)(const char* display);

X11Maker loadX11Module() {
#if defined(ZUUI_X11_MODULE)
    std::string path = ZUUI_X11_MODULE;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&zuiMakeX11), &self) && self.dli_fname) {
        const std::string lib = self.dli_fname;
        const size_t slash = lib.rfind('/');
        if (slash != std::string::npos) path = lib.substr(0, slash + 1) + path;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "zuui: cannot load the X11 back end: %s\n", dlerror());
        return nullptr;
    }
    return reinterpret_cast<X11Maker>(dlsym(module, "zuiX11MakeBackend"));
#else
    // Built without X11 or OpenGL: no display back end, the interface runs headless.
    return nullptr;
#endif
}

} // namespace

ZuiBackend* zuiMakeX11(const char* display) {
    // Loaded once and kept: the windows it makes live as long as the program.
    static const X11Maker maker = loadX11Module();
    return maker ? maker(display) : nullptr;
}
