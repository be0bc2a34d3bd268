// The tracker's overlay control, headless: which nodes get one, its control bar, the
// tracking run driven from the viewer (the frames evaluated and their time offsets, the
// interrupts, the failure that stops it, the refused runs, a holder evaluated again, the
// settings put back), the reaction to its plugs, key deletion and the search-area reset.
#include "ZuiBytes.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiMatchMove.h"
#include "ZuiMove.h"
#include "ZuiStabilize.h"
#include "ZuiTransforms.h"
#include "overlay_kit.h"
#include "plate_kit.h"

#include <list>
#include <string>
#include <vector>

namespace {

// Evaluated with the document's frames: notes each frame evaluated while the tracker tracks,
// with the tracker's time offset and the settings the run holds meanwhile.
class RunProbe : public ZuiNode {
public:
    struct Seen {
        float frame, offset;
        int holderTracking, updateMode, preProcessing, currentTrack;
    };
    RunProbe(ZuiScript* doc, ZuiTracker* t) : m_doc(doc), m_tracker(t) { setParent(doc); }
    // The current track as the frame starts (the tracking step then walks the tracks).
    int bgnExec() override {
        m_currentTrack = m_tracker->getCurrentTrack()->asInt();
        return ZuiNode::bgnExec();
    }
    int endExec() override {
        if (m_tracker->getTracking()->asInt() != 0) {
            ZuiPlug* held = m_tracker->getParent()->getPlug(ZuiName("tracking"));
            seen.push_back({m_doc->getPlug(ZuiName("time"))->asFloat(), m_tracker->getTimeOffset(),
                            held ? held->asInt() : -1,
                            ZuiGlobals::ref(ZuiName("gui.updateMode"), ZuiPlug::IntType, 1)->asInt(),
                            ZuiGlobals::ref(ZuiName("script.preProcessing"), ZuiPlug::IntType, 1)->asInt(),
                            m_currentTrack});
        }
        return ZuiNode::endExec();
    }
    std::vector<Seen> seen;

private:
    ZuiScript* m_doc;
    ZuiTracker* m_tracker;
    int m_currentTrack = -1;
};

class TrackerControlTest : public OverlayFxTest {
protected:
    // A small image, and a tracker on it whose only track is hidden (nothing is correlated:
    // the runs below count frames).
    ZuiTracker* quietTracker() {
        GenParams g;
        g.width = 32;
        g.height = 24;
        g.dod = ZuiIRect(0, 0, 32, 24);
        ZuiTracker* t = trackerOn(makeGen(g)->getOut());
        t->trackPlug(0, ZuiTracker::Visible)->set(0);
        return t;
    }
    static std::vector<std::pair<float, float>> framesOf(const RunProbe& p) {
        std::vector<std::pair<float, float>> out;
        for (const RunProbe::Seen& s : p.seen) out.emplace_back(s.frame, s.offset);
        return out;
    }
    static ZuiPlug* setting(const char* key, ZuiId type) { return ZuiGlobals::ref(ZuiName(key), type, 1); }
    // Keys the track's plug at the frames with the values (committed keys of a curve that
    // takes the place of whatever the plug held).
    static void key(ZuiTracker* t, int track, ZuiTracker::PointPlug plug,
                    std::initializer_list<std::pair<float, float>> keys) {
        ZuiPlug* p = t->trackPlug(track, plug);
        p->set(0.0f);
        for (const auto& k : keys) p->setKey(k.first, double(k.second), 2 | 4 | 8);
    }
    static ZuiCurve* curveOf(ZuiPlug* p) { return ZuiCurveManager::getCurve(p->getLogicalUpdater(), 0); }
    static bool keyedAt(ZuiPlug* p, double frame) {
        ZuiCurve* c = curveOf(p);
        return c && c->getCV(frame);
    }
    std::list<std::vector<float>> kept;
};

// A Tracker gets the control; a Stabilize or MatchMove a control on its inner tracker; any
// other node none. The control registers the current track's five plugs and shares its
// connectEnabled with the tracker's currentTrack.
TEST_F(TrackerControlTest, WhichNodesGetAControl) {
    GenParams g;
    ZuiTracker* t = trackerOn(makeGen(g)->getOut());
    t->addTrackPoint();
    t->getCurrentTrack()->set(1);
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getTracker(), t);
    EXPECT_EQ(viewer->getOverlay()->priority(), 10);
    EXPECT_NE(ZuiTest::dumpTree().find("@overlay ZuiTrackerControl priority=10\n"), std::string::npos);
    const std::vector<ZuiPlug*> track2 = {t->trackPlug(1, ZuiTracker::CenterX), t->trackPlug(1, ZuiTracker::CenterY),
                                          t->trackPlug(1, ZuiTracker::X), t->trackPlug(1, ZuiTracker::Y),
                                          t->trackPlug(1, ZuiTracker::Correlation)};
    EXPECT_EQ(c->plugList(), track2);
    EXPECT_EQ(c->connectEnabledPlug()->asInt(), 1);
    c->connectEnabledPlug()->set(0);
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 0);
    t->getCurrentTrack()->set(1);
    EXPECT_EQ(c->connectEnabledPlug()->asInt(), 1);

    ZuiStabilize* s = adopt(new ZuiStabilize);
    s->getIn()->connect(makeGen(g)->getOut());
    ZuiMatchMove* m = adopt(new ZuiMatchMove);
    m->getIn()->connect(makeGen(g)->getOut());
    m->getBackground()->connect(makeGen(g)->getOut());
    for (ZuiTrackedMove* holder : std::initializer_list<ZuiTrackedMove*>{s, m}) {
        SCOPED_TRACE(holder->className().text());
        viewed()->set(static_cast<void*>(static_cast<ZuiNode*>(holder)));
        ZuiTrackerControl* inner = dynamic_cast<ZuiTrackerControl*>(viewer->getOverlay()->getControl());
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->getTracker(), holder->getTracker());
    }
    viewed()->set(static_cast<void*>(static_cast<ZuiNode*>(makeGen(g))));
    EXPECT_EQ(viewer->getOverlay(), nullptr);
}

