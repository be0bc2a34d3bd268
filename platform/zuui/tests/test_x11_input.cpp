// The X11 back end's input on an Xvfb server of the test's own, with events sent from another
// connection (XTest and the window manager's close message): playing the time bar stops on any
// key, and a close that a call to the display reads off the connection while a window is
// drawn still reaches the window when the loop goes back to waiting.
#include "zuui_test.h"

#include "backend.h"

#include <gtest/gtest.h>

#ifdef ZUUI_TEST_XTEST
#include "x11_window.h"
#include "xvfb_server.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <thread>

#ifdef ZUUI_TEST_XTEST
namespace {

using Clock = std::chrono::steady_clock;

// The GL libraries that a display's context loads are unloaded again when the display
// closes; what they keep for the process's life would then show in the leak check as memory
// of an unknown module, which the X and Mesa suppressions cannot name. Every library loaded
// now stays loaded until the process ends.
void keepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// An event source on the server's display with the X11 back end.
ZuiEvSrc* x11Source(const XvfbServer& server) {
    setenv("ZUUI_BACKEND", "x11", 1);
    ZuiEvSrc* src = new ZuiEvSrc(server.display().c_str());
    unsetenv("ZUUI_BACKEND");
    return src;
}

// Each test's own Xvfb server and an event source with the X11 back end on it; the source
// goes after the test, the libraries the display loaded kept loaded.
class ZuiX11Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        src = x11Source(server);
        ASSERT_FALSE(src->headless());
    }
    void TearDown() override {
        if (!src) return;
        keepLoadedLibraries();
        delete src;
    }
    XvfbServer server{"320x240x24"};
    ZuiEvSrc* src = nullptr;
};

// A window that ends the loop when it is closed.
class ClosingWin : public ZuiWin {
public:
    int event(ZuiMsg* msg) override {
        if (msg->type != ZuiMsg::WindowClosed) return ZuiWin::event(msg);
        closes++;
        unmap();
        if (ZuiEvSrc::theEvSrc) ZuiEvSrc::theEvSrc->quit();
        return 1;
    }
    int closes = 0;
};

// Once armed, its next paint waits until the test's close message has been read off the
// connection into the client's queue, as a round trip to the server while drawing reads it.
class ReadingPainter : public ZuiWidget {
public:
    void paint() override {
        if (!armed.exchange(false)) return;
        painting = true;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!sent && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
        while (!src->backend()->eventsQueued() && Clock::now() < until) {
            src->checkForMouseDown(); // reads what the connection holds
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        readInPaint = src->backend()->eventsQueued();
    }
    std::atomic<bool> armed{false}, painting{false}, sent{false};
    bool readInPaint = false;
};

TEST_F(ZuiX11Input, ACloseReadWhileDrawingIsNotLost) {
    ClosingWin* win = new ClosingWin;
    win->setTitle("close while drawing");
    win->setGeometry(10, 10, 200, 150);
    ReadingPainter* painter = new ReadingPainter;
    win->addChild(painter);
    win->layout();
    src->addNow(win);
    ASSERT_TRUE(ZuiTest::waitShown(win));
    painter->armed = true;
    win->damage();

    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    std::atomic<bool> ended{false}, rescued{false};
    std::thread sender([&] {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!painter->painting && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (Window w = findWindowNamed(d, DefaultRootWindow(d), "close while drawing")) sendCloseRequest(d, w);
        painter->sent = true;
        // A loop that waits for ever on a close it has already read is woken, and the test
        // fails, rather than hanging.
        while (!ended && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!ended) {
            rescued = true;
            ZuiMsg* m = new ZuiMsg(ZuiMsg::WindowClosed, nullptr);
            m->widget = win;
            src->queue(m);
        }
    });
    src->run();
    ended = true;
    sender.join();
    XCloseDisplay(d);
    EXPECT_TRUE(painter->readInPaint) << "the close never reached the client's queue while drawing";
    EXPECT_FALSE(rescued) << "the loop waited on the connection with the close already read";
    EXPECT_EQ(win->closes, 1);
    delete win;
}

// Playing holds the keys and buttons for its polls: a key that is not Escape stops it too.
TEST_F(ZuiX11Input, PlayStopsOnAnyKey) {
    ZuiWin* win = new ZuiWin;
    win->setTitle("play");
    win->setGeometry(0, 0, 320, 240);
    ZuiTimeBar* bar = new ZuiTimeBar;
    win->addChild(bar);
    win->layout();
    src->addNow(win);
    ASSERT_TRUE(ZuiTest::waitShown(win));

    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    std::atomic<bool> stopped{false}, rescued{false};
    std::thread person([&] {
        // The pointer in the window, so that its keys go there; then the letter a, again and
        // again until playing stops (Escape after 20 s, which fails the test).
        XTestFakeMotionEvent(d, 0, 100, 120, 0);
        const KeyCode a = XKeysymToKeycode(d, XK_a), escape = XKeysymToKeycode(d, XK_Escape);
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!stopped) {
            const bool late = Clock::now() > until;
            if (late) rescued = true;
            XTestFakeKeyEvent(d, late ? escape : a, True, 0);
            XTestFakeKeyEvent(d, late ? escape : a, False, 0);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const int shown = bar->play();
    stopped = true;
    person.join();
    XCloseDisplay(d);
    EXPECT_GE(shown, 1);
    EXPECT_FALSE(rescued) << "only Escape stopped playing";
    delete win;
}

// On a display a slider shows where its value lies between its ends: the track filled up to
// that place, a light bar there, and the value's changes shown at the next repaint; a value
// past an end stays at that end.
TEST_F(ZuiX11Input, ASliderShowsWhereItsValueLies) {
    ZuiWin* win = new ZuiWin;
    win->setTitle("sliders");
    win->setGeometry(0, 0, 120, 40);
    ZuiSlider* s = new ZuiSlider;
    win->addChild(s);
    s->setGeometry(10, 10, 101, 21);
    s->minPlug()->set(2.0f);
    s->maxPlug()->set(4.0f);
    src->addNow(win);
    ASSERT_TRUE(ZuiTest::waitShown(win));
    // The colour of the pixel at x in the slider's middle row, as rrggbb.
    auto colourAt = [&](int x) {
        int w = 0, h = 0;
        const std::vector<uint8_t> rgba = ZuiTest::frame(win, &w, &h);
        const size_t at =
            (size_t(10 + 10) * size_t(w) + size_t(10 + x)) * 4; // rows from the bottom
        char b[8];
        std::snprintf(b, sizeof b, "%02x%02x%02x", rgba[at], rgba[at + 1], rgba[at + 2]);
        return std::string(b);
    };
    const std::string fill = "3c5a82", knob = "c8c8d2", track = "101012";
    const struct {
        float value;
        int knobAt;
    } cases[] = {{2.5f, 26}, {3.5f, 74}, {5.0f, 98}, {1.0f, 2}}; // 2 + 96 x the fraction
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        s->valuePlug()->set(c.value);
        src->update(); // a new value repaints the window
        EXPECT_EQ(colourAt(c.knobAt), knob);
        if (c.knobAt > 4) {
            EXPECT_EQ(colourAt(c.knobAt - 3), fill);
        }
        if (c.knobAt < 95) {
            EXPECT_EQ(colourAt(c.knobAt + 3), track);
        }
    }
    delete win;
}

} // namespace
#endif
