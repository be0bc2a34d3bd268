// The flipbook viewer's window interface on the widget toolkit: one window and one event
// source at a time, device codes read from the toolkit's queue under its lock, and the
// drawing calls mapped onto GL through the toolkit's table.
#include "ZuiViewerWindow.h"

#include "zuui_gl.h"

#include "ZuiLock.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Drawing and size calls act on this window; it is null before the first winopen and after the
// last winclose.
ZuiWin2* window = nullptr; // the current window
// Closing leaves a null slot instead of shortening the list, so the ids of the other windows stay
// valid.
std::vector<ZuiWin2*> openWindows; // by id - 1; null once closed
ZuiEvSrc2* evsrc = nullptr;
long prefX = 0, prefY = 0, prefW = 0, prefH = 0;
int border = 1;
unsigned int currentColor = 0;
// Only entry 0 starts solid; the others are 0 until deflinestyle sets them.
unsigned short lineStyles[256] = {0xFFFF};
unsigned short currentStyle = 0;
int pointerX = 0, pointerY = 0;
int keyboardState = 0; // the modifier mask of the last key or pointer event read

// Made on first need, so events and display sizes can be asked for before a window exists.
ZuiEvSrc2* source() {
    if (!evsrc) evsrc = new ZuiEvSrc2;
    return evsrc;
}