// The bar: the two track buttons, the offset toggle, the point-display toggle, the reset
// button and the spacer, in that order; offset starts at 0 and pointDisplay at 2, each
// following its toggle.
TEST_F(TrackerControlTest, ControlBar) {
    ZuiTrackerControl* c = show(quietTracker());
    ASSERT_NE(c, nullptr);
    ZuiContainer* bar = dynamic_cast<ZuiViewCtrl*>(viewer->parentWidget())->controlBar();
    ASSERT_EQ(bar->widgetCount(), 8);
    const struct {
        const char* cls;
        const char* image;
        const char* help;
    } rows[] = {
        {"ZuiButton", "viewer/track.off.back.zui", "track from current frame to beginning of time range"},
        {"ZuiButton", "viewer/track.off.forward.zui", "track from current frame to end of time range"},
        {"ZuiToggle", "viewer/track.offset.off.zui", "Offset Track from Search Region"},
        {"ZuiToggle", "viewer/snail.paths.zui", "toggle track point display"},
        {"ZuiButton", "viewer/track.resetoffset.zui", "reset current track search area"},
        {"ZuiSpacer", nullptr, ""},
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        ZuiWidget* w = bar->widgetAt(i + 2); // after the toolkit's delete-keys button and auto-key toggle
        EXPECT_EQ(std::string(w->className().text()), rows[i].cls);
        EXPECT_EQ(std::string(w->getPlug(ZuiPHelp)->asString().text()), rows[i].help);
        if (rows[i].image) {
            EXPECT_EQ(std::string(w->getPlug(ZuiPImage)->asString().text()), rows[i].image);
        }
    }
    ZuiButton* forward = dynamic_cast<ZuiButton*>(bar->widgetAt(3));
    EXPECT_EQ(forward->getPlug(ZuiPImage + 1)->asString(), ZuiName("viewer/track.off.focus.forward.zui"));
    EXPECT_EQ(forward->getPlug(ZuiPImage + 2)->asString(), ZuiName("viewer/track.on.forward.zui"));
    EXPECT_EQ(forward->getPlug(ZuiPStyle)->asInt(), 97);
    ZuiSpacer* spacer = dynamic_cast<ZuiSpacer*>(bar->widgetAt(7));
    EXPECT_EQ(spacer->getPlug(spacer->ownPlug(0))->asInt(), 7);
    EXPECT_EQ(spacer->getPlug(spacer->ownPlug(3))->asInt(), 5);
    EXPECT_EQ(c->offsetPlug()->asInt(), 0);
    EXPECT_EQ(c->pointDisplayPlug()->asInt(), 2);
    ZuiToggle* offset = dynamic_cast<ZuiToggle*>(bar->widgetAt(4));
    ZuiToggle* display = dynamic_cast<ZuiToggle*>(bar->widgetAt(5));
    ZuiTest::click(offset);
    EXPECT_EQ(c->offsetPlug()->asInt(), 1);
    EXPECT_EQ(offset->getPlug(ZuiPImage)->asString(), ZuiName("viewer/track.offset.on.zui"));
    ZuiTest::click(display);
    EXPECT_EQ(c->pointDisplayPlug()->asInt(), 0);
    EXPECT_EQ(display->getPlug(ZuiPImage + 1)->asString(), ZuiName("viewer/snail.off.focus.zui"));
}

