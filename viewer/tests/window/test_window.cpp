// The flipbook viewer's window interface, headless: the window and its queries, pixel
// rectangles, colours, boxes and stippled lines in the window's framebuffer and GL log, the
// title box, and device events read from the toolkit's queue.
#include "ZuiViewerWindow.h"

#include "zuui_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// Exercises a GL-style window interface through free functions that act on a current window, with
// ids, events and drawing state shared across calls. Each test places a window with prefposition,
// opens it with winopen, then reads results back through queries, the framebuffer, the GL log or
// the device queue. The fixture selects the headless back end and drops any inherited driver
// script before a window opens. Since windows outlive a test body, teardown closes the current one
// until winget returns 0, so the next test starts again at id 1.
class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZUUI_BACKEND", "headless", 1);
        unsetenv("ZUUI_DRIVER");
    }
    void TearDown() override {
        while (winget()) winclose(winget());
    }
    static uint8_t at(const std::vector<uint8_t>& f, int w, int x, int y, int c) {
        // Four bytes per pixel, rows packed without padding: with w 40, red of (5, 20) is byte (20
        // * 40 + 5) * 4 = 3220.
        return f[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
    }
};

TEST_F(ViewerWindow, OpensQueriesAndClosesItsWindow) {
    EXPECT_EQ(getgdesc(1), 1920);
    EXPECT_EQ(getgdesc(2), 1080);
    EXPECT_EQ(getgdesc(3), 4);
    // The order is x1, x2, y1, y2 with both ends inclusive, so the size is 109 - 10 + 1 = 100 by
    // 69 - 20 + 1 = 50.
    prefposition(10, 109, 20, 69);
    EXPECT_EQ(winopen("ignored"), 1);
    EXPECT_EQ(winget(), 1);
    long x = 0, y = 0, w = 0, h = 0;
    getorigin(&x, &y);
    getsize(&w, &h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    EXPECT_STREQ(viewerWindow()->title().text(), "Velar Works Orvik");
    EXPECT_TRUE(viewerWindow()->isShownWindow());
    winclose(1);
    EXPECT_EQ(winget(), 0);
    prefposition(0, 9, 0, 9);
    EXPECT_EQ(winopen("again"), 1);
    EXPECT_EQ(winget(), 1);
}

// Each display has its window: ids from 1, winset selects, and the redraw and focus devices
// carry their window's id.
TEST_F(ViewerWindow, OneWindowPerDisplay) {
    prefposition(0, 99, 0, 49);
    EXPECT_EQ(winopen("first"), 1);
    prefposition(200, 239, 0, 29);
    EXPECT_EQ(winopen("second"), 2);
    long w = 0, h = 0;
    getsize(&w, &h);
    EXPECT_EQ(w, 40);
    winset(1);
    getsize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(winget(), 1);
    short v = 0;
    EXPECT_EQ(qtest(), 40);
    EXPECT_EQ(qread(&v), 40);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(qread(&v), 39);
    EXPECT_EQ(v, 1);
    winset(2);
    viewerWindow()->damage();
    EXPECT_EQ(qread(&v), 40);
    EXPECT_EQ(v, 2);
    // Closing the current window makes the remaining one current, which the teardown loop relies
    // on.
    winclose(2);
    EXPECT_EQ(winget(), 1);
    EXPECT_NE(viewerEvSrc(), nullptr) << "the event source stays while a window is open";
}

TEST_F(ViewerWindow, DrawsPixelsBoxesAndLines) {
    prefposition(0, 39, 0, 39);
    winopen("draw");
    // 6 x 11 pixels of rows 8 long, zoomed by 1, at raster (5, 20).
    std::vector<uint8_t> p(size_t(8) * 11 * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = 200;
        p[i + 1] = 100;
        p[i + 2] = 50;
        p[i + 3] = 255;
    }
    rectzoom(1, 1);
    pixmode(3, 8);
    // The x corners come in reverse order, yet the image lands at the lower corner (5, 20).
    // Columns 5 to 10 are 6 pixels, so 2 of each 8-pixel source row are skipped.
    lrectwrite(10, 20, 5, 30, p.data());
    cpack(0x00FF8000); // red in bits 16-23
    // Corners are inclusive pixels, while the log gives the far edge one past them: 32,3 becomes
    // 33,4.
    sboxfi(30, 1, 32, 3);
    deflinestyle(100, 0x0F0F);
    setlinestyle(100);
    bgnclosedline();
    const long a[2] = {1, 2}, b[2] = {3, 4};
    v2i(a);
    v2i(b);
    endclosedline();
    paintTitle();
    int w = 0, h = 0;
    const std::vector<uint8_t> f = ZuiTest::frame(viewerWindow(), &w, &h);
    ASSERT_EQ(w, 40);
    EXPECT_EQ(at(f, w, 5, 20, 0), 200);
    EXPECT_EQ(at(f, w, 10, 30, 2), 50);
    EXPECT_EQ(at(f, w, 11, 30, 0), 0) << "6 columns";
    EXPECT_EQ(at(f, w, 10, 31, 0), 0) << "11 rows";
    // Both corners of the box, inclusive, in red 255, green 128.
    EXPECT_EQ(at(f, w, 30, 1, 0), 255);
    EXPECT_EQ(at(f, w, 30, 1, 1), 128);
    EXPECT_EQ(at(f, w, 32, 3, 0), 255);
    EXPECT_EQ(at(f, w, 33, 3, 0), 0);
    const std::string log = ZuiTest::glLog(viewerWindow());
    EXPECT_NE(log.find("DRAWPIXELS 6x11 at=5,20 zoom=1,1 fmt=RGBA"), std::string::npos) << log;
    // The colour is logged where it changes: with the box.
    EXPECT_NE(log.find("RECT c=ff8000 30,1 33,4\nLINE_LOOP stipple=0f0f 1,2 3,4\n"), std::string::npos) << log;
}

TEST_F(ViewerWindow, PaintsTheTitleBox) {
    prefposition(0, 719, 0, 485);
    winopen("title");
    wintitle("  720x486 - 0012 1:1");
    paintTitle();
    const std::string log = ZuiTest::glLog(viewerWindow());
    // The box is centred across the window: 298 on the left and 720 - 422 = 298 on the right. The
    // text starts 2 right of and 3 above its lower left corner.
    EXPECT_NE(log.find("RECT c=000000 298,460 422,477\n"), std::string::npos) << log;
    EXPECT_NE(log.find("TEXT c=ffffff 300,463 \"  720x486 - 0012 1:1\"\n"), std::string::npos) << log;
}

TEST_F(ViewerWindow, SleepsAtLeastTheTicks) {
    const auto t0 = std::chrono::steady_clock::now();
    // A tick is 10 ms, so two must last at least 20 ms.
    sginap(2);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
}

ZuiMsg* message(int type, int code, int state = 0) {
    ZuiMsg* m = new ZuiMsg(type, nullptr);
    m->code = code;
    m->state = state;
    return m;
}

TEST_F(ViewerWindow, DevicesFromTheQueue) {
    prefposition(0, 99, 0, 99);
    winopen("devices");
    ZuiEvSrc2* src = viewerEvSrc();
    EXPECT_EQ(qtest(), 40) << "the first test queues a redraw and the focus";
    EXPECT_EQ(qtest(), 40) << "testing does not take it";
    short v = 0;
    EXPECT_EQ(qtest(), 40);
    EXPECT_EQ(qread(&v), 40);
    EXPECT_EQ(qread(&v), 39);
    // Each motion message yields one device, alternating 38 and 37, so three messages give 38, 37,
    // 38 and leave the queue empty for the cases below.
    for (int i = 0; i < 3; i++) src->queue(message(ZuiMsg::Motion, 0));
    EXPECT_EQ(qtest(), 38);
    EXPECT_EQ(qread(&v), 38);
    EXPECT_EQ(qtest(), 37);
    EXPECT_EQ(qread(&v), 37);
    EXPECT_EQ(qread(&v), 38);
    // State 0x40 turns button 0 into device 35, the same as button 1. Letters match in either
    // case, and unmapped keys or message types still come back, as -1.
    const struct {
        int type, code, state;
        long device;
        short value;
    } cases[] = {
        {ZuiMsg::ButtonPress, 0, 0, 34, 1},     {ZuiMsg::ButtonRelease, 0, 0x40, 35, 0},
        {ZuiMsg::ButtonPress, 1, 0, 35, 1},     {ZuiMsg::ButtonPress, 2, 0, 36, 1},
        {ZuiMsg::ButtonPress, 3, 0, 255, 1},    {ZuiMsg::KeyPress, 'a', 0, 2, 1},
        {ZuiMsg::KeyRelease, 'A', 0, 2, 0},     {ZuiMsg::KeyPress, 0xFF1B, 0, 25, 1},
        {ZuiMsg::KeyPress, 0xFFAB, 0, 22, 1},   {ZuiMsg::KeyPress, '>', 0, 28, 1},
        {ZuiMsg::KeyPress, '_', 0, 32, 1},      {ZuiMsg::KeyPress, 'z', 0, -1, 1},
        {ZuiMsg::WindowClosed, 0, 0, 1, 1},     {12345, 0, 0, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        src->queue(message(c.type, c.code, c.state));
        EXPECT_EQ(qread(&v), c.device);
        EXPECT_EQ(v, c.value);
    }
    // The valuators return the modifier's own bit from the message just read, not 1: 41 gives 8
    // and 45 gives 0x40.
    src->queue(message(ZuiMsg::KeyPress, 'x', 8 | 1 | 0x40 | 4));
    qread(&v);
    EXPECT_EQ(getvaluator(41), 8);
    EXPECT_EQ(getvaluator(43), 1);
    EXPECT_EQ(getvaluator(45), 0x40);
    viewerWindow()->damage();
    EXPECT_EQ(qread(&v), 40) << "a repaint request is a redraw device";
}

// With no driver left, a window that saw nothing for the linger time gets the close device.
TEST_F(ViewerWindow, IdleWindowsCloseAfterTheLinger) {
    setenv("ZUUI_LINGER", "100", 1);
    prefposition(0, 9, 0, 9);
    winopen("linger");
    short v = 0;
    EXPECT_EQ(qtest(), 40);
    EXPECT_EQ(qread(&v), 40);
    EXPECT_EQ(qread(&v), 39);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(qread(&v), 1);
    // The bound is below the 100 ms linger because the idle time may start slightly before t0 is
    // taken.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
    // SetUp doesn't clear this variable, so it would otherwise carry over to later tests in the
    // process.
    unsetenv("ZUUI_LINGER");
}

} // namespace
