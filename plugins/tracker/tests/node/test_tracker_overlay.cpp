// The tracker overlay's picking, dragging and drawing, headless: picks and drags through the
// toolkit's button and motion events on a viewer whose view matrix is known, and the
// drawing read back from the window's GL log.
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "overlay_kit.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using P = ZuiTracker;

class TrackerOverlayTest : public OverlayFxTest {
protected:
    // A tracker on a 200 by 150 image, shown at zoom 1 in a viewer of the same size: image
    // units are viewer pixels. track1's pattern box 90..110 x 65..85, its search box
    // 70..130 x 45..105, its centre and point at (100, 75), all plain values at frame 1, the
    // reference frame.
    ZuiTrackerControl* setUpTracker(float zoom = 1) {
        GenParams g;
        g.width = 200;
        g.height = 150;
        g.dod = ZuiIRect(0, 0, 200, 150);
        t = trackerOn(makeGen(g)->getOut());
        setFrame(1);
        t->getReferenceFrame()->set(1.0f);
        t->getComputeSeachPos()->asVoid();
        place(0, {{P::Left, 90}, {P::Right, 110}, {P::Bottom, 65}, {P::Top, 85}, {P::LeftSearch, 70},
                  {P::RightSearch, 130}, {P::BottomSearch, 45}, {P::TopSearch, 105}, {P::CenterX, 100},
                  {P::CenterY, 75}, {P::X, 100}, {P::Y, 75}, {P::Correlation, 0.98f}});
        ZuiTrackerControl* c = show(t, 200, 150, zoom);
        if (c) c->pointDisplayPlug()->set(0);
        return c;
    }
    void place(int track, const std::vector<std::pair<P::PointPlug, float>>& values) {
        for (const auto& v : values) t->trackPlug(track, v.first)->set(v.second);
    }
    float value(P::PointPlug p, int track = 0) { return t->trackPlug(track, p)->asFloat(); }
    // A press at an image point, then a drag by (dx, dy) image units at zoom 1, then the
    // release; answers the pick mask of the press.
    int drag(ZuiTrackerControl* c, float x, float y, float dx = 0, float dy = 0) {
        ZuiTest::button(0, true, int(x), int(y), 0, viewer);
        const int mask = c->pickMask();
        if (dx != 0 || dy != 0) ZuiTest::motion(int(x + dx), int(y + dy), 0, viewer);
        ZuiTest::button(0, false, int(x + dx), int(y + dy), 0, viewer);
        return mask;
    }
    // The GL records of the next repaint.
    std::string repaintLog() {
        ZuiWin* win = viewer->getTopWidgetParent();
        const size_t before = ZuiTest::glLog(win).size();
        ZuiTest::repaint();
        return ZuiTest::glLog(win).substr(before);
    }
    static ZuiCurve* keysOf(ZuiPlug* p) {
        ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 0);
        if (c) c->getCVs();
        return c;
    }
    // Two knots of track1: (100, 75) at frame 1, (120, 70) at frame 5; the key display in a
    // mode (1 knots, 2 paths).
    void twoKnots(ZuiTrackerControl* c, int display) {
        keys(t->trackPlug(0, P::X), {{1, 100}, {5, 120}});
        keys(t->trackPlug(0, P::Y), {{1, 75}, {5, 70}});
        c->pointDisplayPlug()->set(display);
    }
    // Keys a plug (committed keys on a curve that takes the place of its value).
    static void keys(ZuiPlug* p, std::initializer_list<std::pair<float, float>> list) {
        for (const auto& k : list) p->setKey(k.first, double(k.second), 2 | 4 | 8);
    }
    ZuiTracker* t = nullptr;
};

