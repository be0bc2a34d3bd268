// The commands of a track row's pop-up menu that make a track follow the mean of others and
// that smooth a track's key curves: the tracks offered, the expressions and key values they
// write, the interactions they count, and the answers, names and settings they refuse.
#include "ZuiMatchMove.h"
#include "ZuiStabilize.h"
#include "ZuiTrackCommands.h"
#include "track_gui_kit.h"

#include <cmath>
#include <limits>

namespace track_mean_smooth_test {

#define STABILIZE_S                                                                             \
    "S = Stabilize(G, 1, 0, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, \"box\", " \
    "\"box\", \"srt\", 0, 1, 0, 5);\n"
#define MATCHMOVE_M                                                                             \
    "M = MatchMove(G, G, 1, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, 5, 6, 7, " \
    "8, 9, 10, 11.5, 12.5, \"box\", \"box\", 0, 1, 0, 3, \"Over\", 1);\n"

class TrackMean : public TrackRows {
protected:
    // A Tracker A with the tracks t1 and t2, then a Stabilize S with its four tracks.
    void SetUp() override {
        TrackRows::SetUp();
        nodes("A = Tracker(G);\n" STABILIZE_S);
        a = node("A");
        a->addTrackPoint();
        a->nameP(0)->set("t1");
        a->nameP(1)->set("t2");
        s = node<ZuiStabilize>("S")->getTracker();
    }
    // The window's line of the dialog log.
    static std::string offered(const std::string& list, const std::string& answer) {
        return "track title=\"Select Tracks\" list=\"" + list + "\" count=4 preset=\"\" settings=0 answer=" +
               answer + "\n";
    }
    ZuiTracker* a = nullptr;
    ZuiTracker* s = nullptr;
};

// Every track of the script but the row's own is offered, a same-named track of another
// tracker included; closing the window or choosing only "none" changes nothing. One
// interaction on every path.
TEST_F(TrackMean, OffersEveryOtherTrack) {
    const struct {
        ZuiTracker* tracker;
        const char* track;
        const char* list;
    } cases[] = {{a, "t1", "A.t2|S.track1|S.track2|S.track3|S.track4"},
                 {s, "track3", "A.t1|A.t2|S.track1|S.track2|S.track4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        ZuiTrackPCtrl* r = row(c.tracker == a ? static_cast<ZuiNode*>(a) : node<ZuiStabilize>("S"), c.track);
        ASSERT_NE(r, nullptr);
        const std::string saved = save(doc);
        popupOn(r->field());
        ZuiTest::clearDialogs();
        const int interactions = ZuiUpdater::interactionCount();
        ZuiTest::cancelTrack();
        xuiTrackPCtrlAverage();
        ZuiTest::selectTrack("none none none none");
        xuiTrackPCtrlAverage();
        EXPECT_EQ(ZuiTest::dialogLog(),
                  offered(c.list, "cancel") + offered(c.list, "\"none none none none\""));
        EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 2);
        EXPECT_EQ(save(doc), saved);
    }
    s->nameP(0)->set("t1");
    popupOn(row(a, "t1"));
    ZuiTest::clearDialogs();
    ZuiTest::cancelTrack();
    xuiTrackPCtrlAverage();
    EXPECT_EQ(ZuiTest::dialogLog(), offered("A.t2|S.t1|S.track2|S.track3|S.track4", "cancel"));
}

// The row's X and Y follow the mean of the chosen tracks: the last field's term first, a
// track of Stabilize named through its inner tracker, one entry in two fields counted twice;
// an answer of fewer fields uses those present and empty fields add nothing; the boxes are
// recentred. A name an expression cannot hold leaves the track as it was.
TEST_F(TrackMean, WritesTheMeanOfTheChosenTracks) {
    s->nameP(0)->set("t1");
    a->trackPlug(1, ZuiTracker::X)->set("Linear(0,10@1,30@5)");
    a->trackPlug(1, ZuiTracker::Y)->set("20");
    ASSERT_NE(popupOnRow(a, "t1"), nullptr);
    ZuiPlug* x = a->trackPlug(0, ZuiTracker::X);
    ZuiPlug* y = a->trackPlug(0, ZuiTracker::Y);
    const struct {
        const char* answer;
        const char *x, *y;
        float atFive; // X at frame 5
    } cases[] = {
        {"A.t2 S.t1 none none", "(S.tracker.t1X+A.t2X)/2", "(S.tracker.t1Y+A.t2Y)/2", (11 + 30) / 2.0f},
        {"A.t2 none none none", "(A.t2X)/1", "(A.t2Y)/1", 30},
        {"none A.t2 none A.t2", "(A.t2X+A.t2X)/2", "(A.t2Y+A.t2Y)/2", 30},
        {"A.t2 S.t1", "(S.tracker.t1X+A.t2X)/2", "(S.tracker.t1Y+A.t2Y)/2", (11 + 30) / 2.0f},
        {"S.track2", "(S.tracker.track2X)/1", "(S.tracker.track2Y)/1", 21},
        {"A.t2  none .t1", "(A.t2X)/1", "(A.t2Y)/1", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const int interactions = ZuiUpdater::interactionCount();
        ZuiTest::selectTrack(c.answer);
        xuiTrackPCtrlAverage();
        EXPECT_EQ(text(x), c.x);
        EXPECT_EQ(text(y), c.y);
        EXPECT_EQ(keys(x), 0);
        EXPECT_FLOAT_EQ(x->asFloat(5.0f), c.atFive);
        expectRecentred(a, 0);
        EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    }

    // A track renamed: the panel is built again, and the person pops the row menu up on the
    // new row.
    a->nameP(1)->set("t-2");
    src->update();
    ASSERT_NE(popupOnRow(a, "t1"), nullptr);
    MessageCapture m;
    const int interactions = ZuiUpdater::interactionCount();
    ZuiTest::selectTrack("A.t-2 none none none");
    xuiTrackPCtrlAverage();
    EXPECT_NE(m.text().find("track t1 not averaged: A.t-2 is not made of letters"), std::string::npos)
        << m.text();
    EXPECT_EQ(text(x), "(A.t2X)/1");
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
}

class TrackSmooth : public TrackRows {
protected:
    // A Tracker A whose track t1 has X keys on frames 1 to 11, all 0 but 9 at frame 6, and Y
    // keys 0 at 1 and 10 at 11; then a MatchMove M.
    void SetUp() override {
        TrackRows::SetUp();
        nodes("A = Tracker(G);\n" MATCHMOVE_M);
        a = node("A");
        a->nameP(0)->set("t1");
        x = a->trackPlug(0, ZuiTracker::X);
        y = a->trackPlug(0, ZuiTracker::Y);
        x->set("Linear(0,0@1,0@2,0@3,0@4,0@5,9@6,0@7,0@8,0@9,0@10,0@11)");
        y->set("Linear(0,0@1,10@11)");
        ZuiTrackPCtrl* r = row(a, "t1");
        ASSERT_NE(r, nullptr);
        popupOn(r->label());
    }
    // A curve's keys as frame and value.
    static std::vector<std::pair<double, float>> keysOf(ZuiPlug* p) {
        std::vector<std::pair<double, float>> out;
        ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1);
        if (c)
            for (ZuiCV* cv : c->getCVs()) out.emplace_back(cv->key, float(cv->val));
        return out;
    }
    // X's keys with the values given for frames 1 to 11.
    static std::vector<std::pair<double, float>> frames(const std::vector<float>& values) {
        std::vector<std::pair<double, float>> out;
        for (size_t i = 0; i < values.size(); i++) out.emplace_back(double(i + 1), values[i]);
        return out;
    }
    static void expectKeys(ZuiPlug* p, const std::vector<std::pair<double, float>>& expected) {
        const std::vector<std::pair<double, float>> got = keysOf(p);
        ASSERT_EQ(got.size(), expected.size()) << text(p);
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].first, expected[i].first) << i << " " << text(p);
            EXPECT_NEAR(got[i].second, expected[i].second, 1e-4) << i << " " << text(p);
        }
    }
    ZuiTracker* a = nullptr;
    ZuiPlug* x = nullptr;
    ZuiPlug* y = nullptr;
};

