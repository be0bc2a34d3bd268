// The MatchMove node evaluated on reading its output's identity: the expressions and the
// move's parameters by track type, the transform switch and the visible tracks, the composite
// and the output switch by output type, the track copies and tracking, the identity texts;
// and the pixels: a foreground dot laid over the background where the track took it, and four
// source points carried onto four tracked points.
#include "ZuiAtop.h"
#include "ZuiDiadic.h"
#include "ZuiMatchMove.h"
#include "ZuiMove.h"
#include "ZuiSelect.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "plate_kit.h"
#include "script_kit.h"

#include <cmath>
#include <list>
#include <string>
#include <vector>

namespace {

class MatchMoveEvalTest : public ScriptFxTest {
protected:
    // A node from the short form: tracks (10, 12), (40, 12), (40, 24), (10, 24), sources at
    // the foreground's corners, reference frame 1.
    ZuiMatchMove* node(const char* apply, const char* type, const char* ax, const char* ay,
                       const char* as, const char* ar, const char* output = "Over") {
        GenParams g;
        g.width = 40;
        g.height = 20;
        GenParams b;
        b.width = 60;
        b.height = 30;
        ZuiPlug* out = MatchMove(32, makeGen(g)->getOut(), makeGen(b)->getOut(), apply, type, "10",
                                 "12", ax, ay, "40", "12", as, ar, "40", "24", "10", "24", "0", "0",
                                 "40", "0", "40", "20", "0", "20", "default", "default", "0", "1",
                                 "0", "1", output, "0");
        return dynamic_cast<ZuiMatchMove*>(out->getOwner());
    }
    static ZuiName idOf(ZuiNode* n) { return ZuiIPlug::cast(n->getOutput())->getCacheId(); }
    static void expectVisible(ZuiMatchMove* m, std::vector<int> v) {
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(m->own(ZuiMatchMove::VisibleTrack1 + i)->asInt(), v[size_t(i)]) << i;
        }
    }
    // The seven-field identity of the one- and two-point types.
    static ZuiName shortId(ZuiMatchMove* m, const ZuiName& move, const char* output, int clip) {
        return ZuiName::sprintf("MatchMove(%s,%s,%s,%s,%s,%d)", m->getIn()->getCacheId().text(),
                                m->getBackground()->getCacheId().text(),
                                idOf(m->getTracker()).text(), move.text(), output, clip)
            .compress();
    }
};

const char* const twoPointX =
    "track1X-(track1X@@refFrame)+((track2X-(track2X@@refFrame))-(track1X-(track1X@@refFrame)))/2.f";
const char* const twoPointRotate =
    "atan2d((track2Y-track1Y),(track2X-track1X))-(atan2d(((track2Y@@refFrame)-(track1Y@@refFrame)),"
    "((track2X@@refFrame)-(track1X@@refFrame))))";
const char* const twoPointScale =
    "sqrt(((track2X-track1X)*(track2X-track1X)) +((track2Y-track1Y)*(track2Y-track1Y))) "
    "/sqrt(((track2X@@refFrame) -(track1X@@refFrame))*((track2X@@refFrame) -(track1X@@refFrame))"
    "+((track2Y@@refFrame) -(track1Y@@refFrame))*((track2Y@@refFrame) -(track1Y@@refFrame)))";

