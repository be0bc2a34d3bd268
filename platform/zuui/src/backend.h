// The back-end interface under the event source: the only layer that knows a window
// system. The headless back end has no display; native events reach it only through the
// test driver and the test API. The X11 back end draws with GLX, one context per top-level
// window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ZuiWin;
struct ZuiTextAt;

class ZuiBackend {
public:
    virtual ~ZuiBackend() = default;
    // The screen size in pixels.
    virtual void screenSize(int& w, int& h) = 0;
    virtual void mapWindow(ZuiWin* win) = 0;
    // Takes a shown window off the screen (a dialog that ended).
    virtual void unmapWindow(ZuiWin*) {}
    virtual void destroyWindow(ZuiWin* win) = 0;
    // Native events already pending become queued messages (no blocking).
    virtual void pollEvents() = 0;
    // The file descriptor of the display connection, -1 when none.
    virtual int connectionFd() const = 0;
    // Native events already read from the connection and waiting in the client's own queue
    // (those the input hold keeps back aside): a wait on the connection's descriptor would
    // not see them.
    virtual bool eventsQueued() { return false; }
    virtual bool headless() const = 0;
    // Whether the window system shows the window: on a display, once the server has exposed
    // it (mapped and drawable); headless, always.
    virtual bool exposed(ZuiWin*) const { return true; }
    // Makes the window's GL context current on this thread.
    virtual void makeCurrent(ZuiWin* win) = 0;
    // The window's title, cursor and iconic state reach the window manager.
    virtual void setTitle(ZuiWin*, const char*) {}
    virtual void setCursor(ZuiWin*, bool) {}
    virtual void setIconic(ZuiWin*, bool) {}
    // What the window shows, RGBA rows from the bottom.
    virtual bool readFrame(ZuiWin* win, std::vector<uint8_t>& rgba, int& w, int& h) = 0;
    // One pixel of it (lower-left origin) as RGBA; false outside the window.
    virtual bool readPixel(ZuiWin* win, int x, int y, uint8_t* rgba) = 0;
    // Text in the fixed font at a point of the current context.
    virtual void drawText(const char* text, float x, float y) = 0;
    // A user abort waiting in the native events, taken without dispatching anything else: an
    // Escape press, any key press, or any button press. Headless, none.
    // (Not X's names: its headers define AnyKey and AnyButton.)
    enum Abort { AbortEscape, AbortKey, AbortButton };
    virtual bool takeAbort(Abort kind) { (void)kind; return false; }
    // While held, key and button presses wait in the native queue (for takeAbort) instead of
    // becoming messages.
    virtual void holdInput(bool) {}
    // Many texts at once, at points in the window's pixels.
    virtual void drawTexts(const ZuiTextAt* texts, size_t n) = 0;
};

// The back end chosen by ZUUI_BACKEND (unset or "auto", "headless", "x11") for a display
// name (null: the default display). Never null. With warn, falling back to headless under
// "auto" says so too.
ZuiBackend* zuiMakeBackend(const char* display, bool warn);
ZuiBackend* zuiMakeHeadless();
// The X11 back end, or null when the display does not open (or X11 is not built in, or its
// module does not load).
ZuiBackend* zuiMakeX11(const char* display);