// The window offers every track with the row's own preset; the width sets how many frames
// around a key mix (the impulse at frame 6 spreads over them), the weight read at the times
// 1, 2, ... weighs them; Y's keys, on a line, keep their values inside it. One interaction a
// pass and one at the end.
TEST_F(TrackSmooth, WidthAndWeightSetTheMix) {
    const float n = 9.0f / 7; // the weights 1, 1, 1, 1, 1, 1, 1, or 2, 1, 1, 1, 2, over 7
    const struct {
        float width;
        const char* weight;
        std::vector<float> x;
    } cases[] = {
        {1, "1", {0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}},
        {0.25f, "1", {0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}},
        {3, "0", {0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}},
        {1.5f, "1", {0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 0}},
        {2, "1", {0, 0, 0, 1.8f, 1.8f, 1.8f, 1.8f, 1.8f, 0, 0, 0}},
        {3, "1", {0, 0, 0, 1.8f, 1.8f, 1.8f, 1.8f, 1.8f, 0, 0, 0}},
        {4, "1", {0, 0, n, n, n, n, n, n, n, 0, 0}},
        {3, "time", {0, 0, 0, 2 * n, n, n, n, 2 * n, 0, 0, 0}},
    };
    const std::string list = "A.t1|M.track1|M.track2|M.track3|M.track4";
    const std::string original = text(x);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.weight);
        x->set(ZuiName(original.c_str()));
        y->set("Linear(0,0@1,10@11)");
        // Y's end keys mix the curve's values beyond them.
        const float yFirst = (y->asFloat(0.0f) + y->asFloat(1.0f) + y->asFloat(2.0f)) / 3;
        const float yLast = (y->asFloat(10.0f) + y->asFloat(11.0f) + y->asFloat(12.0f)) / 3;
        ZuiTest::clearDialogs();
        const int interactions = ZuiUpdater::interactionCount();
        ZuiTest::selectTrack("A.t1", c.width, c.weight);
        ZuiTest::cancelTrack();
        xuiTrackPCtrlSmooth();
        expectKeys(x, frames(c.x));
        if (c.width > 1 && c.width < 2) expectKeys(y, {{1, yFirst}, {11, yLast}});
        EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 2);
        EXPECT_EQ(ZuiTest::dialogLog().substr(0, ZuiTest::dialogLog().find(" answer=")),
                  "track title=\"Select Track\" list=\"" + list + "\" count=1 preset=\"A.t1\" settings=1");
    }
}

