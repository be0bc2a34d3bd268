// The X11 back end: Xlib with one GLX context per top-level window (a single-buffered RGBA
// visual, drawn in the front buffer). X events become the toolkit's messages: key symbols
// with the case typed, button = X button - 1 (3 and 4 the wheel), y flipped to the
// lower-left origin; Expose marks the window exposed and repaints, ConfigureNotify sets the
// size plugs, WM_DELETE_WINDOW is the window-closed message. Text is drawn with display
// lists of the "fixed" font. This file fills the GL table with the GL library's functions
// and does not include zuui_gl.h. It is built as a module of its own (libzuui_x11.so), which
// libzuui loads when a display is first asked for.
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

#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

void windowPos3f(GLfloat x, GLfloat y, GLfloat z);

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
    void unmapWindow(ZuiWin* win) override {
        auto it = m_windows.find(win);
        if (it == m_windows.end()) return;
        XUnmapWindow(m_dpy, it->second.window);
        it->second.exposed = false;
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
            m_currentWin = nullptr;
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
        m_currentWin = win;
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
    void holdInput(bool on) override { m_holdInput = on; }
    bool eventsQueued() override {
        if (XEventsQueued(m_dpy, QueuedAlready) == 0) return false;
        if (!m_holdInput) return true;
        // Held presses stay queued for the polls: only another event counts.
        bool other = false;
        auto look = [](Display*, XEvent* ev, XPointer arg) -> Bool {
            if (ev->type != KeyPress && ev->type != ButtonPress) *reinterpret_cast<bool*>(arg) = true;
            return False;
        };
        XEvent e;
        XCheckIfEvent(m_dpy, &e, look, reinterpret_cast<XPointer>(&other));
        return other;
    }
    bool takeAbort(Abort kind) override {
        XEvent e;
        if (kind == AbortButton) return XCheckMaskEvent(m_dpy, ButtonPressMask, &e) == True;
        if (kind == AbortKey) return XCheckMaskEvent(m_dpy, KeyPressMask, &e) == True;
        auto escape = [](Display*, XEvent* ev, XPointer) -> Bool {
            return ev->type == KeyPress && XLookupKeysym(&ev->xkey, 0) == XK_Escape;
        };
        return XCheckIfEvent(m_dpy, &e, escape, nullptr) == True;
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
    // The texts as one pixel rectangle: the font's glyphs (taken once from the server) in
    // the current colour over a clear background that the alpha test drops. Mesa draws
    // glyphs scattered over a window one drawing pass at a time, which costs a node view of
    // a few hundred names the better part of a second; one rectangle costs one pass.
    void drawTexts(const ZuiTextAt* texts, size_t n) override {
        if (!m_current || n == 0) return;
        if (!loadGlyphs()) {
            for (size_t i = 0; i < n; i++) drawText(texts[i].text, texts[i].x, texts[i].y);
            return;
        }
        // The box holding every text's cells, cut to the window.
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (size_t k = 0; k < n; k++) {
            const int x = int(std::lround(texts[k].x)), y = int(std::lround(texts[k].y)) - m_glyphDescent;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x + 6 * int(std::strlen(texts[k].text ? texts[k].text : "")));
            y1 = std::max(y1, y + m_glyphH);
        }
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, m_currentWin->width());
        y1 = std::min(y1, m_currentWin->height());
        if (x0 >= x1 || y0 >= y1) return;
        const int w = x1 - x0, h = y1 - y0;
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        uint8_t rgba[4];
        for (int c = 0; c < 3; c++) rgba[c] = uint8_t(std::lround(std::min(1.0f, std::max(0.0f, colour[c])) * 255));
        rgba[3] = 255;
        m_textPixels.assign(size_t(w) * size_t(h) * 4, 0);
        const int rowChars = int(m_glyphRow) / 6;
        for (size_t k = 0; k < n; k++) {
            const char* text = texts[k].text;
            const int tx = int(std::lround(texts[k].x)), ty = int(std::lround(texts[k].y)) - m_glyphDescent;
            for (int i = 0; text && text[i]; i++) {
                const int g = static_cast<unsigned char>(text[i]) - 32;
                if (g <= 0 || g >= rowChars) continue; // blanks and what the font lacks
                for (int gy = 0; gy < m_glyphH; gy++) {
                    const int py = ty + (m_glyphH - 1 - gy) - y0;
                    if (py < 0 || py >= h) continue;
                    for (int gx = 0; gx < 6; gx++) {
                        const int px = tx + 6 * i + gx - x0;
                        if (px < 0 || px >= w || !m_glyphs[size_t(gy) * m_glyphRow + size_t(g * 6 + gx)]) continue;
                        std::memcpy(&m_textPixels[(size_t(py) * size_t(w) + size_t(px)) * 4], rgba, 4);
                    }
                }
            }
        }
        glPixelZoom(1, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_ALPHA_TEST);
        windowPos3f(GLfloat(x0), GLfloat(y0), 0);
        glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_textPixels.data());
        glDisable(GL_ALPHA_TEST);
    }

