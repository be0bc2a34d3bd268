// The display's input table, one event at a time in a headless window: channel views,
// read-out forms, drop mode, buffering, comparison modes, swap, frame rate, zoom and its
// reset, stepping, play, stop and pause (which holds the display lock), and Escape acting
// on release only.
#include "ILviewshare.h"

#include "XLsymb.h"
#include "ZuiViewerWindow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

class ViewerInput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZUUI_BACKEND", "headless", 1);
        unsetenv("ZUUI_DRIVER");
        share = new ILviewshare;
        share->ref();
        for (float t : {1.0f, 2.0f, 3.0f}) {
            const ILroi dod = {0, 0, 4, 2};
            share->settime(t, 4, 2, 1, 1, &dod, "", "");
        }
        share->openwindow();
        share->shown = share->stores[1];
    }
    void TearDown() override {
        while (winget()) winclose(winget());
        share->unlock();
        share->unref();
    }
    ILviewshare* share = nullptr;
};

TEST_F(ViewerInput, KeysChangeTheView) {
    ILviewshare& d = *share;
    const struct {
        long device;
        int ILviewshare::*field;
        int after;
    } cases[] = {
        {5, &ILviewshare::altmode, 3},  {2, &ILviewshare::altmode, 2},  {6, &ILviewshare::altmode, 4},
        {7, &ILviewshare::altmode, 5},  {8, &ILviewshare::infomode, 1}, {8, &ILviewshare::infomode, 2},
        {8, &ILviewshare::infomode, 0}, {9, &ILviewshare::dropmode, 1}, {10, &ILviewshare::dblbuf, 1},
        {12, &ILviewshare::comparemode, 1}, {13, &ILviewshare::comparemode, 2},
        {11, &ILviewshare::comparemode, 0}, {16, &ILviewshare::swap, 1}, {22, &ILviewshare::fps, 25},
        {33, &ILviewshare::zoomlevel, 2}, {24, &ILviewshare::zoomlevel, 1},
        {32, &ILviewshare::zoomlevel, 0}, {32, &ILviewshare::zoomlevel, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(d.input(c.device, 1), &d);
        EXPECT_EQ(d.*c.field, c.after);
    }
    // Releases do nothing; the frame rate stops at 4; zoom stops at 16.
    d.input(8, 0);
    EXPECT_EQ(d.infomode, 0);
    d.fps = 5;
    d.input(23, 1);
    d.input(23, 1);
    EXPECT_EQ(d.fps, 4);
    for (int i = 0; i < 20; i++) d.input(33, 1);
    EXPECT_EQ(d.zoomlevel, 16);
    EXPECT_EQ(d.zoom, 16.0f);
}

TEST_F(ViewerInput, SteppingPlayingAndPausing) {
    ILviewshare& d = *share;
    d.input(27, 1);
    EXPECT_EQ(d.shown, d.stores[2]);
    d.input(26, 1);
    d.input(26, 1);
    EXPECT_EQ(d.shown, d.stores[0]);
    // Play forward, stop, play backward.
    d.input(28, 1);
    EXPECT_EQ(d.direction, 1);
    EXPECT_EQ(d.endmode, 0);
    d.input(30, 1);
    EXPECT_EQ(d.direction, 0);
    d.input(29, 1);
    EXPECT_EQ(d.direction, -1);
    // A pause holds the display lock, so a renderer would wait in addline.
    d.input(31, 1);
    EXPECT_EQ(d.paused, 1);
    EXPECT_EQ(d.trylock(), EBUSY);
    d.makename();
    EXPECT_NE(d.title.find(" - paused"), std::string::npos) << d.title;
    d.input(31, 1);
    EXPECT_EQ(d.paused, 0);
    EXPECT_EQ(d.trylock(), 0);
    d.unlock();
    // Stopping a paused display ends the pause too.
    d.input(31, 1);
    d.input(30, 1);
    EXPECT_EQ(d.paused, 0);
    EXPECT_EQ(d.direction, 0);
    EXPECT_EQ(d.trylock(), 0);
    d.unlock();
}

// A toolkit message read through the window layer's queue (which keeps the pointer and the
// modifiers), then handed to the display.
void deliverToDisplay(ILviewshare* d, int type, int code, int x, int y, int state) {
    ZuiMsg* m = new ZuiMsg(type, nullptr);
    m->code = code;
    m->x = x;
    m->y = y;
    m->state = state;
    viewerEvSrc()->queue(m);
    short value = 0;
    const long device = qread(&value);
    d->input(device, value);
}

TEST_F(ViewerInput, PointerDragsPanScrubAndReadOut) {
    ILviewshare& d = *share;
    long ox = 0, oy = 0;
    getorigin(&ox, &oy);
    const int x0 = int(ox) + 1, y0 = int(oy) + 1;
    // Middle button: the pan follows the pointer, divided by the zoom.
    d.setzoomlevel(2);
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0, y0, 0);
    deliverToDisplay(&d, ZuiMsg::ButtonPress, 1, x0, y0, 0);
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0 + 10, y0 - 4, 0);
    EXPECT_EQ(d.panx, 5);
    EXPECT_EQ(d.pany, -2);
    deliverToDisplay(&d, ZuiMsg::ButtonRelease, 1, x0 + 10, y0 - 4, 0);
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0 + 30, y0, 0);
    EXPECT_EQ(d.panx, 5) << "released";
    // Left button with M1: scrub, a store per 10 pixels from the store at the press (the
    // pointer position comes from the motion events).
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0, y0, 8);
    deliverToDisplay(&d, ZuiMsg::ButtonPress, 0, x0, y0, 8);
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0 + 25, y0, 8);
    EXPECT_EQ(d.shown, d.stores[2]);
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0 - 15, y0, 8);
    EXPECT_EQ(d.shown, d.stores[0]);
    deliverToDisplay(&d, ZuiMsg::ButtonRelease, 0, x0 - 15, y0, 8);
    // Left button with M1 and M2 on a store with a compare image: the split position.
    d.setzoomlevel(1);
    d.panx = d.pany = 0;
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0, y0, 9);
    deliverToDisplay(&d, ZuiMsg::ButtonPress, 0, x0, y0, 9);
    EXPECT_EQ(d.splitx, 1);
    EXPECT_EQ(d.splity, 1);
    EXPECT_EQ(d.pickx, 1);
    deliverToDisplay(&d, ZuiMsg::ButtonRelease, 0, x0, y0, 9);
    // Left button alone: the read-out of the pixel under the pointer in the title.
    d.infomode = 2;
    deliverToDisplay(&d, ZuiMsg::Motion, 0, x0 - 1, y0 - 1, 0);
    deliverToDisplay(&d, ZuiMsg::ButtonPress, 0, x0 - 1, y0 - 1, 0);
    EXPECT_EQ(d.title, "   0000:0000   R:00  G:00  B:00  A:00");
    deliverToDisplay(&d, ZuiMsg::ButtonRelease, 0, x0 - 1, y0 - 1, 0);
    EXPECT_EQ(d.title.find("   0000:0000"), std::string::npos) << d.title;
}

