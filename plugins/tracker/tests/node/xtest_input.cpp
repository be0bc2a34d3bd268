// XTest pointer events for the X tests (xtest_input.h).
#include "xtest_input.h"

#include "x11_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

// Sends fake pointer and key events over one X connection, opened here and closed by the
// destructor. When it can't be opened, the window lookup answers false and the event calls do
// nothing. Each gesture queues its events in order, then syncs.
XTestInput::XTestInput(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}

XTestInput::~XTestInput() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

bool XTestInput::windowOrigin(const char* title, int& x, int& y) {
    Display* d = static_cast<Display*>(m_display);
    if (!d) return false;
    const Window w = findWindowNamed(d, DefaultRootWindow(d), title);
    Window child;
    // With no matching window, w is 0 and x and y keep their old values.
    return w && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
}

void XTestInput::drag(int x0, int y0, int x1, int y1) {
    Display* d = static_cast<Display*>(m_display);
    if (!d) return;
    XTestFakeMotionEvent(d, 0, x0, y0, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeMotionEvent(d, 0, x1, y1, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
}

void XTestInput::typeAt(int x, int y, unsigned long keysym) {
    Display* d = static_cast<Display*>(m_display);
    if (!d) return;
    XTestFakeMotionEvent(d, 0, x, y, 0);
    const KeyCode code = XKeysymToKeycode(d, KeySym(keysym));
    // A fake key event carries no position, hence the motion sent before it.
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
}

// RTLD_NOLOAD only finds libraries already mapped and RTLD_NODELETE pins them, so call this while
// the display is still open.
void keepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero continues the walk, so every matching library gets pinned.
            return 0;
        },
        nullptr);
}
