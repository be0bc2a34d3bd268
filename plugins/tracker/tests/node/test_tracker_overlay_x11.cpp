// The tracker overlay on an Xvfb server of the test's own, started once for the steps: the
// viewer's frame equals the headless frame of the same picture except on the overlay's
// lines, and shows the current track's cross, in its colour, where the headless GL log puts
// it; a drag with real pointer events (XTest) moves the pattern box's edge; a real Escape,
// before or during a tracking run, stops it.
#include "ZuiTracker.h"
#include "ZuiTrackerControl.h"
#include "script_kit.h"
#include "xtest_input.h"
#include "xvfb_server.h"
#include "zuui_test.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using P = ZuiTracker;

class TrackerOverlayX11 : public ScriptFxTest {
protected:
    static constexpr int W = 160, H = 120; // the viewer

    void SetUp() override {
        ScriptFxTest::SetUp();
        doc->makeCurrent();
        doc->getPlug(ZuiName("time"))->set(1.0f);
        GenParams g;
        g.width = 97;
        g.height = 61;
        g.dod = ZuiIRect(0, 0, 97, 61);
        g.seed = 7;
        ZuiIPlug* image = makeGen(g)->getOut();
        t = dynamic_cast<ZuiTracker*>(Tracker(1, image)->getOwner());
        t->setParent(doc);
        place();
    }
    // track1 visible, its boxes, centre and point, red, at frame 1, the reference frame.
    void place() {
        doc->getPlug(ZuiName("time"))->set(1.0f);
        t->getReferenceFrame()->set(1.0f);
        t->getComputeSeachPos()->asVoid();
        const std::pair<P::PointPlug, float> values[] = {
            {P::Left, 40},        {P::Right, 56},       {P::Bottom, 18},      {P::Top, 42},
            {P::LeftSearch, 30},  {P::RightSearch, 66}, {P::BottomSearch, 8},  {P::TopSearch, 52},
            {P::CenterX, 48},     {P::CenterY, 30},     {P::X, 48},           {P::Y, 30},
            {P::Red, 1},          {P::Green, 0},        {P::Blue, 0},         {P::Visible, 1}};
        for (const auto& v : values) t->trackPlug(0, v.first)->set(v.second);
    }
    void TearDown() override {
        unsetenv("ZUUI_BACKEND");
        ScriptFxTest::TearDown();
    }

    // An event source of a back end, the tracker shown in a viewer of W by H pixels at zoom
    // 1, its window on the screen.
    ZuiEvSrc* open(const std::string& display) {
        setenv("ZUUI_BACKEND", display.empty() ? "headless" : "x11", 1);
        ZuiEvSrc* src = new ZuiEvSrc(display.empty() ? nullptr : display.c_str());
        EXPECT_EQ(src->headless(), display.empty());
        viewer = ZuiTest::showInViewer(t, W, H, 1);
        control = dynamic_cast<ZuiTrackerControl*>(viewer->getOverlay()->getControl());
        EXPECT_TRUE(ZuiTest::waitShown(viewer->getTopWidgetParent()));
        return src;
    }
    void close(ZuiEvSrc* src) {
        ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1)->set(static_cast<void*>(nullptr));
        ZuiTest::deleteWidgets();
        delete src;
    }
    // Drains the queue until ready() holds (a minute at most, for a loaded machine).
    template <class F> static bool waitUntil(ZuiEvSrc* src, F ready) {
        for (int i = 0; i < 6000; i++) {
            src->update();
            if (ready()) return true;
            src->waitNext(10);
        }
        return false;
    }
    // The window's frame after a repaint, RGBA rows from the bottom.
    std::vector<uint8_t> shot(ZuiEvSrc* src, int& w, int& h) {
        ZuiWin* win = viewer->getTopWidgetParent();
        win->damage();
        src->update();
        return ZuiTest::frame(win, &w, &h);
    }
    // The viewer's lower-left corner in the window.
    void viewerOrigin(int& x, int& y) {
        ZuiWin* win = viewer->getTopWidgetParent();
        viewer->screenPosition(x, y);
        x -= win->x();
        y -= win->y();
    }

public:
    // The steps of the test, on one server.
    void frameMatchesHeadless(const std::string& display);
    void dragMovesTheEdge(const std::string& display);
    void escapeBeforeARun(const std::string& display);
    void escapeDuringARun(const std::string& display);

protected:
    ZuiTracker* t = nullptr;
    ZuiViewer* viewer = nullptr;
    ZuiTrackerControl* control = nullptr;
};

