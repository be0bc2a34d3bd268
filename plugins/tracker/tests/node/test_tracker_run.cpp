// The Tracker's tracking run, driven by the viewer's overlay control (tracking on, the
// reference frame at the start, each frame of the document rendered, then the results keyed
// and the engines freed): accuracy on a plate moved by fractional pans, the curves it leaves,
// the same keys as frames driven by hand, the region grabbed and the output cut, the
// sub-pixel steps, and the steps refused.
#include "ZuiBlur.h"
#include "ZuiBytes.h"
#include "ZuiCmplr.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiMDA.h"
#include "ZuiSetDOD.h"
#include "ZuiTracker.h"
#include "ZuiMove.h"
#include "ZuiTransforms.h"
#include "overlay_kit.h"
#include "plate_kit.h"

#include <algorithm>
#include <functional>

#include <cmath>
#include <list>

namespace {

class TrackerRunTest : public OverlayFxTest {
protected:
    static constexpr int W = 480, H = 360;

    // Seeded noise blurred to a correlation length of about two pixels, held in memory.
    ZuiIPlug* plate() { return blurredNoisePlate(kept, 77, W, H); }
    // A tracker of the document (whose frames evaluate it).
    ZuiTracker* tracker(ZuiPlug* in) {
        return adopt(dynamic_cast<ZuiTracker*>(Tracker(10, in, "1-12", "1/16", "luminance", "0.75",
                                                       "use start frame", "0.5", "stop", "0", "1")
                                                   ->getOwner()));
    }
    // A run over frames from..to, as the viewer's track-forward button runs it: the track
    // range from..to, the current frame `from`. Answers the frames tracked (the run ends
    // with the reference frame on the last); corrs, when given, gets track1's correlation
    // after each of them.
    int run(ZuiTracker* t, int from, int to, std::vector<float>* corrs = nullptr) {
        t->getTrackRange()->set(ZuiName::sprintf("%d-%d", from, to));
        setFrame(float(from));
        ZuiTrackerControl* c = show(t, 64, 48);
        EXPECT_NE(c, nullptr);
        if (!c) return 0;
        CorrelationProbe* probe = corrs ? new CorrelationProbe(doc, t, *corrs) : nullptr;
        c->track(1);
        delete probe;
        return int(t->getReferenceFrame()->asFloat()) - from + 1;
    }
    // After the tracker in the document's frames (a later child), notes track1's correlation
    // after each tracked frame.
    class CorrelationProbe : public ZuiNode {
    public:
        CorrelationProbe(ZuiScript* doc, ZuiTracker* t, std::vector<float>& out) : m_tracker(t), m_out(out) {
            setParent(doc);
        }
        int endExec() override {
            if (m_tracker->getTracking()->asInt() != 0)
                m_out.push_back(m_tracker->getPlug(ZuiName("track1Correlation"))->asFloat());
            return ZuiNode::endExec();
        }