// The frames a run evaluates and their time offsets, where it ends (the reference frame
// afterwards), and the settings it holds and puts back.
TEST_F(TrackerControlTest, RunFramesAndOffsets) {
    auto steps = [](int from, int to, float first, float rest) {
        std::vector<std::pair<float, float>> out;
        for (int f = from; from <= to ? f <= to : f >= to; f += from <= to ? 1 : -1)
            out.emplace_back(float(f), f == from ? first : rest);
        return out;
    };
    const struct {
        const char* range;
        float from;
        int direction;
        std::vector<std::pair<float, float>> frames;
        float end;
        int interruptAt, mouseDownAt; // the poll that answers 1 (0: none)
    } cases[] = {
        {"1-100", 50, 1, steps(50, 100, 1, 1), 100, 0, 0},
        {"1-100", 1, 1, steps(1, 100, 0, 1), 100, 0, 0},
        {"1-100", 50, 2, steps(50, 1, -1, -1), 1, 0, 0},
        {"1-100", 100, 2, steps(100, 1, 0, -1), 1, 0, 0},
        {"1-41x10", 15, 1, {{15, 10}, {21, 6}, {31, 10}, {41, 10}}, 41, 0, 0},
        {"1-41x10", 11, 1, {{11, -10}, {11, 0}, {21, 10}, {31, 10}, {41, 10}}, 41, 0, 0},
        {"1-41x10", 15, 2, {{11, -10}, {1, -10}}, 1, 0, 0},
        {"1-100", 50, 1, steps(50, 59, 1, 1), 59, 11, 0},
        {"1-100", 50, 1, steps(50, 59, 1, 1), 59, 0, 11},
        {"1-100", 50, 1, {}, 49, 1, 0},
        {"1-100", 120, 1, {}, 1, 0, 0},
        {"1-100", 120, 2, {}, 100, 0, 0},
    };
    ZuiTracker* t = quietTracker();
    t->addTrackPoint();
    t->trackPlug(1, ZuiTracker::Visible)->set(0);
    RunProbe probe(doc, t);
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.range) + " from " + std::to_string(k.from) + " direction " +
                     std::to_string(k.direction));
        probe.seen.clear();
        t->getTrackRange()->set(k.range);
        setFrame(k.from);
        t->getCurrentTrack()->set(1);
        setting("gui.updateMode", ZuiPlug::IntType)->set(0);
        ZuiUndoRedoHook::structureChange = 0;
        if (k.interruptAt) src()->interruptAfter(k.interruptAt);
        if (k.mouseDownAt) src()->mouseDownAfter(k.mouseDownAt);
        c->track(k.direction);
        src()->interruptAfter(0);
        src()->mouseDownAfter(0);
        EXPECT_EQ(framesOf(probe), k.frames);
        EXPECT_EQ(t->getReferenceFrame()->asFloat(), k.end);
        for (const RunProbe::Seen& s : probe.seen) {
            EXPECT_EQ(s.updateMode, 2);
            EXPECT_EQ(s.preProcessing, 1);
            EXPECT_EQ(s.currentTrack, 0);
        }
        EXPECT_EQ(setting("gui.updateMode", ZuiPlug::IntType)->asInt(), 0);
        EXPECT_EQ(setting("script.preProcessing", ZuiPlug::IntType)->asInt(), 0);
        EXPECT_EQ(t->getCurrentTrack()->asInt(), 1);
        EXPECT_EQ(c->connectEnabledPlug()->asInt(), 1);
        EXPECT_EQ(t->getTracking()->asInt(), 0);
        EXPECT_EQ(ZuiUndoRedoHook::structureChange, 1);
        EXPECT_EQ(doc->getPlug(ZuiName("time"))->asFloat(), k.end);
    }
    // The run's cursors went to the viewer's window, the arrow last.
    EXPECT_EQ(viewer->getTopWidgetParent()->getPlug(ZuiPCursor)->asString(), ZuiName("cursors/arrow.zui"));
}