private:
    // The font's printable glyphs side by side (6 pixels each, rows from the top), drawn once
    // into a pixmap of the server; false when the font is missing or not 6 pixels wide.
    bool loadGlyphs() {
        if (m_glyphsLoaded) return !m_glyphs.empty();
        m_glyphsLoaded = true;
        if (!m_font || m_font->max_bounds.width != 6 || m_font->min_bounds.width != 6) return false;
        const int count = 95, w = 6 * count, h = m_font->ascent + m_font->descent;
        Pixmap pm = XCreatePixmap(m_dpy, DefaultRootWindow(m_dpy), unsigned(w), unsigned(h), 1);
        GC gc = XCreateGC(m_dpy, pm, 0, nullptr);
        XSetFont(m_dpy, gc, m_font->fid);
        XSetForeground(m_dpy, gc, 0);
        XFillRectangle(m_dpy, pm, gc, 0, 0, unsigned(w), unsigned(h));
        XSetForeground(m_dpy, gc, 1);
        char chars[count];
        for (int i = 0; i < count; i++) chars[i] = char(32 + i);
        XDrawString(m_dpy, pm, gc, 0, m_font->ascent, chars, count);
        if (XImage* image = XGetImage(m_dpy, pm, 0, 0, unsigned(w), unsigned(h), 1, XYPixmap)) {
            m_glyphs.assign(size_t(w) * size_t(h), 0);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) m_glyphs[size_t(y) * size_t(w) + size_t(x)] = XGetPixel(image, x, y) != 0;
            XDestroyImage(image);
            m_glyphRow = size_t(w);
            m_glyphH = h;
            m_glyphDescent = m_font->descent;
        }
        XFreeGC(m_dpy, gc);
        XFreePixmap(m_dpy, pm);
        return !m_glyphs.empty();
    }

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
    bool m_holdInput = false;
    std::map<ZuiWin*, XWin> m_windows;
    XWin* m_current = nullptr;
    ZuiWin* m_currentWin = nullptr;
    bool m_glyphsLoaded = false;
    std::vector<uint8_t> m_glyphs; // one byte a pixel of the glyph row
    size_t m_glyphRow = 0;
    int m_glyphH = 0, m_glyphDescent = 0;
    std::vector<uint8_t> m_textPixels;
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
    m_currentWin = win;
    return x;
}

void X11Backend::pollEvents() {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    // While input is held, presses stay in the connection for the polls.
    auto unheld = [](Display*, XEvent* ev, XPointer) -> Bool {
        return ev->type != KeyPress && ev->type != ButtonPress;
    };
    XEvent e;
    while (m_holdInput ? XCheckIfEvent(m_dpy, &e, unheld, nullptr) == True
                       : (XPending(m_dpy) && (XNextEvent(m_dpy, &e), true))) {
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
            // Only the last of a run of motions counts; a motion after a button or key event
            // stays after it (a drag's motion is not taken before its press).
            XEvent next;
            while (XPending(m_dpy)) {
                XPeekEvent(m_dpy, &next);
                if (next.type != MotionNotify || next.xany.window != e.xany.window) break;
                XNextEvent(m_dpy, &e);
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

// The module's one entry, which libzuui looks up by name (zuiMakeX11, backend_module.cpp).
extern "C" ZuiBackend* zuiX11MakeBackend(const char* display) {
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