// The picks of the current track's parts and what a drag of each does.
TEST_F(TrackerOverlayTest, PicksAndDrags) {
    const struct {
        const char* what;
        std::vector<std::pair<P::PointPlug, float>> setUp;
        bool offset;
        float x, y, dx, dy;
        int mask;
        std::vector<std::pair<P::PointPlug, float>> after; // plugs that changed, and how
    } cases[] = {
        {"the pattern box's top-right corner", {}, false, 110, 85, 5, 3, 0x006,
         {{P::Right, 115}, {P::Left, 85}, {P::Top, 88}, {P::Bottom, 62}}},
        {"its left edge alone", {}, false, 90, 80, 3, 2, 0x001, {{P::Left, 93}}},
        {"both left edges within the tolerance", {{P::LeftSearch, 87}}, false, 88, 80, -1, 0, 0x001,
         {{P::Left, 89}, {P::LeftSearch, 87}}},
        {"inside the search box", {}, false, 75, 100, 6, -4, 0xfff,
         {{P::Left, 96}, {P::Right, 116}, {P::Bottom, 61}, {P::Top, 81}, {P::LeftSearch, 76},
          {P::RightSearch, 136}, {P::BottomSearch, 41}, {P::TopSearch, 101}, {P::CenterX, 106},
          {P::CenterY, 71}, {P::X, 106}, {P::Y, 71}}},
        {"inside the search box in offset mode", {}, true, 75, 100, 6, -4, 0x0ff,
         {{P::Left, 96}, {P::Right, 116}, {P::Bottom, 61}, {P::Top, 81}, {P::LeftSearch, 76},
          {P::RightSearch, 136}, {P::BottomSearch, 41}, {P::TopSearch, 101}}},
        {"the cross in offset mode, the search margin not kept", {{P::LeftSearch, 89}}, true, 100, 75, 30, 0, 0xf00,
         {{P::LeftSearch, 89}, {P::CenterX, 130}, {P::X, 130}}},
        {"the cross", {}, false, 100, 80, 0, 10, 0xfff,
         {{P::Bottom, 75}, {P::Top, 95}, {P::BottomSearch, 55}, {P::TopSearch, 115}, {P::CenterY, 85},
          {P::Y, 85}}},
        {"the pattern's right edge near the search box's", {}, false, 110, 80, 19, 0, 0x004,
         {{P::Right, 129}, {P::RightSearch, 131}}},
        {"the search box's right edge towards the pattern", {}, false, 130, 92, -25, 0, 0x040,
         {{P::RightSearch, 112}}},
        {"the left edge past the right one", {}, false, 90, 80, 30, 0, 0x001, {{P::Left, 110}, {P::Right, 120}}},
        {"nothing", {}, false, 30, 20, 10, 10, 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiTrackerControl* c = setUpTracker();
        ASSERT_NE(c, nullptr);
        place(0, k.setUp);
        c->offsetPlug()->set(k.offset ? 1 : 0);
        const P::PointPlug all[] = {P::Left, P::Right, P::Bottom, P::Top, P::LeftSearch, P::RightSearch,
                                    P::BottomSearch, P::TopSearch, P::CenterX, P::CenterY, P::X, P::Y};
        std::vector<float> expected;
        for (P::PointPlug p : all) {
            float v = value(p);
            for (const auto& a : k.after)
                if (a.first == p) v = a.second;
            expected.push_back(v);
        }
        ZuiUndoRedoHook::structureChange = 0;
        EXPECT_EQ(drag(c, k.x, k.y, k.dx, k.dy), k.mask);
        for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(value(all[i]), expected[i]) << all[i];
        EXPECT_EQ(ZuiUndoRedoHook::structureChange, k.mask ? 1 : 0);
        if (k.mask) {
            // Box plugs are written as numbers, the centre and the point as keys at the frame.
            EXPECT_FALSE(t->trackPlug(0, P::Left)->isExpression());
            for (P::PointPlug p : {P::CenterX, P::CenterY, P::X, P::Y}) {
                ZuiCurve* curve = keysOf(t->trackPlug(0, p));
                ASSERT_NE(curve, nullptr) << p;
                EXPECT_NE(curve->getCV(1.0), nullptr) << p;
            }
        }
        delete t;
    }
}

// The tolerance is in viewer pixels: at zoom 2 an edge 3 image units away is 6 pixels away.
TEST_F(TrackerOverlayTest, ToleranceInViewerPixels) {
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        ZuiTrackerControl* c = setUpTracker(zoom);
        ASSERT_NE(c, nullptr);
        ZuiM4f m = viewer->viewMatrix();
        ZuiV2<float> near = {67, 80}; // 3 units left of the search box's left edge
        m.transform(near);
        EXPECT_EQ(c->pick(near, m), zoom == 1 ? 0x010 : 0);
        delete t;
    }
}

