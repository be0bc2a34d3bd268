// Builds without X11 or OpenGL: no display back end, the interface runs headless.
#include "backend.h"

ZuiBackend* zuiMakeX11(const char*) {
    return nullptr;
}
