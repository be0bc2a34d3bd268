// XTest pointer events for the X tests (xtest_pointer.h).
#include "xtest_pointer.h"

#include "x11_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// Finds a window's place on the root window and plays button drags there, over a connection held
// from construction to destruction. Without a connection, the lookup answers false and a drag does
// nothing.
XTestPointer::XTestPointer(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}

XTestPointer::~XTestPointer() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

bool XTestPointer::windowOrigin(const char* title, int& x, int& y) {
    Display* d = static_cast<Display*>(m_display);
    if (!d) return false;
    const Window w = findWindowNamed(d, DefaultRootWindow(d), title);
    Window child;
    return w && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
}

void XTestPointer::drag(int x0, int y0, int x1, int y1) {
    Display* d = static_cast<Display*>(m_display);
    if (!d) return;
    XTestFakeMotionEvent(d, 0, x0, y0, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeMotionEvent(d, 0, x1, y1, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    // Xlib buffers requests; XSync sends them and waits until the server has processed them.
    XSync(d, False);
}