// A proxy script (half the pixels per unit): the overlay stands where the units fall on the
// smaller image.
TEST_F(TrackerOverlayTest, ProxyUnits) {
    ZuiTrackerControl* c = setUpTracker();
    ASSERT_NE(c, nullptr);
    doc->getPlug(ZuiName("proxyScale"))->set(0.5f);
    ASSERT_EQ(doc->getSettings()->xPixelUnit()->asFloat(), 0.5f);
    const ZuiM4f m = viewer->viewMatrix();
    ZuiV2<float> p = {100, 80};
    m.transform(p);
    EXPECT_EQ(p.x, 50.0f);
    EXPECT_EQ(p.y, 40.0f);
    EXPECT_EQ(c->pick(p, m), 0xfff);
    doc->getPlug(ZuiName("proxyScale"))->set(1.0f);
}

// Another visible track's search box under the cursor makes that track current (the last
// of the list when boxes overlap) and takes hold of nothing; an invisible current track is
// never picked.
TEST_F(TrackerOverlayTest, OtherTracksAndInvisibleCurrentTrack) {
    ZuiTrackerControl* c = setUpTracker();
    ASSERT_NE(c, nullptr);
    t->addTrackPoint();
    t->addTrackPoint();
    t->getCurrentTrack()->set(0);
    place(1, {{P::LeftSearch, 150}, {P::RightSearch, 190}, {P::BottomSearch, 20}, {P::TopSearch, 60},
              {P::CenterX, 170}, {P::CenterY, 40}});
    place(2, {{P::LeftSearch, 160}, {P::RightSearch, 195}, {P::BottomSearch, 30}, {P::TopSearch, 70},
              {P::CenterX, 175}, {P::CenterY, 50}});
    const ZuiM4f m = viewer->viewMatrix();
    EXPECT_EQ(c->pick(ZuiV2<float>{155, 25}, m), 0);
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 1);
    t->getCurrentTrack()->set(0);
    EXPECT_EQ(c->pick(ZuiV2<float>{170, 40}, m), 0);
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 2);
    // The current track invisible: nothing of it is picked, and the other track under the
    // cursor becomes current.
    t->getCurrentTrack()->set(0);
    t->trackPlug(0, P::Visible)->set(0);
    EXPECT_EQ(c->pick(ZuiV2<float>{100, 75}, m), 0);
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 0);
    EXPECT_EQ(c->pick(ZuiV2<float>{155, 25}, m), 0);
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 1);
}