// Refused runs evaluate nothing and change nothing but what every run puts back.
TEST_F(TrackerControlTest, RefusedRuns) {
    ZuiTracker* t = quietTracker();
    RunProbe probe(doc, t);
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    const struct {
        const char* what;
        const char* range;
        int currentTrack;
    } cases[] = {{"an empty range", "", 0},
                 {"a range ending before it starts", "10-1", 0},
                 {"a current track outside the list", "1-10", 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        t->getTrackRange()->set(k.range);
        t->getReferenceFrame()->set(5.0f);
        setFrame(5);
        t->getCurrentTrack()->set(k.currentTrack);
        setting("gui.updateMode", ZuiPlug::IntType)->set(1);
        ZuiUndoRedoHook::structureChange = 0;
        c->track(1);
        EXPECT_TRUE(probe.seen.empty());
        EXPECT_EQ(t->getReferenceFrame()->asFloat(), 5.0f);
        EXPECT_EQ(setting("gui.updateMode", ZuiPlug::IntType)->asInt(), 1);
        EXPECT_EQ(t->getCurrentTrack()->asInt(), k.currentTrack);
        EXPECT_EQ(ZuiUndoRedoHook::structureChange, 1);
    }
    // Without an event source in the viewer.
    t->getTrackRange()->set("1-10");
    t->getCurrentTrack()->set(0);
    viewer->getPlug(ZuiPEvSrc)->set(static_cast<void*>(nullptr));
    c->track(1);
    EXPECT_TRUE(probe.seen.empty());
    // A tracker without tracks.
    ZuiTracker* empty = adopt(new ZuiTracker);
    ZuiTrackerControl* none = show(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->plugList().empty());
    none->track(1);
    none->processDelKey();
    none->processDelAllKey();
    ZuiTrackerControl::resetSearchArea(none, 0);
    EXPECT_EQ(empty->getTracking()->asInt(), 0);
}

// A failure under "stop" ends the run at the failing frame, with keys up to it: the plate
// jumps further than the search box reaches at frame 4.
TEST_F(TrackerControlTest, FailureStopsTheRun) {
    ZuiTracker* t = trackerOn(
        Bytes(Pan(blurredNoisePlate(kept, 5, 160, 120), "0.5*(time-1)+40*(time>=4)", "0", "0", "1", "0"), "1"));
    t->getTrackRange()->set("1-10");
    t->getFailureTolerance()->set(0.9f);
    setFrame(1);
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    c->track(1);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 4.0f);
    ZuiPlug* X = t->trackPlug(0, ZuiTracker::X);
    EXPECT_TRUE(keyedAt(X, 3));
    EXPECT_TRUE(keyedAt(X, 4));
    EXPECT_FALSE(keyedAt(X, 5));
}

