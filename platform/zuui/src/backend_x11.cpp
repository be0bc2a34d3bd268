// The X11 back end: Xlib with one GLX context per top-level window (a single-buffered RGBA
// visual, drawn in the front buffer). X events become the toolkit's messages: key symbols
// with the case typed, button = X button - 1 (3 and 4 the wheel), y flipped to the
// lower-left origin; Expose marks the window exposed and repaints, ConfigureNotify sets the
// size plugs, WM_DELETE_WINDOW is the window-closed message. Text is drawn with display
// lists of the "fixed" font. This file fills the GL table with the GL library's functions
// and does not include zuui_gl.h.
#include "backend.h"
#include "gl_headless.h"

#include "zuui.h"
#include "zuui_gl_api.h"

#include "ZuiPlug.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <cstring>
#include <map>

namespace {

struct XWin {
    Window window = 0;
    GLXContext context = nullptr;
    GLuint fontBase = 0;
    bool exposed = false; // the server has exposed it since it was last mapped
};

class X11Backend : public ZuiBackend {
public:
    X11Backend(Display* d, XVisualInfo* vi) : m_dpy(d), m_vi(vi) {
        m_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
        m_font = XLoadQueryFont(d, "fixed");
        fillGLTable();
    }
    ~X11Backend() override {
        for (auto& w : m_windows) release(w.second);
        if (m_font) XFreeFont(m_dpy, m_font);
        for (Cursor c : {m_busyCursor, m_arrowCursor})
            if (c != None) XFreeCursor(m_dpy, c);
        XFree(m_vi);
        XCloseDisplay(m_dpy);
    }
    void screenSize(int& w, int& h) override {
        w = DisplayWidth(m_dpy, DefaultScreen(m_dpy));
        h = DisplayHeight(m_dpy, DefaultScreen(m_dpy));
    }
    void mapWindow(ZuiWin* win) override {
        XWin& x = windowOf(win);
        XMapRaised(m_dpy, x.window);
        XFlush(m_dpy);
    }
    void destroyWindow(ZuiWin* win) override {
        auto it = m_windows.find(win);
        if (it == m_windows.end()) return;
        if (m_current == &it->second) {
            // Nothing stays current on a window that is gone: text drawn before the next
            // window is made current is dropped, not drawn with a released font.
            glXMakeCurrent(m_dpy, None, nullptr);
            m_current = nullptr;
        }
        release(it->second);
        m_windows.erase(it);
    }
    void pollEvents() override;
    int connectionFd() const override { return ConnectionNumber(m_dpy); }
    bool headless() const override { return false; }
    bool exposed(ZuiWin* win) const override {
        auto it = m_windows.find(win);
        return it != m_windows.end() && it->second.exposed;
    }
    void makeCurrent(ZuiWin* win) override {
        XWin& x = windowOf(win);
        glXMakeCurrent(m_dpy, x.window, x.context);
        m_current = &x;
    }
    void setTitle(ZuiWin* win, const char* title) override {
        auto it = m_windows.find(win);
        if (it != m_windows.end()) XStoreName(m_dpy, it->second.window, title ? title : "");
    }
    void setCursor(ZuiWin* win, bool busy) override {
        auto it = m_windows.find(win);
        if (it == m_windows.end()) return;
        // The two cursors are made once and kept for the display's life: a cursor made at
        // every call was never freed.
        Cursor& c = busy ? m_busyCursor : m_arrowCursor;
        if (c == None) c = XCreateFontCursor(m_dpy, busy ? XC_watch : XC_left_ptr);
        XDefineCursor(m_dpy, it->second.window, c);
        XFlush(m_dpy);
    }
    void setIconic(ZuiWin* win, bool iconic) override {
        auto it = m_windows.find(win);
        if (it == m_windows.end()) return;
        if (iconic)
            XIconifyWindow(m_dpy, it->second.window, DefaultScreen(m_dpy));
        else
            XMapRaised(m_dpy, it->second.window);
        XFlush(m_dpy);
    }
    bool readFrame(ZuiWin* win, std::vector<uint8_t>& rgba, int& w, int& h) override {
        if (m_windows.find(win) == m_windows.end()) return false;
        makeCurrent(win);
        w = win->width();
        h = win->height();
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
        glFinish();
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return true;
    }
    bool readPixel(ZuiWin* win, int x, int y, uint8_t* rgba) override {
        if (m_windows.find(win) == m_windows.end() || x < 0 || y < 0 || x >= win->width() ||
            y >= win->height())
            return false;
        makeCurrent(win);
        glFinish();
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return true;
    }
    void drawText(const char* text, float x, float y) override {
        if (!m_current || !m_current->fontBase || !text) return;
        glListBase(m_current->fontBase - 32);
        // Each run of characters between blanks from its own place: the lists of empty
        // glyphs (the space) that Mesa cannot make would not advance the position, while
        // the others advance it by the font's 6 pixels. A raster position costs Mesa far more
        // than a glyph, so a word takes one.
        for (int i = 0; text[i];) {
            if (text[i] == ' ') {
                i++;
                continue;
            }
            int n = 0;
            while (text[i + n] && text[i + n] != ' ') n++;
            glRasterPos2f(x + 6.0f * float(i), y);
            glCallLists(n, GL_UNSIGNED_BYTE, text + i);
            i += n;
        }
        // Mesa reports an error for the empty glyphs of the font; it is not ours.
        glGetError();
    }

private:
    XWin& windowOf(ZuiWin* win);
    void release(XWin& x) {
        if (x.context) glXDestroyContext(m_dpy, x.context);
        if (x.window) XDestroyWindow(m_dpy, x.window);
        x = XWin();
    }
    ZuiWin* winOf(Window w) {
        for (auto& e : m_windows)
            if (e.second.window == w) return e.first;
        return nullptr;
    }
    void fillGLTable();