// Knots of the key display: one at the current frame takes the whole track with its keys;
// one at another frame takes the point, and the first move goes to that frame, makes it the
// reference frame and writes the values there; the drag goes on from there.
TEST_F(TrackerOverlayTest, Knots) {
    ZuiTrackerControl* c = setUpTracker();
    ASSERT_NE(c, nullptr);
    keys(t->trackPlug(0, P::X), {{1, 100}, {5, 120}});
    keys(t->trackPlug(0, P::Y), {{1, 75}, {5, 70}});
    keys(t->trackPlug(0, P::CenterX), {{1, 100}, {5, 120}});
    keys(t->trackPlug(0, P::CenterY), {{1, 75}, {5, 70}});
    c->pointDisplayPlug()->set(1);
    // Off: the knot at frame 5 is inside the search box.
    c->pointDisplayPlug()->set(0);
    EXPECT_EQ(c->pick(ZuiV2<float>{120, 70}, viewer->viewMatrix()), 0xfff);
    EXPECT_EQ(c->selectedKey(), nullptr);
    c->pointDisplayPlug()->set(2);
    EXPECT_EQ(c->pick(ZuiV2<float>{121, 71}, viewer->viewMatrix()), 0xf00);
    ASSERT_NE(c->selectedKey(), nullptr);
    EXPECT_EQ(c->selectedKey()->key, 5.0);
    ZuiV2<float> press = {121, 71};
    c->move(press, viewer->viewMatrix(), press, 0);
    EXPECT_EQ(doc->getPlug(ZuiName("time"))->asFloat(), 5.0f);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 5.0f);
    EXPECT_EQ(c->pickMask(), 0xfff);
    EXPECT_EQ(value(P::X), 120.0f);
    EXPECT_EQ(value(P::Y), 70.0f);
    // The drag goes on from there, with the whole track.
    ZuiV2<float> from = {121, 71};
    c->move(ZuiV2<float>{124, 73}, viewer->viewMatrix(), from, 0);
    EXPECT_EQ(value(P::X), 123.0f);
    EXPECT_EQ(value(P::Y), 72.0f);
    EXPECT_EQ(value(P::X, 0), t->trackPlug(0, P::X)->asFloat(5.0f));
    EXPECT_EQ(t->trackPlug(0, P::X)->asFloat(1.0f), 100.0f);
    EXPECT_EQ(keysOf(t->trackPlug(0, P::Y))->getCV(5.0)->val, 72.0);
    // A knot at the current frame: the whole track.
    c->offsetPlug()->set(0);
    EXPECT_EQ(c->pick(ZuiV2<float>{123, 72}, viewer->viewMatrix()), 0xfff);
    EXPECT_EQ(c->selectedKey()->key, 5.0);
    // With key counts that differ, no knot.
    keys(t->trackPlug(0, P::Y), {{3, 74}});
    EXPECT_NE(c->pick(ZuiV2<float>{123, 72}, viewer->viewMatrix()), 0xf00);
    EXPECT_EQ(c->selectedKey(), nullptr);
}

// The selected knot is held by its frame: deleting its keys leaves no selection behind, and
// drawing and dragging afterwards use none.
TEST_F(TrackerOverlayTest, SelectionAfterKeyDeletion) {
    ZuiTrackerControl* c = setUpTracker();
    ASSERT_NE(c, nullptr);
    twoKnots(c, 2);
    EXPECT_EQ(c->pick(ZuiV2<float>{120, 70}, viewer->viewMatrix()), 0xf00);
    ASSERT_NE(c->selectedKey(), nullptr);
    setFrame(5);
    c->processDelKey();
    EXPECT_EQ(c->selectedKey(), nullptr);
    EXPECT_EQ(c->selectedYKey(), nullptr);
    repaintLog();
    ZuiV2<float> from = {120, 70};
    c->move(ZuiV2<float>{125, 70}, viewer->viewMatrix(), from, 0);
    EXPECT_EQ(doc->getPlug(ZuiName("time"))->asFloat(), 5.0f);
    EXPECT_EQ(keysOf(t->trackPlug(0, P::X))->getCV(5.0)->val, 125.0);
    repaintLog();
}

// A matrix that cannot be inverted moves nothing; a tracker without tracks picks and moves
// nothing.
TEST_F(TrackerOverlayTest, SingularMatrixAndNoTracks) {
    ZuiTrackerControl* c = setUpTracker();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pick(ZuiV2<float>{90, 80}, viewer->viewMatrix()), 0x001);
    ZuiM4f flat;
    flat.scale(0, 1, 1);
    ZuiV2<float> start = {90, 80};
    c->move(ZuiV2<float>{99, 80}, flat, start, 0);
    EXPECT_EQ(value(P::Left), 90.0f);
    EXPECT_EQ(c->movedFlag(), 0);

    ZuiTracker* empty = adopt(new ZuiTracker);
    ZuiTrackerControl* none = show(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->pick(ZuiV2<float>{10, 10}, viewer->viewMatrix()), 0);
    none->move(ZuiV2<float>{20, 10}, viewer->viewMatrix(), start, 0);
    EXPECT_EQ(none->movedFlag(), 0);
    repaintLog();
}

