// The X window whose name holds a text, for the tests that drive a program on their own X
// server.
#pragma once

#include <X11/Xlib.h>
#include <cstring>

// The first window below w (w included, depth first) whose name holds `part`; 0 for none.
inline Window findWindowNamed(Display* d, Window w, const char* part) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool found = std::strstr(name, part) != nullptr;
        XFree(name);
        if (found) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window result = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !result; i++) result = findWindowNamed(d, kids[i], part);
        if (kids) XFree(kids);
    }
    return result;
}

// Asks the program owning window w to close it, as a window manager's close button does
// (the WM_DELETE_WINDOW protocol message), and waits until the server has it.
inline void sendCloseRequest(Display* d, Window w) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}