TEST_F(MatchMoveEvalTest, OnePoint) {
    ZuiMatchMove* m = node("1", "1 point", "1", "0", "0", "0");
    // The creator leaves the transform in place: the move holds the text before any read.
    ZuiMove2D* move = m->getMoveNode();
    EXPECT_EQ(move->getXPan()->asExpr(), ZuiName("track1X-(track1X@@refFrame)"));
    const ZuiName id = m->getOut()->getCacheId();
    EXPECT_EQ(m->own(ZuiMatchMove::XShift)->asExpr(), ZuiName("track1X-(track1X@@refFrame)"));
    EXPECT_EQ(m->own(ZuiMatchMove::YShift)->asFloat(), 0.0f);
    EXPECT_EQ(move->getYPan()->asFloat(), 0.0f);
    EXPECT_EQ(m->own(ZuiMatchMove::Rotate)->asFloat(), 0.0f);
    EXPECT_EQ(m->own(ZuiMatchMove::Scale)->asFloat(), 1.0f);
    EXPECT_EQ(move->getInverseTransform()->asInt(), 0);
    EXPECT_EQ(m->getTransformSelect()->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(m->own(ZuiMatchMove::SelectTransform)->asInt(), 2);
    EXPECT_EQ(m->getOutputSelect()->getBranchPlug()->asInt(), 3);
    expectVisible(m, {1, 0, 0, 0});
    // MatchMove's own transform plug is not touched by the evaluation.
    EXPECT_EQ(m->own(ZuiMatchMove::NodeTransform)->asPtr(), &m->getNodeMatrix());
    EXPECT_EQ(id, shortId(m, idOf(move), "Over", 0));
    // An apply switch turned on after the evaluation acts on the next read.
    m->own(ZuiMatchMove::ApplyY)->set(1);
    m->getOut()->getCacheId();
    EXPECT_EQ(m->own(ZuiMatchMove::YShift)->asExpr(), ZuiName("track1Y-(track1Y@@refFrame)"));
    EXPECT_EQ(move->getYPan()->asExpr(), ZuiName("track1Y-(track1Y@@refFrame)"));
    // A new track type's texts reach the move on the read that writes them.
    m->own(ZuiMatchMove::ApplyRotate)->set(1);
    m->own(ZuiMatchMove::TrackType)->set("2 point");
    m->getOut()->getCacheId();
    EXPECT_EQ(move->getXPan()->asExpr(), ZuiName(twoPointX));
    EXPECT_EQ(move->getAngle()->asExpr(), ZuiName(twoPointRotate));
    expectVisible(m, {1, 1, 0, 0});
}

TEST_F(MatchMoveEvalTest, TwoPoints) {
    ZuiMatchMove* m = node("1", "2 point", "1", "1", "0", "1");
    m->own(ZuiMatchMove::Track1X)->set(100.0f);
    m->own(ZuiMatchMove::Track1Y)->set(50.0f);
    m->own(ZuiMatchMove::Track2X)->set(300.0f);
    m->own(ZuiMatchMove::Track2Y)->set(150.0f);
    m->getOut()->getCacheId();
    ZuiMove2D* move = m->getMoveNode();
    EXPECT_EQ(move->getXCenter()->asFloat(), 200.0f);
    EXPECT_EQ(move->getYCenter()->asFloat(), 100.0f);
    EXPECT_EQ(m->own(ZuiMatchMove::Rotate)->asExpr(), ZuiName(twoPointRotate));
    EXPECT_EQ(move->getAngle()->asExpr(), ZuiName(twoPointRotate));
    EXPECT_EQ(m->own(ZuiMatchMove::XShift)->asExpr(), ZuiName(twoPointX));
    EXPECT_EQ(move->getXPan()->asExpr(), ZuiName(twoPointX));
    EXPECT_EQ(m->own(ZuiMatchMove::Scale)->asFloat(), 1.0f);
    EXPECT_EQ(move->getXScale()->asFloat(), 1.0f);
    // Tracks 1 and 2 at (0, 0) and (100, 0) at the reference frame, (0, 0) and (200, 0) at
    // frame 2: twice the distance, no turn.
    ZuiMatchMove* s = node("1", "2 point", "1", "1", "1", "0");
    s->own(ZuiMatchMove::Track1X)->set(0.0f);
    s->own(ZuiMatchMove::Track1Y)->set(0.0f);
    s->own(ZuiMatchMove::Track2X)->set("100*time");
    s->own(ZuiMatchMove::Track2Y)->set(0.0f);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->own(ZuiMatchMove::Scale)->asExpr(), ZuiName(twoPointScale));
    EXPECT_EQ(s->getMoveNode()->getYScale()->asExpr(), ZuiName(twoPointScale));
    EXPECT_FLOAT_EQ(s->own(ZuiMatchMove::Scale)->asFloat(2.0f), 2.0f);
    EXPECT_EQ(s->own(ZuiMatchMove::Rotate)->asFloat(), 0.0f);
    EXPECT_EQ(s->getMoveNode()->getXCenter()->asFloat(), 50.0f);
}