// Keys by symbol, letters in either case.
long keyCode(int sym) {
    // toupper is defined only for character values, so the larger key symbols pass by it
    // unchanged.
    const int c = sym < 128 ? std::toupper(sym) : sym;
    switch (c) {
    case 'A': return 2;
    case 'B': return 3;
    case 'G': return 4;
    case 'R': return 5;
    case 'L': return 6;
    case 'C': return 7;
    case 'I': return 8;
    case 'T': return 9;
    case 'D': return 10;
    case 'V': return 11;
    case 'H': return 12;
    case 'F': return 13;
    case 'U': return 14;
    case 'P': return 15;
    case 'S': return 16;
    case 0xFFBE: return 17;
    case 0xFFBF: return 18;
    case 0xFFC0: return 19;
    case 0xFFC2: return 20;
    case 0xFFC3: return 21;
    case 0xFFAB: return 22;
    case 0xFFAD: return 23;
    case 0xFF50: return 24;
    case 0xFF1B: return 25;
    case 0xFF51: return 26;
    case 0xFF53: return 27;
    case '.': case '>': return 28;
    case ',': case '<': return 29;
    case '?': case '/': return 30;
    case ' ': return 31;
    case '-': case '_': return 32;
    case '=': return 33;
    // qread passes this -1 on to its caller, which has to ignore it.
    default: return -1;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// ZuiWin2, ZuiEvSrc2

ZuiWin2::~ZuiWin2() {
    // Clears both references, so that winset and the drawing calls cannot reach a deleted window.
    if (window == this) window = nullptr;
    for (ZuiWin2*& w : openWindows)
        if (w == this) w = nullptr;
}

void ZuiWin2::damage() {
    // The message names this window, and cnvType turns it into device 40 with the window's id.
    // qread deletes it after reading.
    if (evsrc) evsrc->queue(new ZuiMsg(ZuiEvSrc2::Redraw, this));
    ZuiWin::damage();
}

void ZuiWin2::damageLLDim(int x, int y, int w, int h) {
    if (evsrc) evsrc->queue(new ZuiMsg(ZuiEvSrc2::Redraw, this));
    ZuiWin::damageLLDim(x, y, w, h);
}

void ZuiWin2::init() {
    // The window's context comes first, because the GL calls that follow act on it.
    canvas()->setGC(getGC());
    if (!ZuiGL::initDone) ZuiGL::init();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisableScissor();
    for (GLenum e : {GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING,
                     GL_COLOR_LOGIC_OP, GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D})
        glDisable(e);
    // Neutral transfer settings make glDrawPixels write the stored bytes unscaled and unshifted.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (GLenum e : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(e, 1.0f);
    for (GLenum e : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(e, 0.0f);
}

ZuiEvSrc2::~ZuiEvSrc2() {
    // Without this, damage would queue messages on a deleted source.
    if (evsrc == this) evsrc = nullptr;
}

long ZuiEvSrc2::cnvType(ZuiMsg* m, short* value) {
    short v = 1;
    long code = -1;
    // Relies on the key, button and motion types being consecutive. getvaluator later answers from
    // this saved mask.
    if (m->type >= ZuiMsg::KeyPress && m->type <= ZuiMsg::Motion) keyboardState = m->state;
    switch (m->type) {
    case ZuiMsg::WindowClosed:
        code = 1;
        break;
    case ZuiMsg::Motion:
        pointerX = m->x;
        pointerY = m->y;
        // One motion message reports only one axis, but both positions are saved, so the other is
        // current as well. The value is just 1; positions come from getvaluator.
        code = m_motion ? 37 : 38;
        break;
    case ZuiMsg::ButtonPress:
    case ZuiMsg::ButtonRelease:
        v = m->type == ZuiMsg::ButtonPress ? 1 : 0;
        // The first button with state bit 0x40 set counts as device 35, the same as the second
        // button. Buttons beyond the third give 255.
        code = m->code == 0 ? ((m->state & 0x40) ? 35 : 34) : m->code == 1 ? 35 : m->code == 2 ? 36 : 255;
        break;
    case ZuiMsg::KeyPress:
    case ZuiMsg::KeyRelease:
        v = m->type == ZuiMsg::KeyPress ? 1 : 0;
        code = keyCode(m->code);
        break;
    case Redraw:
    case Focus: {
        code = m->type == Redraw ? 40 : 39;
        // The id of the window the event is for (the first window's when none is named).
        ZuiWin2* w = static_cast<ZuiWin2*>(m->ptr);
        v = 1;
        // The pointer is only compared with the open windows and never followed, because its
        // window may have closed while the message waited. In that case the id stays 1.
        for (ZuiWin2* open : openWindows)
            if (open && open == w) v = short(w->id);
        break;
    }
    default:
        break;
    }
    if (value) *value = v;
    return code;
}

// Other threads queue messages: the head is read under the queue's lock.
bool ZuiEvSrc2::queueEmpty() {
    ZuiLockGuard guard(qlock());
    return head() == nullptr;
}

long ZuiEvSrc2::qtest() {
    // The first look at the queue adds a redraw and a focus event for the current window, so a
    // reader starts with something to draw. Calling qread first suppresses them.
    if (!started) {
        queue(new ZuiMsg(Redraw, window));
        queue(new ZuiMsg(Focus, window));
        started = 1;
    }
    if (queueEmpty()) handlePending();
    ZuiLockGuard guard(qlock());
    ZuiMsg* m = head();
    if (!m) return 0;
    // Peeking: the motion alternation does not advance.
    const int motion = m_motion;
    // The message stays queued, yet its pointer position and modifiers are saved here, so
    // getvaluator may already reflect an event not yet read.
    const long code = cnvType(m, nullptr);
    m_motion = motion;
    return code;
}

long ZuiEvSrc2::qread(short* value) {
    started = 1;
    for (;;) {
        if (queueEmpty()) {
            handlePending();
            // Blocks only when the pending system events left the queue empty.
            if (queueEmpty()) waitNext(-1);
            continue;
        }
        ZuiMsg* m = pop();
        if (!m) continue;
        const long code = cnvType(m, value);
        // Flipped after the conversion, so successive motion messages report 37 and 38 in turn.
        if (m->type == ZuiMsg::Motion) m_motion = !m_motion;
        delete m;
        if (code != 0) return code;
    }
}

// ---------------------------------------------------------------------------------------
// The interface

ZuiWin2* viewerWindow() {
    return window;
}

ZuiEvSrc2* viewerEvSrc() {
    return evsrc;
}

long getgdesc(long what) {
    if (what == 3) return 4;
    int w = 0, h = 0;
    source()->getDisplayDimensions(w, h);
    return what == 1 ? w : what == 2 ? h : 0;
}

// These calls need no action here but keep the interface complete for callers. With swapbuffers
// empty, drawing has to go straight to the visible buffer.
void foreground() {}
void RGBmode() {}
void glcompat(long, long) {}
void gconfig() {}
void winconstraints() {}
void singlebuffer() {}
void doublebuffer() {}
void swapbuffers() {}
void qdevice(int) {}
void winset(long id) {
    // An unknown or closed id leaves the current window as it is.
    if (id < 1 || size_t(id) > openWindows.size() || !openWindows[size_t(id - 1)]) return;
    window = openWindows[size_t(id - 1)];
    window->getGC();
}
void flushWinTitle() {}

void prefposition(long x1, long x2, long y1, long y2) {
    prefX = x1;
    // Both edges are inclusive: 0 to 639 is a width of 640.
    prefW = x2 - x1 + 1;
    prefY = y1;
    prefH = y2 - y1 + 1;
}

void noborder() {
    border = 0;
}

long winopen(const char*) {
    ZuiEvSrc2* src = source();
    window = new ZuiWin2;
    openWindows.push_back(window);
    // The new length of the list is the id, so slot id - 1 holds this window.
    window->id = long(openWindows.size());
    window->setTitle("Velar Works Orvik");
    window->setGeometry(int(prefX), int(prefY), int(prefW), int(prefH));
    window->getPlug(ZuiPBorder)->set(border);
    window->setVisible(1);
    src->addNow(window);
    window->init();
    return window->id;
}

// Closes a window; the last one takes the event source with it.
void winclose(long id) {
    // An id out of range closes the current window. The destructor empties the slot and, if
    // needed, the current pointer.
    ZuiWin2* w = id >= 1 && size_t(id) <= openWindows.size() ? openWindows[size_t(id - 1)] : window;
    delete w;
    for (ZuiWin2* open : openWindows)
        if (open) {
            // If the current window was the one closed, the first still open takes its place.
            if (!window) window = open;
            return;
        }
    // With no window left the list starts over, and the next id is 1 again.
    openWindows.clear();
    if (evsrc) evsrc->started = 0;
    delete evsrc;
    evsrc = nullptr;
}

long winget() {
    return window ? window->id : 0;
}

void getorigin(long* x, long* y) {
    // Without a window the outputs are left untouched, so callers should set them beforehand;
    // getsize does the same.
    if (!window) return;
    *x = window->x();
    *y = window->y();
}

void getsize(long* w, long* h) {
    if (!window) return;
    *w = window->width();
    *h = window->height();
}

void wintitle(const char* text) {
    // Only stored here; paintTitle draws it inside the window, and an empty text draws nothing.
    if (window) window->titleText = text ? text : "";
}

void reshapeviewport() {
    if (window) glViewport(0, 0, window->width() - 1, window->height() - 1);
}

// The projection becomes the orthographic one (it replaces, as the old call did: GL's own
// glOrtho multiplies, and each draw would scale the last one's).
void ortho2(float left, float right, float bottom, float top) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
}

void frontbuffer(int) {
    glDrawBuffer(GL_FRONT);
}

void backbuffer(int) {
    // Also the front buffer, since swapbuffers does nothing and a back buffer would not be brought
    // into view.
    glDrawBuffer(GL_FRONT);
}

void rectzoom(float x, float y) {
    glPixelZoom(x, y);
}

void pixmode(long mode, long value) {
    // Only mode 3 has an effect: it sets the row length in pixels, so lrectwrite can take a
    // rectangle out of a wider image. A value of 0 means rows as wide as the rectangle.
    if (mode != 3) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(value));
}

void lrectwrite(short x1, short y1, short x2, short y2, const void* pixels) {
    // Corners may come in either order and are inclusive: 10 to 19 draws 10 pixels. The pixels
    // must be 4 bytes each.
    const short x = std::min(x1, x2), y = std::min(y1, y2);
    glWinPos4f(x, y, 0, 1);
    glDrawPixels(std::max(x1, x2) - x + 1, std::max(y1, y2) - y + 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// The shim's colours have red in bits 16 to 23.
void cpack(unsigned int color) {
    // Kept because clear needs it as GL's separate clear colour and paintTitle restores it.
    currentColor = color;
    glColor3ub(GLubyte(color >> 16), GLubyte(color >> 8), GLubyte(color));
}

void clear() {
    glClearColor(float((currentColor >> 16) & 255) / 255.0f, float((currentColor >> 8) & 255) / 255.0f,
                 float(currentColor & 255) / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void sboxfi(int x1, int y1, int x2, int y2) {
    // The corners are inclusive, so one is added to reach the far edges.
    if (window) window->rectLLUR(x1, y1, x2 + 1, y2 + 1);
}

void deflinestyle(unsigned short n, unsigned int pattern) {
    // Entry 0 goes back to solid on every call, unless that call defines entry 0 itself.
    lineStyles[0] = 0xFFFF;
    lineStyles[n & 255] = (unsigned short)pattern;
}

void setlinestyle(unsigned short n) {
    currentStyle = n;
}

void bgnclosedline() {
    glEnable(GL_LINE_STIPPLE);
    // Set before glBegin, because GL does not accept this change between glBegin and glEnd.
    glLineStipple(1, lineStyles[currentStyle & 255]);
    glBegin(GL_LINE_LOOP);
}

void v2i(const long* v) {
    glVertex2i(GLint(v[0]), GLint(v[1]));
}

void endclosedline() {
    glEnd();
    glDisable(GL_LINE_STIPPLE);
}

void paintTitle() {
    if (window && !window->titleText.empty()) {
        const std::string& title = window->titleText;
        static ZuiUIFont font("builtinSM");
        int w = 0, h = 0;
        font.bbox(title.c_str(), w, h);
        // Centred, with its base measured from the bottom: in a window 500 high, text 14 high sits
        // at 476, leaving 10 pixels above it.
        const int x = (window->width() - w) / 2, y = window->height() - h - 10;
        glColor3ub(0, 0, 0);
        window->rectLLDim(x - 2, y - 3, w + 4, h + 4);
        glColor3ub(255, 255, 255);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Any transform in use would move the text, so it is set aside and restored by the pop.
        glLoadIdentity();
        font.draw(title.c_str(), float(x), float(y));
        glPopMatrix();
        // The title changed GL's colour; this gives the caller's back.
        cpack(currentColor);
    }
    // Outside the test, so that drawing without a title is also sent on.
    glFlush();
}

void sginap(long ticks) {
    // Ticks are hundredths of a second: 5 sleeps for 0.05.
    ZuiSys::sleep(double(ticks) / 100.0);
}

long qtest() {
    return source()->qtest();
}

long qread(short* value) {
    return source()->qread(value);
}

long getvaluator(short device) {
    // The state as of the last key or pointer event converted, not the keyboard at this moment.
    // Modifier answers are the masked bit, so test them for nonzero, not for 1.
    const int state = keyboardState;
    switch (device) {
    case 37: return pointerX;
    case 38: return pointerY;
    case 41: case 42: return state & 8;
    case 43: case 44: return state & 1;
    case 45: case 46: return state & 0x40;
    default: return 0;
    }
}