// Inside a Stabilize that applies its transform each frame is evaluated twice, the second
// time with the node's tracking 0; without the transform, once.
TEST_F(TrackerControlTest, HolderEvaluatedAgain) {
    GenParams g;
    ZuiStabilize* s = adopt(new ZuiStabilize);
    s->getIn()->connect(makeGen(g)->getOut());
    ZuiTracker* t = s->getTracker();
    for (int i = 0; i < 4; i++) t->trackPlug(i, ZuiTracker::Visible)->set(0);
    t->getTrackRange()->set("1-3");
    RunProbe probe(doc, t);
    ZuiTrackerControl* c = show(s);
    ASSERT_NE(c, nullptr);
    for (int apply : {1, 0}) {
        SCOPED_TRACE(apply);
        probe.seen.clear();
        s->own(ZuiStabilize::ApplyTransform)->set(apply);
        setFrame(1);
        c->track(1);
        std::vector<std::pair<float, int>> seen;
        for (const RunProbe::Seen& k : probe.seen) seen.emplace_back(k.frame, k.holderTracking);
        const std::vector<std::pair<float, int>> twice = {{1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}};
        const std::vector<std::pair<float, int>> once = {{1, 1}, {2, 1}, {3, 1}};
        EXPECT_EQ(seen, apply ? twice : once);
    }
}

// zoomFactor and pointDisplay repaint the viewer and change nothing of the tracker; a new
// current track has its own five plugs registered.
TEST_F(TrackerControlTest, Notifications) {
    ZuiTracker* t = quietTracker();
    t->addTrackPoint();
    t->getCurrentTrack()->set(0);
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    const std::string before = save(doc);
    for (ZuiPlug* p : {c->zoomFactorPlug(), c->pointDisplayPlug()}) {
        SCOPED_TRACE(p->getName().text());
        src()->update();
        ASSERT_TRUE(viewer->getPlug(ZuiPUpdate)->isValid());
        p->set(p->asInt() + 1);
        EXPECT_FALSE(viewer->getPlug(ZuiPUpdate)->isValid());
    }
    EXPECT_EQ(save(doc), before);
    t->getCurrentTrack()->set(1);
    EXPECT_EQ(c->plugList(), (std::vector<ZuiPlug*>{t->trackPlug(1, ZuiTracker::CenterX), t->trackPlug(1, ZuiTracker::CenterY),
                                                    t->trackPlug(1, ZuiTracker::X), t->trackPlug(1, ZuiTracker::Y),
                                                    t->trackPlug(1, ZuiTracker::Correlation)}));
}

// The delete key: the reference frame leaves the current frame for the range's frame before
// it (t - 1 at or before the first frame or after the last), then the keys at the current
// frame go from the five registered curves only.
TEST_F(TrackerControlTest, DeleteKey) {
    const struct {
        float frame, reference;
        const char* range;
        float after;
    } cases[] = {{10, 10, "1-20", 9}, {10, 10, "1-20x3", 7}, {1, 1, "1-20", 0},  {25, 25, "1-20", 24},
                 {10, 12, "1-20", 12}, {10, 10, "1-10", 9},  {10, 10, "", 10}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.frame) + " " + std::to_string(k.reference) + " " + k.range);
        ZuiTracker* t = quietTracker();
        t->addTrackPoint();
        t->getCurrentTrack()->set(0);
        const ZuiTracker::PointPlug five[] = {ZuiTracker::CenterX, ZuiTracker::CenterY, ZuiTracker::X, ZuiTracker::Y,
                                              ZuiTracker::Correlation};
        const float at = k.frame;
        for (ZuiTracker::PointPlug p : five) key(t, 0, p, {{at - 1, 1}, {at, 2}, {at + 1, 3}});
        key(t, 0, ZuiTracker::Red, {{at, 0.5f}, {at + 1, 0.6f}});
        key(t, 1, ZuiTracker::X, {{at, 5}, {at + 1, 6}});
        ZuiTrackerControl* c = show(t);
        ASSERT_NE(c, nullptr);
        t->getTrackRange()->set(k.range);
        t->getReferenceFrame()->set(k.reference);
        setFrame(k.frame);
        c->processDelKey();
        EXPECT_EQ(t->getReferenceFrame()->asFloat(), k.after);
        for (ZuiTracker::PointPlug p : five) {
            EXPECT_FALSE(keyedAt(t->trackPlug(0, p), at)) << p;
            EXPECT_TRUE(keyedAt(t->trackPlug(0, p), at + 1)) << p;
        }
        EXPECT_TRUE(keyedAt(t->trackPlug(0, ZuiTracker::Red), at));
        EXPECT_TRUE(keyedAt(t->trackPlug(1, ZuiTracker::X), at));
    }
}