// A segment's window pixels, widened by a pixel each way.
void markSegment(std::vector<char>& mask, int w, int h, float x0, float y0, float x1, float y1) {
    const int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; i++) {
        const float x = x0 + (x1 - x0) * float(i) / float(steps), y = y0 + (y1 - y0) * float(i) / float(steps);
        for (int dy = -2; dy <= 1; dy++)
            for (int dx = -2; dx <= 1; dx++) {
                const int px = int(std::floor(x)) + dx, py = int(std::floor(y)) + dy;
                if (px >= 0 && py >= 0 && px < w && py < h) mask[size_t(py * w + px)] = 1;
            }
    }
}

void markRect(std::vector<char>& mask, int w, int h, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); y++)
        for (int x = std::max(0, x0); x <= std::min(w - 1, x1); x++) mask[size_t(y * w + x)] = 1;
}

void TrackerOverlayX11::frameMatchesHeadless(const std::string& display) {
    place();
    int hw = 0, hh = 0;
    ZuiEvSrc* src = open("");
    const std::vector<uint8_t> headless = shot(src, hw, hh);
    const std::string log = ZuiTest::glLog(viewer->getTopWidgetParent());
    const ZuiM4f m = viewer->viewMatrix();
    int ox = 0, oy = 0;
    viewerOrigin(ox, oy);
    close(src);

    src = open(display);
    int xw = 0, xh = 0;
    const std::vector<uint8_t> x11 = shot(src, xw, xh);
    keepGLDriversLoaded();
    close(src);
    ASSERT_EQ(xw, hw);
    ASSERT_EQ(xh, hh);

    // Where the last picture's overlay records put lines, markers and labels, in window pixels.
    const std::string picture = log.substr(log.rfind("CLEAR"));
    std::vector<char> mask(size_t(hw) * size_t(hh), 0);
    auto window = [&](float x, float y) {
        ZuiV2<float> p = {x, y};
        m.transform(p);
        return ZuiV2<float>{p.x + float(ox), p.y + float(oy)};
    };
    int lines = 0, markers = 0;
    for (size_t at = 0; at < picture.size();) {
        const size_t end = picture.find('\n', at);
        const std::string record = picture.substr(at, end - at);
        at = end + 1;
        std::vector<ZuiV2<float>> points;
        for (size_t k = record.find(' '); k != std::string::npos; k = record.find(' ', k + 1)) {
            float x, y;
            if (record[k + 1] != '"' && std::sscanf(record.c_str() + k + 1, "%f,%f", &x, &y) == 2 &&
                record.find(',', k) < record.find(' ', k + 1))
                points.push_back(window(x, y));
            if (record[k + 1] == '"') break;
        }
        if (record.rfind("LINES", 0) == 0) {
            for (size_t i = 0; i + 1 < points.size(); i += 2)
                markSegment(mask, hw, hh, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
            lines++;
        } else if (record.rfind("MARKER", 0) == 0 && !points.empty()) {
            const int px = int(std::floor(points[0].x)), py = int(std::floor(points[0].y));
            markRect(mask, hw, hh, px - 4, py - 4, px + 4, py + 4);
            const size_t quote = record.find('"');
            const int chars = quote == std::string::npos ? 0 : int(record.size() - quote - 2);
            if (chars > 0) markRect(mask, hw, hh, px + 4, py - 8, px + 8 + 6 * chars, py + 16);
            markers++;
        }
    }
    ASSERT_GE(lines, 3) << picture;
    ASSERT_EQ(markers, 1) << picture;
    int outside = 0, inside = 0;
    for (int y = oy; y < oy + H; y++)
        for (int x = ox; x < ox + W; x++) {
            const size_t i = size_t(y * hw + x);
            const bool same = std::equal(&headless[i * 4], &headless[i * 4 + 3], &x11[i * 4]);
            if (same) continue;
            (mask[i] ? inside : outside)++;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 40);
    // The cross in the track's colour: a few pixels of its left and lower arms, away from the
    // marker and its label.
    for (const auto& arm : {std::pair<float, float>{-7, 0}, {-4, 0}, {0, -7}, {0, -4}}) {
        const ZuiV2<float> p = window(48 + arm.first, 30 + arm.second);
        bool red = false;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int x = int(std::floor(p.x)) + dx, y = int(std::floor(p.y)) + dy;
                const uint8_t* q = &x11[size_t(y * xw + x) * 4];
                red = red || (q[0] == 255 && q[1] == 0 && q[2] == 0);
            }
        EXPECT_TRUE(red) << arm.first << "," << arm.second;
    }
}