// The drawing: the current track's cross and dashed boxes, the other tracks' solid search
// boxes and every visible track's marker with its label.
TEST_F(TrackerOverlayTest, Drawing) {
    ZuiTrackerControl* c = setUpTracker();
    ASSERT_NE(c, nullptr);
    place(0, {{P::X, 120.5f}, {P::Y, 80.25f}, {P::Red, 1}, {P::Green, 0}, {P::Blue, 0}});
    t->addTrackPoint();
    t->getCurrentTrack()->set(0);
    place(1, {{P::LeftSearch, 150}, {P::RightSearch, 190}, {P::BottomSearch, 20}, {P::TopSearch, 60},
              {P::CenterX, 170}, {P::CenterY, 40}, {P::X, 170}, {P::Y, 40}, {P::Correlation, 0.5f},
              {P::Red, 0.5f}, {P::Green, 0}, {P::Blue, 1}});
    setFrame(12);
    t->getReferenceFrame()->set(12.0f);
    const std::string log = repaintLog();
    const std::string expected =
        "LINES c=ff0000 90,75 110,75 100,65 100,85\n"
        "LINES stipple=0f0f 70,45 70,105 130,105 130,45 70,105 130,105 130,45 70,45\n"
        "LINES stipple=0f0f 90,65 90,85 110,85 110,65 90,85 110,85 110,65 90,65\n"
        "MARKER style=1 c=ffff0b 120.5,80.25 \"track1 x=120.50 y= 80.25 c=0.98 time= 12.00\"\n"
        "LINES c=8000ff 150,20 150,60 190,60 190,20 150,60 190,60 190,20 150,20\n"
        "MARKER style=1 c=ffff0b 170,40 \"track2 x=170.00 y= 40.00 c=0.50 time= 12.00\"\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Any int argument draws the same.
    const std::string overlay = log.substr(log.find("LINES c=ff0000"));
    ZuiWin* win = viewer->getTopWidgetParent();
    const size_t before = ZuiTest::glLog(win).size();
    c->draw(7);
    EXPECT_EQ(ZuiTest::glLog(win).substr(before), overlay);
}