    private:
        ZuiTracker* m_tracker;
        std::vector<float>& m_out;
    };
    // The same frames driven by hand, as a render driver would: tracking on, the reference
    // frame at the start, each frame's pass through the node, then the results keyed and the
    // engines freed. Answers the frames tracked.
    int runByHand(ZuiTracker* t, int from, int to) {
        t->getTracking()->set(1);
        t->getReferenceFrame()->set(float(from));
        t->getComputeSeachPos()->asVoid();
        Puller& view = *new Puller(t->getOut());
        int frames = 0;
        for (int f = from; f <= to; f++) {
            ZuiNode::clearInterrupt();
            setFrame(float(f));
            t->setTimeOffset(0);
            t->bgnExec();
            view.begin(ZuiIRect(0, 0, 8, 8), 15, float(f));
            EXPECT_TRUE(view.pullAll());
            t->endExec();
            frames++;
            if (t->fail() && t->getFailureBehavior()->asString() == ZuiName("stop")) break;
        }
        t->getTracking()->set(0);
        t->setTrackKeys();
        t->clearTrackBuffers();
        return frames;
    }
    std::list<std::vector<float>> kept;
};

// A plate panned by fractional amounts: every key within a tenth of a pixel of the truth.
TEST_F(TrackerRunTest, FollowsFractionalPans) {
    ZuiIPlug* moved = Pan(plate(), "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0");
    ZuiTracker* t = tracker(Bytes(moved, "1"));
    ZuiPlug* X = t->getPlug(ZuiName("track1X"));
    ZuiPlug* Y = t->getPlug(ZuiName("track1Y"));
    EXPECT_EQ(run(t, 1, 12), 12);
    // Every key of X and Y. (The first step's key replaces the plugs' expressions by a value,
    // so the reference frame has none.)
    ZuiCurve* cx = ZuiCurveManager::getCurve(X->getLogicalUpdater(), 0);
    ZuiCurve* cy = ZuiCurveManager::getCurve(Y->getLogicalUpdater(), 0);
    ASSERT_TRUE(cx && cy);
    EXPECT_EQ(cx->getNbCVs(), 11);
    double worst = 0, sum = 0;
    for (int f = 2; f <= 12; f++) {
        ASSERT_TRUE(cx->getCV(f) && cy->getCV(f)) << f;
        const double ex = cx->getCV(f)->val - (240 + 0.37 * (f - 1));
        const double ey = cy->getCV(f)->val - (180 - 0.23 * (f - 1));
        worst = std::max(worst, std::hypot(ex, ey));
        sum += std::hypot(ex, ey);
        EXPECT_GT(t->getPlug(ZuiName("track1Correlation"))->asFloat(float(f)), 0.9f) << f;
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_LT(sum / 11, 0.05);
    // Curves of "Linear": X, Y and the centre keep their slope past the ends, the
    // correlation its value; the run's lists are empty again.
    EXPECT_EQ(std::string(X->asExpr().text()).rfind("Linear(1,", 0), 0u) << X->asExpr().text();
    EXPECT_EQ(std::string(t->getPlug(ZuiName("track1CenterY"))->asExpr().text()).rfind("Linear(1,", 0), 0u);
    EXPECT_EQ(std::string(t->getPlug(ZuiName("track1Correlation"))->asExpr().text()).rfind("Linear(0,", 0), 0u);
    EXPECT_EQ(t->runEngines(), 0);
    EXPECT_EQ(t->runResults(), 0);
    EXPECT_EQ(t->runSavedTexts(), 0);
}

// The viewer's run keys a sequence as driving its frames by hand does.
TEST_F(TrackerRunTest, TheViewersRunKeysAsDrivingTheFramesByHand) {
    // Two plates of the same pixels: the pulling node of the run by hand stays on a source
    // of its own.
    auto moved = [this] { return Bytes(Pan(plate(), "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1"); };
    ZuiTracker* byHand = tracker(moved());
    ZuiTracker* viewed = tracker(moved());
    EXPECT_EQ(runByHand(byHand, 1, 8), 8);
    EXPECT_EQ(run(viewed, 1, 8), 8);
    for (const char* plug : {"track1X", "track1Y", "track1Correlation", "track1CenterX", "track1CenterY"}) {
        SCOPED_TRACE(plug);
        ZuiCurve* a = ZuiCurveManager::getCurve(byHand->getPlug(ZuiName(plug))->getLogicalUpdater(), 0);
        ZuiCurve* b = ZuiCurveManager::getCurve(viewed->getPlug(ZuiName(plug))->getLogicalUpdater(), 0);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->getCVs().getCount(), b->getCVs().getCount());
        for (int f = 1; f <= 8; f++) {
            ASSERT_EQ(a->getCV(f) != nullptr, b->getCV(f) != nullptr) << f;
            if (a->getCV(f)) {
                EXPECT_EQ(a->getCV(f)->val, b->getCV(f)->val) << f;
            }
        }
    }
}

// While tracking, the region of the visible tracks' search boxes is grabbed (in the pixels of
// the processed image); with limitProcessing the output is cut to it; nothing outside a run
// or in the field pass.
TEST_F(TrackerRunTest, RegionGrabbedAndOutputCut) {
    GenParams g;
    g.width = 400;
    g.height = 200;
    TestGen* source = makeGen(g);
    ZuiTracker* t = tracker(source->getOut());
    t->addTrackPoint();
    const struct {
        int track;
        float l, r;
    } boxes[] = {{0, 100, 150}, {1, 300, 340}};
    for (const auto& b : boxes) {
        t->trackPlug(b.track, ZuiTracker::LeftSearch)->set(b.l);
        t->trackPlug(b.track, ZuiTracker::RightSearch)->set(b.r);
        t->trackPlug(b.track, ZuiTracker::BottomSearch)->set(20.0f);
        t->trackPlug(b.track, ZuiTracker::TopSearch)->set(80.0f);
    }
    EXPECT_EQ(t->getSeqIn()->getRoi(), ZuiIRect());
    EXPECT_EQ(t->getSeqIn()->getMask(), 0);
    t->getTracking()->set(1);
    EXPECT_EQ(t->getSeqIn()->getRoi(), ZuiIRect(100, 20, 340, 80));
    EXPECT_EQ(t->getSeqIn()->getMask(), 15);
    ZuiPlug* field = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
    field->set(1);
    EXPECT_EQ(t->getSeqIn()->getRoi(), ZuiIRect());
    field->set(0);
    t->getSettings()->xPixelUnit()->set(0.5f);
    EXPECT_EQ(t->getSeqIn()->getRoi().x1, 50);
    EXPECT_EQ(t->getSeqIn()->getRoi().x2, 170);
    t->getSettings()->xPixelUnit()->set(1.0f);
    // The output's cut.
    EXPECT_EQ(t->getOut()->getCacheId(), source->getOut()->getCacheId());
    t->getLimitProcessing()->set(1);
    EXPECT_NE(t->getOut()->getCacheId(), source->getOut()->getCacheId());
    EXPECT_EQ(t->getOut()->getCacheId(),
              ZuiFx::makeIdentity("Tracker(%s,%s)", source->getOut()->getCacheId().text(),
                                  t->getSetDodNode()->getOut()->getCacheId().text()));
    EXPECT_EQ(t->getOut()->getDod(), ZuiIRect(100, 20, 340, 80));
    // No visible track: nothing grabbed or cut.
    for (int i = 0; i < 2; i++) t->trackPlug(i, ZuiTracker::Visible)->set(0);
    t->getTracking()->set(0);
    t->getTracking()->set(1);
    EXPECT_EQ(t->getSeqIn()->getRoi(), ZuiIRect());
    EXPECT_EQ(t->getOut()->getCacheId(), source->getOut()->getCacheId());
    t->getTracking()->set(0);
}

// A frame rendered twice is tracked once.
TEST_F(TrackerRunTest, FrameRenderedTwiceTrackedOnce) {
    ZuiTracker* t = tracker(Bytes(Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0"), "1"));
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    Puller& view = *new Puller(t->getOut());
    const int counts[] = {1, 1, 2, 2};
    const int frames[] = {1, 1, 2, 2};
    for (int i = 0; i < 4; i++) {
        doc->getPlug(ZuiName("time"))->set(float(frames[i]));
        t->bgnExec();
        view.begin(ZuiIRect(0, 0, 8, 8), 15, float(frames[i]));
        view.pullAll();
        t->endExec();
        EXPECT_EQ(t->runResults(), counts[i]) << i;
    }
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();
}

// A soft dot rotated and scaled about a point 50 pixels away: every key of the point within a
// tenth of a pixel of the dot's centre as the transform's matrix takes it.
TEST_F(TrackerRunTest, FollowsRotationsAndScales) {
    const double cx = 240, cy = 180; // the dot's centre, the tracker's default point
    const std::vector<float> px = softDotPixels(W, H, {{cx, cy}}, 3.0);
    const struct {
        const char* what;
        std::function<ZuiIPlug*(ZuiIPlug*)> make;
    } cases[] = {
        {"rotate", [](ZuiIPlug* in) { return Rotate(in, "0.9*(time-1)", "1", "270", "220", "0", "1", "0"); }},
        {"scale", [](ZuiIPlug* in) { return Scale(in, "1-0.009*(time-1)", "1-0.009*(time-1)", "270", "220", "0", "1", "0"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiIPlug* moved = c.make(memoryPlate(kept, px, W, H));
        ZuiMove* move = dynamic_cast<ZuiMove*>(moved->getOwner());
        ASSERT_NE(move, nullptr);
        ZuiTracker* t = tracker(Bytes(moved, "1"));
        EXPECT_EQ(run(t, 1, 12), 12);
        ZuiCurve* kx = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
        ZuiCurve* ky = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1Y"))->getLogicalUpdater(), 0);
        ASSERT_TRUE(kx && ky);
        for (int f = 2; f <= 12; f++) {
            ASSERT_TRUE(kx->getCV(f) && ky->getCV(f)) << f;
            move->getOut()->time()->set(float(f));
            ZuiM4d m;
            move->evalMatrix(m, 0, 0);
            const double tx = m[0] * cx + m[1] * cy + m[3], ty = m[4] * cx + m[5] * cy + m[7];
            EXPECT_NEAR(kx->getCV(f)->val, tx, 0.1) << f;
            EXPECT_NEAR(ky->getCV(f)->val, ty, 0.1) << f;
        }
    }
}

// The reference behaviours: "update from keyframes" never writes the centre (no CenterX keys
// come of the run); a predicting failure behaviour moves nothing on the first frame after the
// reference.
TEST_F(TrackerRunTest, ReferenceAndFailureBehaviours) {
    ZuiTracker* keyed = tracker(Bytes(Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0"), "1"));
    keyed->getReferenceBehavior()->set("update from keyframes");
    ZuiPlug* cxp = keyed->getPlug(ZuiName("track1CenterX"));
    cxp->set("Linear(1,240@1,245.5@12)");
    const std::string before = cxp->asExpr().text();
    run(keyed, 1, 6);
    EXPECT_EQ(std::string(cxp->asExpr().text()).find("@2,"), std::string::npos) << cxp->asExpr().text();
    EXPECT_NE(std::string(cxp->asExpr().text()).find("245.5@12"), std::string::npos);
    // Predicting with a tolerance no correlation reaches: the first step after the reference
    // has no earlier motion to repeat.
    ZuiTracker* p = tracker(Bytes(Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0"), "1"));
    p->getFailureBehavior()->set("predict location and create key");
    p->getFailureTolerance()->set(2.0f);
    run(p, 1, 3);
    ZuiCurve* kx = ZuiCurveManager::getCurve(p->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ASSERT_TRUE(kx && kx->getCV(2));
    EXPECT_EQ(kx->getCV(2)->val, 240.0);
}

// A search box that surrounds the pattern box but is too small for the engine: the set-up
// failure is reported once for the run, with the track's name, and the track is refused on
// the later frames.
TEST_F(TrackerRunTest, EngineSetUpFailureReportedOnce) {
    ZuiTracker* t = tracker(Bytes(Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0"), "1"));
    t->nameP(0)->set("corner");
    for (auto e : {std::pair<ZuiTracker::PointPlug, float>{ZuiTracker::Left, 230},
                   {ZuiTracker::Right, 250}, {ZuiTracker::LeftSearch, 229},
                   {ZuiTracker::RightSearch, 251}})
        t->trackPlug(0, e.first)->set(e.second);
    MessageCapture m;
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    Puller& view = *new Puller(t->getOut());
    for (int f = 1; f <= 4; f++) {
        doc->getPlug(ZuiName("time"))->set(float(f));
        t->bgnExec();
        view.begin(ZuiIRect(0, 0, 8, 8), 15, float(f));
        view.pullAll();
        t->endExec();
    }
    const std::string text = m.text();
    const std::string said = "track corner: search window must be larger than pattern";
    const size_t at = text.find(said);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(said, at + said.size()), std::string::npos) << text;
    EXPECT_EQ(t->runResults(), 1); // the reference frame's record only
    EXPECT_EQ(t->getPlug(ZuiName("cornerCorrelation"))->asFloat(), 0.0f);
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();
}

// A grab region of more than a gigabyte is refused with a message, and nothing is grabbed.
TEST_F(TrackerRunTest, HugeRegionRefused) {
    GenParams g;
    g.width = 40;
    g.height = 30;
    ZuiTracker* t = tracker(makeGen(g)->getOut());
    t->pLeftSearch()->set(-1e6f);
    t->pRightSearch()->set(1e6f);
    t->pBottomSearch()->set(-1e5f);
    t->pTopSearch()->set(1e5f);
    t->getTracking()->set(1);
    MessageCapture m;
    t->getComputeSeqBuf()->asVoid();
    EXPECT_NE(m.text().find("is too large"), std::string::npos) << m.text();
    EXPECT_EQ(t->getSeqBuf().colorPtr, nullptr);
    t->getTracking()->set(0);
}

// When the pattern is taken again: a dot that keeps shrinking matches its last frame better
// when the pattern is taken at every frame than when it stays that of the start frame; the
// tolerance rules take it again at every frame or never, as the correlation compares.
TEST_F(TrackerRunTest, PatternTakenAgainByTheReferenceBehaviour) {
    const std::vector<float> px = softDotPixels(W, H, {{240, 180}}, 4.0);
    const struct {
        const char* behaviour;
        float tolerance;
        bool again; // the pattern is taken at every frame
    } cases[] = {
        {"use start frame", 0.75f, false},
        {"update every frame", 0.75f, true},
        {"update if above reference tolerance", 0.0f, true},
        {"update if above reference tolerance", 2.0f, false},
        {"update if below reference tolerance", 2.0f, true},
        {"update if below reference tolerance", -2.0f, false},
        {"anything else", 0.75f, false},
    };
    float fixed = -1, renewed = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.behaviour) + " " + std::to_string(c.tolerance));
        ZuiIPlug* shrinking =
            Scale(memoryPlate(kept, px, W, H), "1-0.04*(time-1)", "1-0.04*(time-1)", "240", "180", "0", "1", "0");
        ZuiTracker* t = tracker(Bytes(shrinking, "1"));
        t->getReferenceBehavior()->set(c.behaviour);
        t->getReferenceTolerance()->set(c.tolerance);
        run(t, 1, 8);
        const float last = t->getPlug(ZuiName("track1Correlation"))->asFloat(8.0f);
        if (c.again) {
            if (renewed < 0) renewed = last;
            EXPECT_FLOAT_EQ(last, renewed);
        } else {
            if (fixed < 0) fixed = last;
            EXPECT_FLOAT_EQ(last, fixed);
        }
        // The case's tracker leaves the document: every frame of a later case's run would
        // render it again, each case adding one to all that follow.
        t->setParent(top);
    }
    EXPECT_GT(renewed, fixed);
}

TEST_F(TrackerRunTest, SubPixelSteps) {
    const struct {
        const char* text;
        float step;
    } cases[] = {{"1", 1},        {"1/16", 0.0625f}, {"x/8", 0.125f}, {"1/2/4", 0.25f},
                 {"16", 1},       {"1/0", 1},        {"1/-4", 1},     {"1/abc", 1},
                 {"1/99999999999", 1}, {"", 1}};
    for (const auto& c : cases) EXPECT_EQ(ZuiTracker::subPixelStep(c.text), c.step) << c.text;
}

// A track whose search box does not surround its pattern box is refused at every frame:
// correlation 0, nothing recorded; a correlation equal to the tolerance is keyed.
TEST_F(TrackerRunTest, RefusedStepsAndTheTolerance) {
    ZuiIPlug* moved = Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0");
    ZuiTracker* t = tracker(Bytes(moved, "1"));
    ZuiPlug* ls = t->getPlug(ZuiName("track1LeftSearch"));
    ls->set(float(t->getPlug(ZuiName("track1Left"))->asInt()));
    MessageCapture m;
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    Puller& view = *new Puller(t->getOut());
    for (int f = 1; f <= 3; f++) {
        doc->getPlug(ZuiName("time"))->set(float(f));
        t->bgnExec();
        view.begin(ZuiIRect(0, 0, 8, 8), 15, float(f));
        view.pullAll();
        t->endExec();
        EXPECT_EQ(t->getPlug(ZuiName("track1Correlation"))->asFloat(), 0.0f);
        EXPECT_EQ(t->runResults(), 0);
    }
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();
    // Tolerance: a frame whose correlation equals failureTolerance is keyed even when the
    // failing frames get no keys.
    ZuiTracker* u = tracker(Bytes(Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0"), "1"));
    u->getFailureBehavior()->set("predict location and don't create key");
    u->getFailureTolerance()->set(1.5f); // above any correlation: no X keys but the reference's
    run(u, 1, 4);
    ZuiCurve* cx = ZuiCurveManager::getCurve(u->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ASSERT_NE(cx, nullptr);
    EXPECT_EQ(cx->getCV(3), nullptr);
    ZuiCurve* cc = ZuiCurveManager::getCurve(u->getPlug(ZuiName("track1CenterX"))->getLogicalUpdater(), 0);
    ASSERT_NE(cc, nullptr);
    EXPECT_NE(cc->getCV(3), nullptr);
}

// At pixel units of 0.5 (two image units a pixel) the run keys every frame. The search box
// is an odd number of units wide, so its width in pixels changes by one as it moves by whole
// units; the engine keeps the size it was set up with. Box edges are taken to pixels by
// truncation, so a box standing on an odd unit is read half a pixel off: the point is
// followed to within a little more than half a pixel (one image unit and the match's error).
TEST_F(TrackerRunTest, HalfPixelUnits) {
    ZuiTracker* t =
        tracker(Bytes(Pan(plate(), "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1"));
    t->getSettings()->xPixelUnit()->set(0.5f);
    t->getSettings()->yPixelUnit()->set(0.5f);
    t->getPlug(ZuiName("track1RightSearch"))->set("width/2+height/15+1");
    // The default point is the middle of the 960 x 720 units of the plate.
    EXPECT_EQ(t->getPlug(ZuiName("track1X"))->asFloat(), 480.0f);
    EXPECT_EQ(t->getPlug(ZuiName("track1Y"))->asFloat(), 360.0f);
    MessageCapture m;
    EXPECT_EQ(run(t, 1, 12), 12);
    EXPECT_EQ(m.text(), "");
    ZuiCurve* cx = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ZuiCurve* cy = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1Y"))->getLogicalUpdater(), 0);
    ASSERT_TRUE(cx && cy);
    for (int f = 2; f <= 12; f++) {
        ASSERT_TRUE(cx->getCV(f) && cy->getCV(f)) << f;
        EXPECT_NEAR(cx->getCV(f)->val, 480 + 2 * 0.37 * (f - 1), 1.25) << f;
        EXPECT_NEAR(cy->getCV(f)->val, 360 - 2 * 0.23 * (f - 1), 1.25) << f;
        EXPECT_GT(t->getPlug(ZuiName("track1Correlation"))->asFloat(float(f)), 0.9f) << f;
    }
}

// A correlation exactly equal to the reference tolerance takes the pattern again under
// "update if above reference tolerance" and not under "update if below reference tolerance":
// on the shrinking dot, frame 3 then matches as with a pattern taken at frame 2 (every frame)
// or at frame 1 (the start frame).
TEST_F(TrackerRunTest, ReferenceToleranceEquality) {
    const std::vector<float> px = softDotPixels(W, H, {{240, 180}}, 4.0);
    auto third = [&](const char* behaviour, float tolerance, float* second) {
        ZuiIPlug* shrinking =
            Scale(memoryPlate(kept, px, W, H), "1-0.04*(time-1)", "1-0.04*(time-1)", "240", "180", "0", "1", "0");
        ZuiTracker* t = tracker(Bytes(shrinking, "1"));
        t->getReferenceBehavior()->set(behaviour);
        t->getReferenceTolerance()->set(tolerance);
        std::vector<float> c;
        run(t, 1, 3, &c);
        if (second) *second = c[1];
        return c[2];
    };
    float c2 = 0;
    const float fixed = third("use start frame", 0.75f, &c2);
    const float renewed = third("update every frame", 0.75f, nullptr);
    ASSERT_NE(fixed, renewed);
    ASSERT_LT(c2, 1.0f);
    EXPECT_EQ(third("update if above reference tolerance", c2, nullptr), renewed);
    EXPECT_EQ(third("update if below reference tolerance", c2, nullptr), fixed);
}

// A correlation exactly equal to failureTolerance is no failure: under "stop" the run goes on
// past that frame (the point keeps its place there, as the correlation is not above the
// tolerance), and under "predict location and don't create key" the frame is keyed.
TEST_F(TrackerRunTest, FailureToleranceEquality) {
    auto make = [this] {
        return tracker(Bytes(Pan(plate(), "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1"));
    };
    std::vector<float> c;
    run(make(), 1, 5, &c);
    // The lowest correlation of frames 2..5, and its frame.
    const int at = int(std::min_element(c.begin() + 1, c.end()) - c.begin()) + 1;
    const float low = c[size_t(at - 1)];
    ZuiTracker* stop = make();
    stop->getFailureTolerance()->set(low);
    std::vector<float> d;
    EXPECT_EQ(run(stop, 1, at + 1, &d), at + 1);
    EXPECT_EQ(d[size_t(at - 1)], low);
    ZuiCurve* sx = ZuiCurveManager::getCurve(stop->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ASSERT_TRUE(sx && sx->getCV(at) && sx->getCV(at - 1 > 1 ? at - 1 : 2));
    if (at > 2) {
        EXPECT_EQ(sx->getCV(at)->val, sx->getCV(at - 1)->val);
    } else {
        EXPECT_EQ(sx->getCV(at)->val, 240.0);
    }
    ZuiTracker* predict = make();
    predict->getFailureBehavior()->set("predict location and don't create key");
    predict->getFailureTolerance()->set(low);
    run(predict, 1, at);
    ZuiCurve* px = ZuiCurveManager::getCurve(predict->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ASSERT_NE(px, nullptr);
    EXPECT_NE(px->getCV(at), nullptr);
}

// The per-track entries of a run belong to their track: a track refused at the reference
// frame does not disturb the tracks after it, and a track made visible during the run is
// refused (correlation 0, no record) while the others go on.
TEST_F(TrackerRunTest, TracksRefusedOrMadeVisibleDuringTheRun) {
    ZuiTracker* t =
        tracker(Bytes(Pan(plate(), "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1"));
    t->addTrackPoint(); // track2, the same boxes
    t->addTrackPoint(); // track3, made visible at frame 3
    // track1's search box no wider than its pattern box on the left: refused at every frame.
    t->trackPlug(0, ZuiTracker::LeftSearch)->set("width/2-height/30");
    t->trackPlug(2, ZuiTracker::Visible)->set(0);
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    Puller& view = *new Puller(t->getOut());
    for (int f = 1; f <= 6; f++) {
        if (f == 3) t->trackPlug(2, ZuiTracker::Visible)->set(1);
        doc->getPlug(ZuiName("time"))->set(float(f));
        t->bgnExec();
        view.begin(ZuiIRect(0, 0, 8, 8), 15, float(f));
        EXPECT_TRUE(view.pullAll());
        t->endExec();
        EXPECT_EQ(t->runResults(), f) << f; // track2's records only
        EXPECT_EQ(t->trackPlug(0, ZuiTracker::Correlation)->asFloat(), 0.0f);
        if (f >= 3) {
            EXPECT_EQ(t->trackPlug(2, ZuiTracker::Correlation)->asFloat(), 0.0f);
        }
    }
    EXPECT_EQ(t->runEngines(), 1);
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();
    ZuiCurve* cx = ZuiCurveManager::getCurve(t->trackPlug(1, ZuiTracker::X)->getLogicalUpdater(), 0);
    ASSERT_NE(cx, nullptr);
    for (int f = 2; f <= 6; f++) {
        ASSERT_NE(cx->getCV(f), nullptr) << f;
        EXPECT_NEAR(cx->getCV(f)->val, 240 + 0.37 * (f - 1), 0.1) << f;
    }
}

// Without a "Linear" curve type the results are still keyed; the curves keep their own type
// and a warning says so.
TEST_F(TrackerRunTest, LinearMissingKeepsTheCurveType) {
    ZuiCmplr::initialize(); // the start-up code registers "Linear"
    auto& types = ZuiCurveType::CurveList::curves();
    ZuiCurveType* linear = ZuiCurveType::refCurveType(ZuiName("Linear"));
    ASSERT_NE(linear, nullptr);
    unsigned place = 0;
    while (types[place] != linear) place++;
    types.removeByIndex(place);
    ZuiTracker* t = tracker(Bytes(Pan(plate(), "0.5*(time-1)", "0", "0", "1", "0"), "1"));
    MessageCapture m;
    run(t, 1, 3);
    types.insert(linear, int(place));
    EXPECT_NE(m.text().find("no curve type \"Linear\""), std::string::npos) << m.text();
    ZuiCurve* cx = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
    ASSERT_TRUE(cx && cx->getCV(3));
    EXPECT_NE(cx->type(), linear);
    EXPECT_EQ(std::string(t->getPlug(ZuiName("track1X"))->asExpr().text()).find("Linear"),
              std::string::npos);
}

// A saved track (its point as plain numbers, as saved scripts write it) tracked again: the
// reference frame's record replaces the number by a value, every later frame is keyed, as
// for a point given by expressions.
TEST_F(TrackerRunTest, SavedTrackKeysEveryFrameAfterTheReference) {
    const char* centre[][2] = {{"160", "120"}, {"width/2", "height/2"}};
    for (const auto& c : centre) {
        SCOPED_TRACE(c[0]);
        ZuiIPlug* in = Bytes(Pan(blurredNoisePlate(kept, 77, 320, 240), "0.5*(time-1)", "0", "0",
                                 "1", "0"),
                             "1");
        ZuiTracker* t = adopt(dynamic_cast<ZuiTracker*>(
            Tracker(26, in, "1-3", "1/16", "luminance", "0.75", "use start frame", "0.5",
                    "predict location and don't create key", "0", "1", "track1", c[0], c[1],
                    "1", "148", "173", "108", "133", "130", "191", "90", "151", c[0], c[1], "1",
                    "1")
                ->getOwner()));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(run(t, 1, 3), 3);
        for (const char* plug : {"track1X", "track1Y", "track1CenterX", "track1Correlation"}) {
            ZuiPlug* p = t->getPlug(ZuiName(plug));
            ZuiCurve* k = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 0);
            ASSERT_NE(k, nullptr) << plug;
            EXPECT_EQ(k->getNbCVs(), 2) << plug << " " << p->asExpr().text();
            EXPECT_TRUE(k->getCV(2) && k->getCV(3)) << plug << " " << p->asExpr().text();
        }
        ZuiCurve* kx = ZuiCurveManager::getCurve(t->getPlug(ZuiName("track1X"))->getLogicalUpdater(), 0);
        ASSERT_TRUE(kx && kx->getCV(2) && kx->getCV(3));
        EXPECT_NEAR(kx->getCV(2)->val, 160.5, 0.1);
        EXPECT_NEAR(kx->getCV(3)->val, 161, 0.1);
    }
}

} // namespace