// applyTransform 0: the untouched foreground whatever the type, the move at rest, the texts
// written all the same, the transform fields of the identity empty.
TEST_F(MatchMoveEvalTest, NotApplied) {
    for (const char* type : {"1 point", "2 point", "4 point"}) {
        SCOPED_TRACE(type);
        ZuiMatchMove* m = node("0", type, "1", "1", "1", "1");
        const ZuiName id = m->getOut()->getCacheId();
        EXPECT_EQ(m->getTransformSelect()->getBranchPlug()->asInt(), 1);
        EXPECT_EQ(m->own(ZuiMatchMove::SelectTransform)->asInt(), 1);
        ZuiMove2D* move = m->getMoveNode();
        EXPECT_EQ(move->getXPan()->asFloat(), 0.0f);
        EXPECT_EQ(move->getYPan()->asFloat(), 0.0f);
        EXPECT_EQ(move->getAngle()->asFloat(), 0.0f);
        EXPECT_EQ(move->getXScale()->asFloat(), 1.0f);
        EXPECT_EQ(move->getYScale()->asFloat(), 1.0f);
        const bool four = std::string(type) == "4 point";
        EXPECT_EQ(std::string(m->own(ZuiMatchMove::XShift)->asExpr().text()).find("@@refFrame") !=
                      std::string::npos,
                  !four);
        const ZuiName expected =
            four ? ZuiName::sprintf("MatchMove(%s,%s,%s,,,Over,0,0)", m->getIn()->getCacheId().text(),
                                    m->getBackground()->getCacheId().text(),
                                    idOf(m->getTracker()).text())
                       .compress()
                 : shortId(m, ZuiName(""), "Over", 0);
        EXPECT_EQ(id, expected);
    }
}