// Delete all keys at frame 30: the five plugs hold, as constants, their values there.
TEST_F(TrackerControlTest, DeleteAllKeys) {
    ZuiTracker* t = quietTracker();
    const ZuiTracker::PointPlug five[] = {ZuiTracker::CenterX, ZuiTracker::CenterY, ZuiTracker::X, ZuiTracker::Y,
                                          ZuiTracker::Correlation};
    for (ZuiTracker::PointPlug p : five) key(t, 0, p, {{10, 20}, {50, 60}});
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    setFrame(30);
    std::vector<float> at30;
    for (ZuiTracker::PointPlug p : five) at30.push_back(t->trackPlug(0, p)->asFloat());
    c->processDelAllKey();
    for (size_t i = 0; i < 5; i++) {
        ZuiPlug* p = t->trackPlug(0, five[i]);
        EXPECT_FALSE(p->isExpression()) << p->getName().text();
        EXPECT_EQ(p->asFloat(), at30[i]);
        EXPECT_EQ(p->asFloat(10.0f), at30[i]);
    }
}

// Both deletions leave a Stabilize's updateTrackLocation up to date.
TEST_F(TrackerControlTest, DeletionsRefreshTheHolder) {
    GenParams g;
    ZuiStabilize* s = adopt(new ZuiStabilize);
    s->getIn()->connect(makeGen(g)->getOut());
    ZuiTracker* t = s->getTracker();
    key(t, 0, ZuiTracker::X, {{5, 20}, {9, 30}});
    ZuiTrackerControl* c = show(s);
    ASSERT_NE(c, nullptr);
    ZuiPlug* location = s->own(ZuiStabilize::UpdateTrackLocation);
    setFrame(5);
    for (int all : {0, 1}) {
        SCOPED_TRACE(all);
        location->unset();
        ASSERT_FALSE(location->isValid());
        if (all)
            c->processDelAllKey();
        else
            c->processDelKey();
        EXPECT_TRUE(location->isValid());
    }
}

// The reset centres the pattern box on the track's position at the reference frame and moves
// the search box by as much; the centre then follows the track.
TEST_F(TrackerControlTest, ResetSearchArea) {
    ZuiTracker* t = quietTracker();
    const struct {
        ZuiTracker::PointPlug plug;
        float value, after;
    } boxes[] = {{ZuiTracker::Left, 90, 110},       {ZuiTracker::Right, 110, 130},    {ZuiTracker::Bottom, 40, 45},
                 {ZuiTracker::Top, 60, 65},          {ZuiTracker::LeftSearch, 80, 100}, {ZuiTracker::RightSearch, 120, 140},
                 {ZuiTracker::BottomSearch, 30, 35}, {ZuiTracker::TopSearch, 70, 75}};
    // The boxes placed once the reference frame is where it stays (the boxes follow the
    // centre when it moves).
    t->getReferenceFrame()->set(4.0f);
    t->getComputeSeachPos()->asVoid();
    key(t, 0, ZuiTracker::X, {{4, 120}, {8, 130}});
    key(t, 0, ZuiTracker::Y, {{4, 55}, {8, 50}});
    for (const auto& b : boxes) t->trackPlug(0, b.plug)->set(b.value);
    setFrame(4);
    ZuiTrackerControl* c = show(t);
    ASSERT_NE(c, nullptr);
    ZuiTest::click(ZuiTest::find("ZuiViewCtrl > ZuiButton[help=reset current track search area]"));
    for (const auto& b : boxes) EXPECT_EQ(t->trackPlug(0, b.plug)->asFloat(), b.after) << b.plug;
    EXPECT_EQ(t->trackPlug(0, ZuiTracker::CenterX)->asExpr(), t->trackPlug(0, ZuiTracker::X)->asExpr());
    EXPECT_EQ(t->trackPlug(0, ZuiTracker::CenterY)->asExpr(), t->trackPlug(0, ZuiTracker::Y)->asExpr());
    EXPECT_EQ(t->trackPlug(0, ZuiTracker::CenterX)->asFloat(8.0f), 130.0f);
}

} // namespace
