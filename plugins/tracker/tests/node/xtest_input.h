// Real pointer and key events on an X server (XTest), for the tests that drive the toolkit
// on a display of their own. Xlib stays out of this header: its names clash with the test kits'.
#pragma once

#include <string>

class XTestInput {
public:
    explicit XTestInput(const std::string& display);
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;
    bool ok() const { return m_display != nullptr; }
    // The root-window position of the top-left corner of the first window whose name holds
    // `title`; false when there is none.
    bool windowOrigin(const char* title, int& x, int& y);
    // Button 1 pressed at (x0, y0) of the root window, the pointer moved to (x1, y1), the
    // button released; the server has the events when this returns.
    void drag(int x0, int y0, int x1, int y1);
    // The pointer moved to (x, y) of the root window, then a key (an X key symbol) typed
    // there.
    void typeAt(int x, int y, unsigned long keysym);

private:
    void* m_display;
};

// Keeps the GL drivers that a display connection loaded mapped after the connection closes,
// so that the leak checker of a sanitizer build names the memory they keep for the process
// (and cmake/lsan-x11.supp leaves it out) instead of reporting it as unknown.
void keepGLDriversLoaded();