// Four points: the pinned foreground, every track shown, no shift; an unknown type: the
// untouched foreground, every track shown; both with the nine-field identity.
TEST_F(MatchMoveEvalTest, FourPointsAndOtherTypes) {
    const struct {
        const char* type;
        int branch;
    } cases[] = {{"4 point", 3}, {"", 1}, {"3 points", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ZuiMatchMove* m = node("1", c.type, "1", "1", "1", "1");
        const ZuiName id = m->getOut()->getCacheId();
        EXPECT_EQ(m->getTransformSelect()->getBranchPlug()->asInt(), c.branch);
        expectVisible(m, {1, 1, 1, 1});
        EXPECT_EQ(m->own(ZuiMatchMove::XShift)->asFloat(), 0.0f);
        EXPECT_EQ(m->own(ZuiMatchMove::YShift)->asFloat(), 0.0f);
        EXPECT_EQ(m->own(ZuiMatchMove::Rotate)->asFloat(), 0.0f);
        EXPECT_EQ(m->own(ZuiMatchMove::Scale)->asFloat(), 1.0f);
        EXPECT_EQ(m->getMoveNode()->getXPan()->asFloat(), 0.0f);
        EXPECT_EQ(m->getMoveNode()->getYPan()->asFloat(), 0.0f);
        EXPECT_EQ(id, ZuiName::sprintf("MatchMove(%s,%s,%s,%s,%s,Over,0,1)",
                                       m->getIn()->getCacheId().text(),
                                       m->getBackground()->getCacheId().text(),
                                       idOf(m->getTracker()).text(), idOf(m->getSourcePin()).text(),
                                       idOf(m->getTrackPin()).text())
                          .compress());
    }
}

// The output type chooses the output switch's branch and the composite's class; the
// composite in place is always one child of the node, wired to the chosen foreground, the
// tracker's output and the node's clipMode; the output pulled after each change is whole.
TEST_F(MatchMoveEvalTest, OutputTypes) {
    ZuiMatchMove* m = node("1", "1 point", "1", "1", "0", "0");
    const struct {
        const char* output;
        int branch;
        const char* cls; // the composite's class at branch 3
        float percent;   // below 0: none
    } cases[] = {{"Atop", 3, "Atop", -1},      {"Atop", 3, "Atop", -1},
                 {"IAdd", 3, "IAdd", 100},     {"IMult", 3, "IMult", 100},
                 {"Inside", 3, "Inside", -1},  {"ISub", 3, "ISub", 100},
                 {"ISubA", 3, "ISubA", 100},   {"Mix", 3, "Mix", 50},
                 {"Outside", 3, "Outside", -1}, {"Screen", 3, "Screen", -1},
                 {"Background", 1, nullptr, -1}, {"Foreground", 2, nullptr, -1},
                 {"Atop", 3, "Atop", -1},      {"Over", 3, "Over", -1},
                 {"Bogus", 3, "Over", -1},     {"", 3, "Over", -1},
                 {"over", 3, "Over", -1}};
    ZuiDiadic* previous = nullptr;
    std::string prevCls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        m->own(ZuiMatchMove::OutputType)->set(c.output);
        // The same text again is evaluated again: a change of applyTransform invalidates it.
        m->own(ZuiMatchMove::ApplyTransform)->set(0);
        m->own(ZuiMatchMove::ApplyTransform)->set(1);
        const ZuiName id = m->getOut()->getCacheId();
        EXPECT_EQ(m->getOutputSelect()->getBranchPlug()->asInt(), c.branch);
        EXPECT_EQ(m->own(ZuiMatchMove::SelectComposite)->asInt(), 1);
        ZuiDiadic* comp = m->getCompositeNode();
        ASSERT_NE(comp, nullptr);
        if (c.cls) {
            EXPECT_EQ(std::string(comp->className().text()), c.cls);
            // The same class again keeps the node.
            if (prevCls == c.cls) {
                EXPECT_EQ(comp, previous);
            }
            prevCls = c.cls;
        }
        if (c.percent >= 0) {
            EXPECT_EQ(comp->getPlug("percent")->asFloat(), c.percent);
        }
        int composites = 0;
        for (ZuiNode* n : ZuiPArray<ZuiNode>(m->getChildren()))
            if (dynamic_cast<ZuiDiadic*>(n)) composites++;
        EXPECT_EQ(composites, 1);
        EXPECT_EQ(comp->getParent(), m);
        EXPECT_EQ(comp->getForeground()->getCacheId(), m->getTransformSelect()->getOut()->getCacheId());
        EXPECT_EQ(comp->getBackground()->getCacheId(), m->getTracker()->getOut()->getCacheId());
        EXPECT_EQ(m->getOutputSelect()->getBranch(3)->getCacheId(), comp->getOut()->getCacheId());
        // "Background" leaves the move out of the identity although the transform is on.
        const std::string shown = std::string(c.output) == "Background" ? "" : idOf(m->getMoveNode()).text();
        EXPECT_EQ(id, shortId(m, ZuiName(shown.c_str()), c.output, 0));
        // The output's pixels, pulled from whatever the switch reads now.
        Puller p(m->getOut());
        p.begin(ZuiIRect(0, 0, 40, 20), 15, 1);
        ZuiNode::clearInterrupt();
        EXPECT_TRUE(p.pullAll());
        previous = comp;
    }
    // The composite's clipMode follows the node's.
    m->own(ZuiMatchMove::ClipMode)->set(1);
    EXPECT_EQ(m->getCompositeNode()->getClipModePlug()->asInt(), 1);
}

// Positions are copied in the direction of the last change, the node winning when both
// changed; nothing while tracking.
TEST_F(MatchMoveEvalTest, TrackPositionsAndTracking) {
    ZuiMatchMove* m = node("1", "1 point", "1", "1", "0", "0");
    ZuiTracker* t = m->getTracker();
    m->getOut()->getCacheId();
    EXPECT_EQ(t->getPlug("track3X")->asFloat(), 40.0f);
    t->getPlug("track2X")->set("17+time");
    m->getOut()->getCacheId();
    EXPECT_EQ(std::string(m->own(ZuiMatchMove::Track2X)->asExpr().text()), "17+time");
    m->own(ZuiMatchMove::Track1X)->set(5.0f);
    t->getPlug("track1X")->set(6.0f);
    m->getOut()->getCacheId();
    EXPECT_EQ(t->getPlug("track1X")->asFloat(), 5.0f);
    t->getTracking()->set(1);
    m->getOut()->getCacheId();
    EXPECT_EQ(m->own(ZuiMatchMove::Tracking)->asInt(), 1);
    t->getPlug("track1X")->set(8.0f);
    EXPECT_EQ(m->own(ZuiMatchMove::UpdateTrackLocation)->asInt(), 1);
    EXPECT_EQ(m->own(ZuiMatchMove::Track1X)->asFloat(), 5.0f);
    t->getTracking()->set(0);
    m->getOut()->getCacheId();
    EXPECT_EQ(m->own(ZuiMatchMove::Tracking)->asInt(), 0);
    EXPECT_EQ(m->own(ZuiMatchMove::Track1X)->asFloat(), 8.0f);
}