// A press on the pattern box's left edge, a motion and a release, as real X events: the edge
// moves with the pointer.
void TrackerOverlayX11::dragMovesTheEdge(const std::string& display) {
    place();
    ZuiEvSrc* src = open(display);
    XTestInput pointer(display);
    ASSERT_TRUE(pointer.ok());
    int rx = 0, ry = 0;
    ASSERT_TRUE(pointer.windowOrigin("Viewer", rx, ry));
    int ox = 0, oy = 0;
    viewerOrigin(ox, oy);
    ZuiWin* top = viewer->getTopWidgetParent();
    // An image point as a root-window point (X's y runs down).
    auto root = [&](float x, float y, int& px, int& py) {
        ZuiV2<float> p = {x, y};
        viewer->viewMatrix().transform(p);
        px = rx + int(p.x) + ox;
        py = ry + (top->height() - 1 - (int(p.y) + oy));
    };
    int px, py, qx, qy;
    root(40, 35, px, py); // on the left edge, clear of the cross
    root(46, 35, qx, qy);
    pointer.drag(px, py, qx, qy);
    ZuiPlug* left = t->trackPlug(0, P::Left);
    EXPECT_TRUE(waitUntil(src, [&] { return left->asFloat() != 40.0f; }));
    EXPECT_EQ(left->asFloat(), 46.0f);
    EXPECT_EQ(t->trackPlug(0, P::Right)->asFloat(), 56.0f);
    close(src);
}

// An Escape typed on the viewer before a run (it waits in the display's queue) stops the run
// at its first poll: nothing is tracked, and the run ends on the frame before its first.
void TrackerOverlayX11::escapeBeforeARun(const std::string& display) {
    place();
    ZuiEvSrc* src = open(display);
    XTestInput input(display);
    ASSERT_TRUE(input.ok());
    int rx = 0, ry = 0;
    ASSERT_TRUE(input.windowOrigin("Viewer", rx, ry));
    t->trackPlug(0, P::Visible)->set(0);
    t->getTrackRange()->set("1-100");
    doc->getPlug(ZuiName("time"))->set(50.0f);
    input.typeAt(rx + W / 2, ry + H / 2, 0xff1b); // Escape
    control->track(1);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 49.0f);
    close(src);
}

// Counts the frames a run evaluates, for a thread of the test that waits for the run to be
// under way.
class FrameCounter : public ZuiNode {
public:
    explicit FrameCounter(ZuiNode* doc) { setParent(doc); }
    int endExec() override {
        frames++;
        return ZuiNode::endExec();
    }
    std::atomic<int> frames{0};
};

// An Escape typed while a run renders its frames reaches the poll before a later frame, which
// stops the run (the repaints between the frames leave presses to the polls).
void TrackerOverlayX11::escapeDuringARun(const std::string& display) {
    place();
    ZuiEvSrc* src = open(display);
    XTestInput input(display);
    ASSERT_TRUE(input.ok());
    int rx = 0, ry = 0;
    ASSERT_TRUE(input.windowOrigin("Viewer", rx, ry));
    t->trackPlug(0, P::Visible)->set(0);
    t->getTrackRange()->set("1-2000");
    doc->getPlug(ZuiName("time"))->set(1.0f);
    FrameCounter* counter = new FrameCounter(doc);
    std::thread typist([&] {
        while (counter->frames < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        input.typeAt(rx + W / 2, ry + H / 2, 0xff1b); // Escape
    });
    control->track(1);
    typist.join();
    const float end = t->getReferenceFrame()->asFloat();
    EXPECT_GE(end, 2.0f);
    EXPECT_LT(end, 2000.0f);
    close(src);
}

TEST_F(TrackerOverlayX11, OnADisplay) {
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // A connection held through the steps: the server starts afresh when its last client
    // goes, and refuses connections meanwhile.
    XTestInput held(server.display());
    ASSERT_TRUE(held.ok());
    const struct {
        const char* what;
        void (TrackerOverlayX11::*step)(const std::string&);
    } steps[] = {{"the frame against the headless frame", &TrackerOverlayX11::frameMatchesHeadless},
                 {"a drag of real pointer events", &TrackerOverlayX11::dragMovesTheEdge},
                 {"an Escape before a run", &TrackerOverlayX11::escapeBeforeARun},
                 {"an Escape during a run", &TrackerOverlayX11::escapeDuringARun}};
    for (const auto& k : steps) {
        SCOPED_TRACE(k.what);
        (this->*k.step)(server.display());
    }
}

} // namespace
