// The back-end interface under the event source: the only layer that knows a window
// system. The headless back end has no display; native events reach it only through the
// test driver and the test API.
#pragma once

class ZuiWin;

class ZuiBackend {
public:
    virtual ~ZuiBackend() = default;
    // The screen size in pixels.
    virtual void screenSize(int& w, int& h) = 0;
    virtual void mapWindow(ZuiWin* win) = 0;
    virtual void destroyWindow(ZuiWin* win) = 0;
    // Native events already pending become queued messages (no blocking).
    virtual void pollEvents() = 0;
    // The file descriptor of the display connection, -1 when none.
    virtual int connectionFd() const = 0;
    virtual bool headless() const = 0;
};

// The back end chosen by ZUUI_BACKEND (unset or "auto", "headless", "x11") for a display
// name (null: the default display). Never null.
ZuiBackend* zuiMakeBackend(const char* display);
