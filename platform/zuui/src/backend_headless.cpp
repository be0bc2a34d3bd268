// The headless back end: no display connection. The screen size is ZUUI_SCREEN
// (default 1920x1080); windows are mapped in their properties only, and draw into the
// recorder of gl.cpp.
#include "backend.h"
#include "gl_headless.h"
#include "zuui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Answers the back-end interface without a display: mapping, destroying and polling do nothing,
// while drawing and reading back go to the zuiGL functions. zuiMakeHeadless calls zuiGLUseHeadless
// before it makes the back end. zuiMakeBackend picks between this back end and X11, and comes back
// to this one when zuiMakeX11 gives null.
class HeadlessBackend : public ZuiBackend {
public:
    HeadlessBackend() {
        if (const char* s = std::getenv("ZUUI_SCREEN")) {
            int w = 0, h = 0;
            // Both numbers must be read and positive, else the default size stays whole: "1280x"
            // reads only one and changes nothing.
            if (std::sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
                m_w = w;
                m_h = h;
            }
        }
    }
    void screenSize(int& w, int& h) override {
        w = m_w;
        h = m_h;
    }
    void mapWindow(ZuiWin*) override {}
    void destroyWindow(ZuiWin*) override {}
    void pollEvents() override {}
    int connectionFd() const override { return -1; }
    bool headless() const override { return true; }
    void makeCurrent(ZuiWin* win) override { zuiGLMakeCurrent(win); }
    bool readFrame(ZuiWin* win, std::vector<uint8_t>& rgba, int& w, int& h) override {
        return zuiGLFrame(win, rgba, w, h);
    }
    bool readPixel(ZuiWin* win, int x, int y, uint8_t* rgba) override { return zuiGLPixel(win, x, y, rgba); }
    void drawText(const char* text, float x, float y) override { zuiGLText(text, x, y); }
    void drawTexts(const ZuiTextAt* texts, size_t n) override {
        for (size_t i = 0; i < n; i++) zuiGLText(texts[i].text, texts[i].x, texts[i].y);
    }

private:
    int m_w = 1920, m_h = 1080;
};

} // namespace

ZuiBackend* zuiMakeHeadless() {
    zuiGLUseHeadless();
    return new HeadlessBackend;
}

ZuiBackend* zuiMakeBackend(const char* display, bool warn) {
    const char* choice = std::getenv("ZUUI_BACKEND");
    // Returns before zuiMakeX11 is called, so this choice never loads the X11 module.
    if (choice && std::strcmp(choice, "headless") == 0) return zuiMakeHeadless();
    const bool askedX11 = choice && std::strcmp(choice, "x11") == 0;
    if (ZuiBackend* x = zuiMakeX11(display)) return x;
    // An explicit "x11" reports the fallback even without warn; unset, "auto" or another value
    // reports it only with warn.
    if (askedX11 || warn) {
        const char* name = display ? display : std::getenv("DISPLAY");
        std::fprintf(stderr, "zuui: cannot open display %s, running headless\n",
                     name && *name ? name : ":0");
    }
    return zuiMakeHeadless();
}