    Display* m_dpy;
    XVisualInfo* m_vi;
    Atom m_delete;
    XFontStruct* m_font;
    Cursor m_busyCursor = None, m_arrowCursor = None;
    std::map<ZuiWin*, XWin> m_windows;
    XWin* m_current = nullptr;
};

XWin& X11Backend::windowOf(ZuiWin* win) {
    XWin& x = m_windows[win];
    if (x.window) return x;
    int sw, sh;
    screenSize(sw, sh);
    const int w = std::max(1, win->width()), h = std::max(1, win->height());
    XSetWindowAttributes a;
    a.colormap = XCreateColormap(m_dpy, RootWindow(m_dpy, m_vi->screen), m_vi->visual, AllocNone);
    a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    a.border_pixel = 0;
    // Screen y runs down in X: the window's top edge is the screen height less its top.
    x.window = XCreateWindow(m_dpy, RootWindow(m_dpy, m_vi->screen), win->x(),
                             sh - (win->y() + h), unsigned(w), unsigned(h), 0, m_vi->depth,
                             InputOutput, m_vi->visual, CWColormap | CWEventMask | CWBorderPixel, &a);
    XSizeHints hints;
    hints.flags = USPosition | USSize;
    hints.x = win->x();
    hints.y = sh - (win->y() + h);
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(m_dpy, x.window, &hints);
    XSetWMProtocols(m_dpy, x.window, &m_delete, 1);
    XStoreName(m_dpy, x.window, win->title().text());
    x.context = glXCreateContext(m_dpy, m_vi, nullptr, True);
    glXMakeCurrent(m_dpy, x.window, x.context);
    if (m_font) {
        x.fontBase = glGenLists(96);
        glXUseXFont(m_font->fid, 32, 96, GLint(x.fontBase));
        glGetError();
    }
    m_current = &x;
    return x;
}

void X11Backend::pollEvents() {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    while (XPending(m_dpy)) {
        XEvent e;
        XNextEvent(m_dpy, &e);
        ZuiWin* win = winOf(e.xany.window);
        if (!win || !src) continue;
        // Window coordinates (y down) to screen coordinates (lower-left origin).
        auto toScreen = [&](int x, int y, ZuiMsg* m) {
            m->x = win->x() + x;
            m->y = win->y() + (win->height() - 1 - y);
        };
        switch (e.type) {
        case Expose:
            m_windows[win].exposed = true;
            if (e.xexpose.count == 0) win->damage();
            break;
        case UnmapNotify:
            m_windows[win].exposed = false;
            break;
        case ConfigureNotify:
            if (e.xconfigure.width != win->width() || e.xconfigure.height != win->height()) {
                win->setSize(e.xconfigure.width, e.xconfigure.height);
                win->layout();
                win->damage();
            }
            break;
        case ClientMessage:
            if (Atom(e.xclient.data.l[0]) == m_delete) {
                ZuiMsg* m = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
                m->widget = win;
                src->queue(m);
            }
            break;
        case KeyPress:
        case KeyRelease: {
            char text[8];
            KeySym sym = 0;
            XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
            // The toolkit's message types are the X event types (2 to 6).
            ZuiMsg* m = new ZuiMsg(e.type, nullptr);
            m->code = int(sym);
            m->state = int(e.xkey.state);
            toScreen(e.xkey.x, e.xkey.y, m);
            src->queue(m);
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            // Buttons 1 to 3, and the wheel (4 up, 5 down).
            if (e.xbutton.button < 1 || e.xbutton.button > 5) break;
            ZuiMsg* m = new ZuiMsg(e.type, nullptr);
            m->code = int(e.xbutton.button) - 1;
            m->state = int(e.xbutton.state);
            toScreen(e.xbutton.x, e.xbutton.y, m);
            src->queue(m);
            break;
        }
        case MotionNotify: {
            // Only the last of a run of motions counts.
            while (XCheckTypedWindowEvent(m_dpy, e.xany.window, MotionNotify, &e)) {
            }
            ZuiMsg* m = new ZuiMsg(MotionNotify, nullptr);
            m->state = int(e.xmotion.state);
            toScreen(e.xmotion.x, e.xmotion.y, m);
            src->queue(m);
            break;
        }
        default:
            break;
        }
    }
}

void windowPos3f(GLfloat x, GLfloat y, GLfloat z) {
    typedef void (*Fn)(GLfloat, GLfloat, GLfloat);
    static Fn fn = reinterpret_cast<Fn>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glWindowPos3f")));
    if (fn) fn(x, y, z);
}

void X11Backend::fillGLTable() {
    zuiGL.Viewport = glViewport;
    zuiGL.Ortho = glOrtho;
    zuiGL.DrawBuffer = glDrawBuffer;
    zuiGL.Flush = glFlush;
    zuiGL.MatrixMode = glMatrixMode;
    zuiGL.LoadIdentity = glLoadIdentity;
    zuiGL.Translatef = glTranslatef;
    zuiGL.PushMatrix = glPushMatrix;
    zuiGL.PopMatrix = glPopMatrix;
    zuiGL.Enable = glEnable;
    zuiGL.Disable = glDisable;
    zuiGL.PixelTransferi = glPixelTransferi;
    zuiGL.PixelTransferf = glPixelTransferf;
    zuiGL.PixelZoom = glPixelZoom;
    zuiGL.PixelStorei = glPixelStorei;
    zuiGL.WindowPos3f = windowPos3f;
    zuiGL.DrawPixels = glDrawPixels;
    zuiGL.Color3ub = glColor3ub;
    zuiGL.Color4ub = glColor4ub;
    zuiGL.ClearColor = glClearColor;
    zuiGL.Clear = glClear;
    zuiGL.Begin = glBegin;
    zuiGL.End = glEnd;
    zuiGL.Vertex2i = glVertex2i;
    zuiGL.Vertex2f = glVertex2f;
    zuiGL.Vertex2fv = glVertex2fv;
    zuiGL.LineStipple = glLineStipple;
    zuiGL.Recti = glRecti;
    zuiGL.RasterPos2f = glRasterPos2f;
    zuiGL.ListBase = glListBase;
    zuiGL.CallLists = glCallLists;
    zuiGL.LoadMatrixf = glLoadMatrixf;
    zuiGL.Scissor = glScissor;
    zuiGL.ReadPixels = glReadPixels;
    zuiGL.ReadBuffer = glReadBuffer;
    zuiGL.Finish = glFinish;
}

} // namespace

ZuiBackend* zuiMakeX11(const char* display) {
    Display* d = XOpenDisplay(display);
    if (!d) return nullptr;
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* vi = glXChooseVisual(d, DefaultScreen(d), attributes);
    if (!vi) {
        XCloseDisplay(d);
        return nullptr;
    }
    return new X11Backend(d, vi);
}