// What the drawing shows of the states of the control and the track: highlights, offset
// mode, the strict edge rule, the boxes following the centre, the key display and its modes,
// an invisible track.
TEST_F(TrackerOverlayTest, DrawingStates) {
    std::string y5; // Y at frame 5 where it has no key there
    const struct {
        const char* what;
        std::function<void(ZuiTrackerControl*)> setUp;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"a corner picked: the pattern box highlighted whole",
         [&](ZuiTrackerControl* c) { c->pick(ZuiV2<float>{110, 85}, viewer->viewMatrix()); },
         {"LINES c=ff0000 90,75 110,75 100,65 100,85\n",
          "LINES stipple=0f0f 70,45 70,105 130,105 130,45 70,105 130,105 130,45 70,45\n"
          "LINES stipple=0f0f c=ffff0b 90,65 90,85 110,85 110,65 90,85 110,85 110,65 90,65\n"},
         {}},
        {"the cross picked",
         [&](ZuiTrackerControl* c) { c->pick(ZuiV2<float>{100, 80}, viewer->viewMatrix()); },
         {"LINES c=ffff0b 90,75 110,75 100,65 100,85\n"}, {"c=ff0000"}},
        {"a knot of another frame picked: no highlight, the knot white and labelled",
         [&](ZuiTrackerControl* c) {
             twoKnots(c, 1);
             c->pick(ZuiV2<float>{120, 70}, viewer->viewMatrix());
         },
         {"LINES c=ff0000 90,75 110,75 100,65 100,85\n",
          "MARKER style=1 c=ffff0b 100,75\n",
          "MARKER style=1 c=ffffff 120,70 \"track1 x=120.00 y= 70.00 time=  5.00 c=0.98\"\n"},
         {"c=ffff0b 90,75"}},
        {"offset mode: the pattern box's diagonals",
         [&](ZuiTrackerControl* c) { c->offsetPlug()->set(1); },
         {"110,65 90,65\nLINES 90,65 110,85 90,85 110,65\n"}, {}},
        {"a pattern box without height, a search box without width",
         [&](ZuiTrackerControl*) {
             place(0, {{P::Bottom, 75}, {P::Top, 75}, {P::LeftSearch, 100}, {P::RightSearch, 100}});
         },
         {"LINES stipple=0f0f 100,45 100,105 100,105 100,45\n", "LINES stipple=0f0f 90,75 110,75 110,75 90,75\n"},
         {}},
        {"another frame: the boxes follow the centre, the cross stands at it",
         [&](ZuiTrackerControl*) {
             keys(t->trackPlug(0, P::CenterX), {{1, 100}, {3, 110}});
             setFrame(3);
         },
         {"LINES c=ff0000 100,75 120,75 110,65 110,85\n",
          "LINES stipple=0f0f 80,45 80,105 140,105 140,45 80,105 140,105 140,45 80,45\n"},
         {}},
        {"tracking: the boxes as they are",
         [&](ZuiTrackerControl*) {
             keys(t->trackPlug(0, P::CenterX), {{1, 100}, {3, 110}});
             setFrame(3);
             t->getTracking()->set(1);
         },
         {"LINES stipple=0f0f 70,45 70,105 130,105 130,45 70,105 130,105 130,45 70,45\n"}, {}},
        {"paths of a half-red track: 127 in the keys, 128 in the boxes",
         [&](ZuiTrackerControl* c) {
             place(0, {{P::Red, 0.5f}});
             twoKnots(c, 2);
         },
         {"LINES c=800000 90,75", "MARKER style=1 c=ffff0b 100,75\nMARKER style=1 c=7f0000 120,70\nLINES 100,75 120,70\n"},
         {}},
        {"knots: no lines between them",
         [&](ZuiTrackerControl* c) {
             twoKnots(c, 1);
         },
         {"MARKER style=1 c=ff0000 120,70\n"}, {"LINES 100,75 120,70"}},
        {"a Y key on another frame than its X partner: y read at the X key's frame",
         [&](ZuiTrackerControl* c) {
             keys(t->trackPlug(0, P::X), {{1, 100}, {5, 120}});
             keys(t->trackPlug(0, P::Y), {{1, 75}, {9, 70}});
             c->pointDisplayPlug()->set(1);
             y5 = ZuiName::sprintf("120,%g\n", double(t->trackPlug(0, P::Y)->asFloat(5.0f))).text();
         },
         {"MARKER style=1 c=ff0000 "}, {"120,70\n"}},
        {"no keys on X: no knots, whatever Y holds",
         [&](ZuiTrackerControl* c) {
             keys(t->trackPlug(0, P::Y), {{1, 75}, {5, 70}});
             c->pointDisplayPlug()->set(2);
         },
         {}, {"MARKER style=1 c=ff0000"}},
        {"after a move: no knots",
         [&](ZuiTrackerControl* c) {
             twoKnots(c, 2);
             c->pick(ZuiV2<float>{90, 80}, viewer->viewMatrix());
             ZuiV2<float> at = {90, 80};
             c->move(at, viewer->viewMatrix(), at, 0);
         },
         {}, {"MARKER style=1 c=ff0000", "120,70"}},
        {"an invisible current track: nothing of it",
         [&](ZuiTrackerControl*) { place(0, {{P::Visible, 0}}); }, {}, {"LINES", "MARKER"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ZuiTrackerControl* c = setUpTracker();
        ASSERT_NE(c, nullptr);
        y5.clear();
        k.setUp(c);
        const std::string log = repaintLog();
        for (const std::string& text : k.present) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        for (const std::string& text : k.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
        if (!y5.empty()) {
            EXPECT_NE(log.find(y5), std::string::npos) << y5 << log;
        }
        t->getTracking()->set(0);
        delete t;
    }
}

} // namespace
