// The exported C calls of the rasteriser (ZuiGLContext.h), bound by name from script code.
// Each acts on the process's current context, which xglPushContext and xglPopContext choose;
// the current context and the list of saved ones belong to the thread that evaluates the
// node graph, the only one that makes these calls.
#include "ZuiGLContext.h"

#include "ZuiArray.h"
#include "ZuiSys.h"

namespace {

ZuiGLContext* g_current = nullptr;
ZuiPArray<ZuiGLContext> g_saved; // null entries stand for "no context"

ZuiGLContext* need(const char* name) {
    if (!g_current) ZuiSys::error("%E%s: no current XGL context\n", name);
    return g_current;
}

} // namespace

ZuiGLContext* ZuiGLContext::current() {
    return g_current;
}

// A context being destroyed leaves the current and the saved places, so that no C call
// reaches it afterwards.
void zuiGLForgetContext(ZuiGLContext* context) {
    if (g_current == context) g_current = nullptr;
    for (unsigned i = 0; i < g_saved.getCount(); i++)
        if (g_saved[i] == context) g_saved[i] = nullptr;
}

extern "C" {

int xglPushContext(void* context) {
    // Script code passes the context as a bare number: only a context that exists is taken.
    if (!ZuiGLContext::isContext(context)) {
        ZuiSys::error("%E%s: invalid context\n", "xglPushContext");
        return -1;
    }
    g_saved.append(g_current);
    g_current = static_cast<ZuiGLContext*>(context);
    return 0;
}

int xglPopContext() {
    if (!need("xglPopContext")) return -1;
    unsigned n = g_saved.getCount();
    g_current = n ? g_saved[n - 1] : nullptr;
    if (n) g_saved.removeByIndex(n - 1);
    return 0;
}

#define ZU_XGL_CALL(name, params, args)                                                         \
    int name params {                                                                           \
        ZuiGLContext* c = need(#name);                                                          \
        return c ? c->name args : -1;                                                           \
    }

ZU_XGL_CALL(xglBegin, (int type), (unsigned(type)))
ZU_XGL_CALL(xglEnd, (), ())
ZU_XGL_CALL(xglVertex2f, (float x, float y), (x, y))
ZU_XGL_CALL(xglVertex2v, (const float* v), (v))
ZU_XGL_CALL(xglVertex3f, (float x, float y, float z), (x, y, z))
ZU_XGL_CALL(xglVertex3v, (const float* v), (v))
ZU_XGL_CALL(xglNextContour, (), ())
ZU_XGL_CALL(xglPoint2f, (float x, float y), (x, y))
ZU_XGL_CALL(xglPointSize, (float size), (size))
ZU_XGL_CALL(xglColor3f, (float r, float g, float b), (r, g, b))
ZU_XGL_CALL(xglColor4f, (float r, float g, float b, float a), (r, g, b, a))
ZU_XGL_CALL(xglFlush, (), ())
ZU_XGL_CALL(xglAccum, (int op, float value), (op, value))
ZU_XGL_CALL(xglMatrixMode, (int mode), (mode))
ZU_XGL_CALL(xglLoadIdentity, (), ())
ZU_XGL_CALL(xglPushMatrix, (), ())
ZU_XGL_CALL(xglPopMatrix, (), ())
ZU_XGL_CALL(xglMultMatrix, (const float* m), (m))
ZU_XGL_CALL(xglTranslatef, (float x, float y, float z), (x, y, z))
ZU_XGL_CALL(xglScalef, (float x, float y, float z), (x, y, z))
ZU_XGL_CALL(xglRotatef, (float angle, float x, float y, float z), (angle, x, y, z))
ZU_XGL_CALL(xglPerspective, (float fov, float aspect, float x0, float y0, float x1, float y1),
            (fov, aspect, x0, y0, x1, y1))

ZU_XGL_CALL(xglFont, (const char* name, float xSize, float ySize), (name, xSize, ySize))
ZU_XGL_CALL(xglFontAlignment, (int bits), (unsigned(bits)))
ZU_XGL_CALL(xglFontLeading, (float leading), (leading))
ZU_XGL_CALL(xglFontKerning, (float kerning), (kerning))
ZU_XGL_CALL(xglFontQuality, (float quality), (quality))
ZU_XGL_CALL(xglCMove2f, (float x, float y), (x, y))
ZU_XGL_CALL(xglString, (const char* text), (text))

#undef ZU_XGL_CALL

const char* xglFontList() {
    return ZuiFont::fontList().text();
}
}