// Each answer is one more pass over the track it names, until the window closes: the mean
// of three frames twice; a pass of width 1 between them changes nothing; another track can
// be chosen. A key between frames samples at whole offsets from its own frame; a single key
// stays single.
TEST_F(TrackSmooth, PassAfterPass) {
    ZuiTracker* inner = node<ZuiMatchMove>("M")->getTracker();
    ZuiPlug* mx = inner->trackPlug(1, ZuiTracker::X);
    ZuiPlug* my = inner->trackPlug(1, ZuiTracker::Y);
    mx->set("Linear(0,0@1,6@2.5,0@4)");
    my->set("Linear(0,5@3)");
    const float single = (my->asFloat(2.0f) + my->asFloat(3.0f) + my->asFloat(4.0f)) / 3;
    const int interactions = ZuiUpdater::interactionCount();
    ZuiTest::selectTrack("A.t1", 1.5f);
    ZuiTest::selectTrack("A.t1", 1);
    ZuiTest::selectTrack("A.t1", 1.5f);
    ZuiTest::selectTrack("M.track2", 1.5f);
    ZuiTest::cancelTrack();
    xuiTrackPCtrlSmooth();
    expectKeys(x, frames({0, 0, 0, 1, 2, 3, 2, 1, 0, 0, 0}));
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 5);
    // At 2.5 the samples 1.5, 2.5 and 3.5 read 2, 6 and 2.
    const std::vector<std::pair<double, float>> m = keysOf(mx);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].first, 2.5);
    EXPECT_NEAR(m[1].second, 10.0f / 3, 1e-4);
    expectKeys(my, {{3, single}});

    // The row on M's track2 presets it.
    ZuiTrackPCtrl* r = row(node<ZuiMatchMove>("M"), "track2");
    ASSERT_NE(r, nullptr);
    popupOn(r);
    ZuiTest::clearDialogs();
    ZuiTest::cancelTrack();
    xuiTrackPCtrlSmooth();
    EXPECT_NE(ZuiTest::dialogLog().find("preset=\"M.track2\" settings=1 answer=cancel\n"), std::string::npos)
        << ZuiTest::dialogLog();
}