TEST_F(ViewerInput, ModifiedKeys) {
    ILviewshare& d = *share;
    // D with M2: the outlines; without: the buffering.
    deliverToDisplay(&d, ZuiMsg::KeyPress, 'D', 0, 0, 1);
    EXPECT_EQ(d.showbox, 1);
    EXPECT_EQ(d.dblbuf, 0);
    // Right and Left with M1: the last and the first store.
    deliverToDisplay(&d, ZuiMsg::KeyPress, 0xFF53, 0, 0, 8);
    EXPECT_EQ(d.shown, d.stores[2]);
    deliverToDisplay(&d, ZuiMsg::KeyPress, 0xFF51, 0, 0, 8);
    EXPECT_EQ(d.shown, d.stores[0]);
    // Play forward with M1 (once, from the first store), backward with M2 (back and forth).
    deliverToDisplay(&d, ZuiMsg::KeyPress, 0xFF53, 0, 0, 0);
    deliverToDisplay(&d, ZuiMsg::KeyPress, '.', 0, 0, 8);
    EXPECT_EQ(d.endmode, 1);
    EXPECT_EQ(d.direction, 1);
    EXPECT_EQ(d.shown, d.stores[0]);
    deliverToDisplay(&d, ZuiMsg::KeyPress, '<', 0, 0, 1);
    EXPECT_EQ(d.endmode, 2);
    EXPECT_EQ(d.direction, -1);
}

TEST_F(ViewerInput, EscapeActsOnRelease) {
    ILviewshare& d = *share;
    const int window = d.window;
    EXPECT_EQ(d.input(25, 1), &d);
    EXPECT_EQ(d.window, window);
    EXPECT_EQ(winget(), 1);
}

} // namespace

namespace {

// Where a display's window opens: centred on the screen (1920 x 1080 headless) or on
// "ViewerXCenter" and "ViewerYCenter", the screen less 64 at most, or the whole screen.
TEST(ViewerWindowPlacement, CentredLimitedOrFullScreen) {
    setenv("ZUUI_BACKEND", "headless", 1);
    unsetenv("ZUUI_DRIVER");
    const struct {
        int width, height, fullscreen;
        float cx, cy;
        long x, y, w, h;
    } cases[] = {
        {4, 2, 0, 0, 0, 958, 539, 4, 2},
        {4, 2, 0, 100, 50, 98, 49, 4, 2},
        {3000, 2000, 0, 0, 0, 32, 32, 1856, 1016},
        {4, 2, 1, 0, 0, 0, 0, 1920, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " full " << c.fullscreen);
        XLsymb::globalscope()->set("ViewerXCenter", c.cx, 0);
        XLsymb::globalscope()->set("ViewerYCenter", c.cy, 0);
        ILviewshare* d = new ILviewshare;
        d->ref();
        d->fullscreen = c.fullscreen;
        const ILroi dod = {0, 0, c.width, c.height};
        d->settime(1, c.width, c.height, 1, 0, &dod, "", "");
        d->openwindow();
        long x = 0, y = 0, w = 0, h = 0;
        getorigin(&x, &y);
        getsize(&w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        while (winget()) winclose(winget());
        d->unref();
    }
    XLsymb::globalscope()->set("ViewerXCenter", 0.0f, 0);
    XLsymb::globalscope()->set("ViewerYCenter", 0.0f, 0);
}

} // namespace