// A foreground of soft white dots (sigma 2.5 px, premultiplied) on nothing.
ZuiIPlug* matchMoveDots(int W, int H, const std::vector<std::pair<double, double>>& dots) {
    return filledPlate(W, H, [&](double x, double y, float* p) {
        double a = 0;
        for (const auto& d : dots)
            a += std::exp(-((x - d.first) * (x - d.first) + (y - d.second) * (y - d.second)) /
                          (2 * 2.5 * 2.5));
        p[0] = p[1] = p[2] = p[3] = float(std::min(1.0, a));
    });
}

// One point, Over: the track keyed along a fractional path; at every key the dot lies where
// it was plus the track's displacement since the reference frame.
TEST_F(MatchMoveEvalTest, OnePointLaysTheDotWhereTheTrackWent) {
    const int W = 64, H = 48;
    const double cx = 24.3, cy = 20.6;
    ZuiIPlug* fg = matchMoveDots(W, H, {{cx, cy}});
    ZuiIPlug* bg = filledPlate(W, H, [](double, double, float* p) {
        p[0] = 1;
        p[1] = p[2] = p[3] = 0.1f;
    });
    // The track's path: keys at frames 1 to 5, reference frame 2.
    const double kx[5] = {40.0, 40.37, 41.19, 42.62, 43.05};
    const double ky[5] = {30.0, 29.41, 29.58, 28.23, 27.66};
    std::string tx = "Linear(0", ty = "Linear(0";
    char b[64];
    for (int f = 0; f < 5; f++) {
        std::snprintf(b, sizeof b, ",%.2f@%d", kx[f], f + 1);
        tx += b;
        std::snprintf(b, sizeof b, ",%.2f@%d", ky[f], f + 1);
        ty += b;
    }
    tx += ")";
    ty += ")";
    ZuiIPlug* out = ZuiIPlug::cast(
        MatchMove(32, fg, bg, "1", "1 point", tx.c_str(), ty.c_str(), "1", "1", "0", "0", "0",
                  "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "default",
                  "default", "0", "1", "0", "2", "Over", "0"));
    ASSERT_NE(out, nullptr);
    for (int f : {1, 2, 3, 5}) {
        doc->getPlug(ZuiName("time"))->set(float(f));
        Puller p(out);
        p.begin(ZuiIRect(0, 0, W, H), 15, float(f));
        // As the image engine does, the identity is read before the pixels (its evaluation
        // rewires the inner graph, which raises the interrupt meant for a render in progress;
        // the pass starts after it).
        out->getCacheId();
        ZuiNode::clearInterrupt();
        ASSERT_TRUE(p.pullAll()) << f;
        const double ex = cx + kx[f - 1] - kx[1], ey = cy + ky[f - 1] - ky[1];
        const auto got = centroidAboveGrey(p, W, 2, ex, ey, 8);
        EXPECT_NEAR(got.first, ex, 0.1) << f;
        EXPECT_NEAR(got.second, ey, 0.1) << f;
    }
}