// A track whose X or Y has no keys is refused with the warning, neither curve changes and
// the command ends. A track that is gone skips its pass; a width that is not a number or
// too wide, and weights that add up to 0, are refused with a message and change nothing.
TEST_F(TrackSmooth, RefusedTracksAndSettings) {
    y->set("time*2");
    const std::string before = text(x);
    ZuiTest::clearDialogs();
    int interactions = ZuiUpdater::interactionCount();
    ZuiTest::selectTrack("A.t1", 1.5f);
    ZuiTest::answerModal(0);
    xuiTrackPCtrlSmooth();
    EXPECT_EQ(text(x), before);
    EXPECT_EQ(text(y), "time*2");
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    const std::string log = ZuiTest::dialogLog();
    EXPECT_NE(log.find("\nmodal title=\"Warning\" message=\"       Track X or Y contains expression or "
                       "constant value, cannot smooth track\" buttons=\"   OK   \":65293 answer=0\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("track title", 10), std::string::npos) << "no second wait: " << log;

    y->set("Linear(0,0@1,10@11)");
    const std::string beforeY = text(y);
    const struct {
        const char* answer;
        float width;
        const char* weight;
        const char* message;
    } refused[] = {
        {"Gone.t1", 3, "1", "track Gone.t1 not smoothed: the script has no such track"},
        {"A.t9", 3, "1", "track A.t9 not smoothed: the script has no such track"},
        {"A.t1", std::numeric_limits<float>::quiet_NaN(), "1", "the width nan is not a number of frames"},
        {"A.t1", 1e9f, "1", "is not a number of frames below 10000"},
        {"A.t1", 10000, "1", "is not a number of frames below 10000"},
        {"A.t1", 1.5f, "-0.5", "the weights add up to 0, which is not above 0"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        MessageCapture m;
        interactions = ZuiUpdater::interactionCount();
        ZuiTest::selectTrack(c.answer, c.width, c.weight);
        ZuiTest::cancelTrack();
        xuiTrackPCtrlSmooth();
        EXPECT_NE(m.text().find(c.message), std::string::npos) << m.text();
        EXPECT_EQ(text(x), before);
        EXPECT_EQ(text(y), beforeY);
        EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    }
    // The widest width taken: 9999 gives 10001 weights.
    ZuiTest::selectTrack("A.t1", 9999, "0");
    ZuiTest::cancelTrack();
    xuiTrackPCtrlSmooth();
    expectKeys(x, frames({0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}));
}

// Without a track row at or above the pop-up's widget, neither command does anything.
TEST_F(TrackSmooth, WithoutATrackRowNothingHappens) {
    const int interactions = ZuiUpdater::interactionCount();
    ZuiTweek* panel = show(a);
    popupOn(below<ZuiPCtrl>(panel).at(0));
    xuiTrackPCtrlAverage();
    xuiTrackPCtrlSmooth();
    popupOn(nullptr);
    xuiTrackPCtrlAverage();
    xuiTrackPCtrlSmooth();
    EXPECT_EQ(ZuiTest::dialogLog(), "");
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions);
}

} // namespace track_mean_smooth_test