// The perspective mapping that takes four points onto four others: h such that a point (x, y)
// goes to ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w), w = h6 x + h7 y + 1.
std::vector<double> matchMoveHomography(const std::vector<std::pair<double, double>>& from,
                                        const std::vector<std::pair<double, double>>& to) {
    double a[8][9] = {};
    for (int i = 0; i < 4; i++) {
        const double x = from[size_t(i)].first, y = from[size_t(i)].second;
        const double u = to[size_t(i)].first, v = to[size_t(i)].second;
        const double r1[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
        const double r2[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
        for (int c = 0; c < 9; c++) {
            a[2 * i][c] = r1[c];
            a[2 * i + 1][c] = r2[c];
        }
    }
    for (int c = 0; c < 8; c++) {
        int pivot = c;
        for (int r = c + 1; r < 8; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        for (int k = 0; k < 9; k++) std::swap(a[c][k], a[pivot][k]);
        for (int r = 0; r < 8; r++) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; k++) a[r][k] -= f * a[c][k];
        }
    }
    std::vector<double> h(8);
    for (int c = 0; c < 8; c++) h[size_t(c)] = a[c][8] / a[c][c];
    return h;
}

// Four points: four dots of the foreground at the source positions land on the four tracked
// points, which lie on a perspective quadrilateral. The truth is the foreground carried by
// the one perspective mapping that takes the sources onto the tracks: each output pixel shows
// the foreground where the inverse mapping takes its centre, and each dot's centroid there
// (a dot is bent by the perspective, so it is not exactly the track) is what the output's
// must match.
TEST_F(MatchMoveEvalTest, FourPointsCarryTheSourcesOntoTheTracks) {
    const int W = 72, H = 56;
    const std::vector<std::pair<double, double>> sources = {
        {14.3, 12.2}, {58.6, 11.4}, {57.2, 44.7}, {15.5, 43.1}};
    const std::vector<std::pair<double, double>> tracks = {
        {16.1, 13.9}, {55.4, 10.2}, {59.3, 46.6}, {12.8, 41.7}};
    ZuiIPlug* fg = matchMoveDots(W, H, sources);
    ZuiIPlug* bg = filledPlate(W, H, [](double, double, float* p) {
        p[0] = 1;
        p[1] = p[2] = p[3] = 0.1f;
    });
    std::vector<std::string> t;
    char b[32];
    for (const auto* list : {&tracks, &sources})
        for (const auto& q : *list) {
            std::snprintf(b, sizeof b, "%.2f", q.first);
            t.push_back(b);
            std::snprintf(b, sizeof b, "%.2f", q.second);
            t.push_back(b);
        }
    ZuiIPlug* out = ZuiIPlug::cast(
        MatchMove(32, fg, bg, "1", "4 point", t[0].c_str(), t[1].c_str(), "1", "1", t[2].c_str(),
                  t[3].c_str(), "1", "1", t[4].c_str(), t[5].c_str(), t[6].c_str(), t[7].c_str(),
                  t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(), t[12].c_str(),
                  t[13].c_str(), t[14].c_str(), t[15].c_str(), "default", "default", "0", "1",
                  "0", "1", "Over", "0"));
    ASSERT_NE(out, nullptr);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, W, H), 15, 1);
    out->getCacheId();
    ZuiNode::clearInterrupt();
    ASSERT_TRUE(p.pullAll());
    const std::vector<double> h = matchMoveHomography(tracks, sources);
    for (const auto& q : tracks) {
        double sw = 0, sx = 0, sy = 0;
        for (int j = 0; j < H; j++)
            for (int i = 0; i < W; i++) {
                const double x = i + 0.5, y = j + 0.5;
                if ((x - q.first) * (x - q.first) + (y - q.second) * (y - q.second) > 49) continue;
                const double w = h[6] * x + h[7] * y + 1;
                const double u = (h[0] * x + h[1] * y + h[2]) / w, v = (h[3] * x + h[4] * y + h[5]) / w;
                double a = 0;
                for (const auto& d : sources)
                    a += std::exp(-((u - d.first) * (u - d.first) + (v - d.second) * (v - d.second)) /
                                  (2 * 2.5 * 2.5));
                sw += a;
                sx += a * x;
                sy += a * y;
            }
        const double tx = sx / sw, ty = sy / sw;
        EXPECT_NEAR(tx, q.first, 0.3); // the truth's dot is near its track
        EXPECT_NEAR(ty, q.second, 0.3);
        const auto got = centroidAboveGrey(p, W, 2, q.first, q.second, 7);
        EXPECT_NEAR(got.first, tx, 0.1) << q.first;
        EXPECT_NEAR(got.second, ty, 0.1) << q.second;
    }
}

} // namespace
