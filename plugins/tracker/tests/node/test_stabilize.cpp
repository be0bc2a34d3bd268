// The Stabilize node as its constructor leaves it: its own plugs in order, the inner tracker
// with its four default tracks, the values shared with the tracker both ways, the inner
// switches and transforms, and what invalidates its computed plugs.
#include "ZuiBlur.h"
#include "ZuiBytes.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiMDA.h"
#include "ZuiMove.h"
#include "ZuiSelect.h"
#include "ZuiStabilize.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "plate_kit.h"
#include "script_kit.h"
#include "tracked_move_kit.h"

#include <cmath>
#include <list>
#include <string>
#include <vector>

namespace {

class StabilizeTest : public ScriptFxTest {
protected:
    ZuiStabilize* make() {
        GenParams g;
        g.width = 60;
        g.height = 30;
        ZuiStabilize* s = new ZuiStabilize;
        s->setParent(ZuiNode::getRoot());
        s->getIn()->connect(makeGen(g)->getOut());
        return s;
    }
};

TEST_F(StabilizeTest, OwnPlugsInOrder) {
    ZuiStabilize* s = make();
    expectOwnPlugs(s, {{0, "applyTransform", true},      {2, "trackType", true},
                       {21, "refFrame", true},           {22, "xShift", false},
                       {31, "modifyTrack1", false},      {35, "visibleTrack1", false},
                       {39, "selectBranch", false},      {40, "trackReferenceFrame", true},
                       {47, "limitProcessing", true},    {48, "track1Name", true},
                       {53, "search1Left", true},        {57, "track2Name", true},
                       {83, "search4Top", true},         {84, "_nodeTransform", false},
                       {85, "tracking", false}});
}

TEST_F(StabilizeTest, NewNodeDefaults) {
    ZuiStabilize* s = make();
    expectDefaultTracks(s);
    EXPECT_EQ(s->box(3, ZuiStabilize::Top)->asExpr(), ZuiName("2*height/3+height/30"));
    EXPECT_EQ(s->box(4, ZuiStabilize::RightSearch)->asExpr(), ZuiName("width/3+height/15"));
    EXPECT_EQ(s->box(1, ZuiStabilize::Left)->asExpr(), ZuiName("width/3-height/30"));
    EXPECT_EQ(s->box(1, ZuiStabilize::LeftSearch)->asExpr(), ZuiName("width/3-height/15"));
    EXPECT_EQ(s->own(ZuiStabilize::SubPixelResolution)->asString(), ZuiName("1/16"));
    EXPECT_EQ(s->own(ZuiStabilize::FailureBehavior)->asString(), ZuiName("stop"));
    EXPECT_EQ(s->own(ZuiStabilize::ReferenceTolerance)->asFloat(), 0.75f);
    EXPECT_EQ(s->own(ZuiStabilize::SelectBranch)->asInt(), 1);
    EXPECT_EQ(s->own(ZuiStabilize::InverseTransform)->asInt(), 0);
    const ZuiM4f* m = static_cast<const ZuiM4f*>(s->own(ZuiStabilize::NodeTransform)->asPtr());
    ASSERT_EQ(m, &s->getIdentityTransform());
    for (int i = 0; i < 16; i++) EXPECT_EQ((*m)[i], ZuiM4f::identity[i]) << i;
    // The tracker: named "tracker", four tracks, each node its own.
    ZuiStabilize* other = make();
    EXPECT_EQ(std::string(s->getTracker()->getName().text()), "tracker");
    EXPECT_EQ(std::string(other->getTracker()->getName().text()), "tracker");
    EXPECT_NE(s->getTracker(), other->getTracker());
    EXPECT_EQ(s->getTracker()->getNbTracks(), 4);
    EXPECT_EQ(s->getTracker()->getPlug("track3X")->asExpr(), ZuiName("2*width/3"));
    EXPECT_EQ(s->getTracker()->getPlug("track4Y")->asExpr(), ZuiName("2*height/3"));
}

// Values shared with the tracker show on both sides.
TEST_F(StabilizeTest, SharedWithTheTracker) {
    ZuiStabilize* s = make();
    ZuiTracker* t = s->getTracker();
    s->box(2, ZuiStabilize::BottomSearch)->set(3.5f);
    EXPECT_EQ(t->getPlug("track2BottomSearch")->asFloat(), 3.5f);
    t->getPlug("track1Enabled")->set(0);
    EXPECT_EQ(s->own(ZuiStabilize::ModifyTrack1)->asInt(), 0);
    t->getPlug("track3Visible")->set(1);
    EXPECT_EQ(s->own(ZuiStabilize::VisibleTrack1 + 2)->asInt(), 1);
    s->own(ZuiStabilize::MatchSpace)->set("hue");
    EXPECT_EQ(t->getMatchSpace()->asString(), ZuiName("hue"));
    s->own(ZuiStabilize::LimitProcessing)->set(1);
    EXPECT_EQ(t->getLimitProcessing()->asInt(), 1);
    s->own(ZuiStabilize::TrackReferenceFrame)->set(7.0f);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 7.0f);
    s->box(1, ZuiStabilize::Right)->set(44.0f);
    EXPECT_EQ(t->getPlug("track1Right")->asFloat(), 44.0f);
    // The inner transforms follow the node's settings.
    s->own(ZuiStabilize::XFilter)->set("box");
    EXPECT_EQ(s->getMoveNode()->getXFilter()->asString(), ZuiName("box"));
    s->own(ZuiStabilize::MotionBlur)->set(2.0f);
    EXPECT_EQ(s->getPinNode2()->getMotionBlur()->asFloat(), 2.0f);
    s->own(ZuiStabilize::Track3X)->set(12.0f);
    EXPECT_EQ(s->getPinNode()->getPlug("x2")->asFloat(), 12.0f);
}

TEST_F(StabilizeTest, InnerGraph) {
    ZuiStabilize* s = make();
    ZuiSelect* in = s->getInputSelect();
    ZuiSelect* out = s->getOutputSelect();
    EXPECT_EQ(in->getBranchCount(), 2u);
    EXPECT_EQ(in->getBranchPlug()->asInt(), 1);
    EXPECT_EQ(out->getBranchCount(), 3u);
    EXPECT_EQ(out->getBranchPlug()->asInt(), 1);
    EXPECT_EQ(s->getMoveNode()->getInverseTransform()->asInt(), 1);
    EXPECT_EQ(s->getPinNode()->getInverseTransform()->asInt(), 1);
    for (ZuiNode* n : std::initializer_list<ZuiNode*>{in, out, s->getMoveNode(), s->getPinNode(),
                                                      s->getPinNode2(), s->getTracker()})
        EXPECT_EQ(n->getParent(), s);
}

// What invalidates the computed plugs.
TEST_F(StabilizeTest, Dependencies) {
    ZuiStabilize* s = make();
    ZuiPlug* trackerLoc = s->own(ZuiStabilize::UpdateTrackerLocation);
    ZuiPlug* compute = s->own(ZuiStabilize::ComputeTransform);
    ZuiPlug* update = s->own(ZuiStabilize::UpdateTransform);
    ZuiPlug* tracking = s->own(ZuiStabilize::Tracking);
    ZuiPlug* trackLoc = s->own(ZuiStabilize::UpdateTrackLocation);
    // The computed plugs as evaluated, with their sources read.
    for (ZuiPlug* p : {trackerLoc, compute, update, tracking, trackLoc}) p->set(0);
    s->own(ZuiStabilize::Track4Y)->asFloat();
    s->own(ZuiStabilize::TrackType)->asString();
    s->getTracker()->getTracking()->asInt();
    ASSERT_TRUE(trackerLoc->isValid() && compute->isValid() && update->isValid() &&
                tracking->isValid() && trackLoc->isValid());
    s->own(ZuiStabilize::Track4Y)->set(5.0f);
    EXPECT_FALSE(trackerLoc->isValid());
    EXPECT_TRUE(compute->isValid()); // track 4 is no source of the transform
    s->own(ZuiStabilize::TrackType)->set("2 point");
    EXPECT_FALSE(compute->isValid());
    EXPECT_FALSE(update->isValid());
    s->getTracker()->getTracking()->set(1);
    EXPECT_FALSE(tracking->isValid());
    EXPECT_FALSE(trackLoc->isValid());
    s->getTracker()->getTracking()->set(0);
}

// The script function: the full form restores settings, tracker settings, names and boxes;
// the short form only the node's settings; the positions reach the tracker's points.
TEST_F(StabilizeTest, ScriptFunctionForms) {
    load(doc, "G = KitGen(\"60\", \"30\", \"1\", \"15\");\n"
              "S = Stabilize(G, 1, 0, \"2 point\", 11, 12, 1, 0, 21, \"22+time\", 0, 1, 31, 32, "
              "41, 42, \"box\", \"box\", \"srt\", 0, 1, 0, 5, 6, \"1/8\", \"hue\", 0.6, "
              "\"update every frame\", 0.3, \"stop\", 1, "
              "\"alpha\", 1, 2, 3, 4, 5, 6, 7, 8, \"beta\", 11, 12, 13, 14, 15, 16, 17, 18, "
              "\"gamma\", 21, 22, 23, 24, 25, 26, 27, 28, \"delta\", 31, 32, 33, 34, 35, 36, 37, 38);\n"
              "T = Stabilize(G, 1, 0, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, "
              "\"box\", \"box\", \"srt\", 0, 1, 0, 5);\n");
    ZuiStabilize* s = nodeOf<ZuiStabilize>(doc, "S");
    ZuiStabilize* t = nodeOf<ZuiStabilize>(doc, "T");
    ASSERT_TRUE(s && t);
    EXPECT_EQ(s->own(ZuiStabilize::TrackType)->asString(), ZuiName("2 point"));
    EXPECT_EQ(s->own(ZuiStabilize::Track2Y)->asExpr(), ZuiName("22+time"));
    EXPECT_EQ(s->own(ZuiStabilize::RefFrame)->asFloat(), 5.0f);
    EXPECT_EQ(s->own(ZuiStabilize::TrackReferenceFrame)->asFloat(), 6.0f);
    ZuiTracker* tr = s->getTracker();
    EXPECT_EQ(tr->getSubPixelResolution()->asString(), ZuiName("1/8"));
    EXPECT_EQ(tr->getReferenceBehavior()->asString(), ZuiName("update every frame"));
    EXPECT_EQ(s->own(ZuiStabilize::FailureTolerance)->asFloat(), 0.3f);
    EXPECT_EQ(tr->getLimitProcessing()->asInt(), 1);
    // Names rename the tracker's tracks; the boxes reach the renamed plugs.
    EXPECT_EQ(s->box(3, ZuiStabilize::Name)->asString(), ZuiName("gamma"));
    ASSERT_NE(tr->getPlug("gammaLeft"), nullptr);
    EXPECT_EQ(tr->getPlug("gammaLeft")->asFloat(), 21.0f);
    EXPECT_EQ(tr->getPlug("deltaTopSearch")->asFloat(), 38.0f);
    EXPECT_EQ(tr->getPlug("track1X"), nullptr);
    EXPECT_EQ(tr->getPlug("betaY")->asExpr(), ZuiName("22+time"));
    EXPECT_EQ(tr->getPlug("betaCenterY")->asExpr(), ZuiName("22+time"));
    EXPECT_EQ(tr->getPlug("deltaCenterX")->asFloat(), 41.0f);
    // The short form: the tracker keeps its defaults, the positions are copied.
    ZuiTracker* tt = t->getTracker();
    EXPECT_EQ(tt->getSubPixelResolution()->asString(), ZuiName("1/16"));
    EXPECT_EQ(t->box(1, ZuiStabilize::Name)->asString(), ZuiName("track1"));
    EXPECT_EQ(t->box(1, ZuiStabilize::Left)->asExpr(), ZuiName("width/3-height/30"));
    EXPECT_EQ(tt->getPlug("track3X")->asFloat(), 31.0f);
    EXPECT_EQ(tt->getPlug("track3CenterY")->asFloat(), 32.0f);
}

// Any other count is reported and counted once; only the texts passed are read.
TEST_F(StabilizeTest, WrongCountsReported) {
    GenParams g;
    g.width = 60;
    g.height = 30;
    ZuiIPlug* in = makeGen(g)->getOut();
    const struct {
        int count;
        bool error;
    } cases[] = {{23, false}, {4, true}, {24, true}, {66, true}, {1, true}};
    for (const auto& c : cases) {
        MessageCapture m;
        // Exactly as many texts as the count says: past them nothing is read.
        std::vector<const char*> t(size_t(c.count > 1 ? c.count - 1 : 0), "1");
        if (t.size() > 2) t[2] = "1 point";
        ZuiPlug* out = nullptr;
        switch (c.count) {
        case 1: out = Stabilize(1, in); break;
        case 4: out = Stabilize(4, in, t[0], t[1], t[2]); break;
        default: {
            // The longer forms through a table of 65 texts, of which the count reads its own.
            const char* a[65];
            for (int i = 0; i < 65; i++) a[i] = i < int(t.size()) ? t[size_t(i)] : nullptr;
            out = Stabilize(c.count, in, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                            a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18],
                            a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26], a[27], a[28],
                            a[29], a[30], a[31], a[32], a[33], a[34], a[35], a[36], a[37], a[38],
                            a[39], a[40], a[41], a[42], a[43], a[44], a[45], a[46], a[47], a[48],
                            a[49], a[50], a[51], a[52], a[53], a[54], a[55], a[56], a[57], a[58],
                            a[59], a[60], a[61], a[62], a[63], a[64]);
        }
        }
        ASSERT_NE(out, nullptr) << c.count;
        ZuiNode* n = out->getOwner();
        EXPECT_EQ(m.text().find("Stabilize - corrupted input data (nb of args)") != std::string::npos,
                  c.error)
            << c.count << m.text();
        EXPECT_EQ(n->getError(), c.error ? 1 : 0) << c.count;
    }
}

// The saved statement holds the image and the 66 texts, the names as text; the names follow
// the tracker again afterwards; the saved text reloads to the same text.
TEST_F(StabilizeTest, SavedStatementReloads) {
    load(doc, "G = KitGen(\"60\", \"30\", \"1\", \"15\");\n"
              "S = Stabilize(G, 1, 0, \"2 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, "
              "41, 42, \"box\", \"box\", \"srt\", 0, 1, 0, 5, 6, \"1/8\", \"hue\", 0.6, "
              "\"update every frame\", 0.3, \"stop\", 1, "
              "\"alpha\", 1, 2, 3, 4, 5, 6, 7, 8, \"beta\", 11, 12, 13, 14, 15, 16, 17, 18, "
              "\"gamma\", 21, 22, 23, 24, 25, 26, 27, 28, \"delta\", 31, 32, 33, 34, 35, 36, 37, 38);\n");
    ZuiStabilize* s = nodeOf<ZuiStabilize>(doc, "S");
    ASSERT_NE(s, nullptr);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find(
                  "S=Stabilize(G,1,0,\"2point\",11,12,1,0,21,22,0,1,31,32,41,42,\"box\",\"box\","
                  "\"srt\",0,1,0,5,6,\"1/8\",\"hue\",0.6,\"updateeveryframe\",0.3,\"stop\",1,"
                  "\"alpha\",1,2,3,4,5,6,7,8,\"beta\",11,12,13,14,15,16,17,18,\"gamma\",21,22,"
                  "23,24,25,26,27,28,\"delta\",31,32,33,34,35,36,37,38);"),
              std::string::npos)
        << saved;
    ZuiTracker* tr = s->getTracker();
    tr->getPlug((*tr->getTrackPointNames())[0])->set("first");
    EXPECT_EQ(s->box(1, ZuiStabilize::Name)->asString(), ZuiName("first"));
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    EXPECT_EQ(save(again), saved);
    delete again;
}

// A change of track type is heard by the node's hooks as a plug "deleteMe" added and
// removed; the plug list is as before, and other settings are not heard.
TEST_F(StabilizeTest, TrackTypeChangeTouchesThePlugList) {
    ZuiStabilize* s = make();
    TrackedMovePlugHook* hook = new TrackedMovePlugHook(s);
    const int plugs = s->getNbPlugs();
    s->own(ZuiStabilize::ApplyX)->set(0);
    EXPECT_TRUE(hook->heard.empty());
    s->own(ZuiStabilize::TrackType)->set("4 point");
    EXPECT_EQ(hook->heard, (std::vector<std::string>{"+deleteMe", "-deleteMe"}));
    EXPECT_EQ(s->getNbPlugs(), plugs);
    EXPECT_EQ(s->getPlug("deleteMe"), nullptr);
    s->own(ZuiStabilize::TrackType)->set("2 point");
    EXPECT_EQ(hook->heard.size(), 4u);
    delete hook;
}

// setKey keys a plug at the input's frame, replacing a key there; retiming shifts the keys
// of the node's own plugs, of the plugs it shares with the inner tracker and of the inner
// nodes, each once.
TEST_F(StabilizeTest, KeysAndRetiming) {
    ZuiStabilize* s = make();
    ZuiPlug* x = keyTrack1X(s);

    // A shared box plug and an inner tracker's own track plug.
    ZuiPlug* left = s->box(1, ZuiStabilize::Left);
    left->set(-7.0f); // an expression's curve takes no keys
    s->getIn()->time()->set(5.0f);
    s->setKey(left, -8.0f);
    ZuiTracker* t = s->getTracker();
    ZuiPlug* tx = t->getPlug(ZuiName("track1X"));
    tx->set(29.0f);
    t->setKey(tx, 30, 6);

    s->retimePlugs(10);
    expectKeyedFrames({{x, {14, 19}}, {left, {15}}, {tx, {16}}});
    EXPECT_EQ(t->getPlug(ZuiName("track1Left"))->getLogicalUpdater(), left->getLogicalUpdater());
}

// Evaluation on reading the output's identity: the texts, the move's parameters, the
// branches, the visible tracks and the transform plug, by track type.
class StabilizeEvalTest : public StabilizeTest {
protected:
    // A node from the short form: applyTransform, inverseTransform, trackType, the apply
    // switches, the four positions.
    ZuiStabilize* node(const char* apply, const char* type, const char* ax, const char* ay,
                       const char* as, const char* ar, const char* inverse = "0") {
        GenParams g;
        g.width = 60;
        g.height = 30;
        ZuiIPlug* in = makeGen(g)->getOut();
        ZuiPlug* out = Stabilize(23, in, apply, inverse, type, "10", "12", ax, ay, "40", "12", as,
                                 ar, "40", "24", "10", "24", "default", "default", "srt", "0",
                                 "1", "0", "1");
        return dynamic_cast<ZuiStabilize*>(out->getOwner());
    }
    static ZuiName idOf(ZuiNode* n) { return ZuiIPlug::cast(n->getOutput())->getCacheId(); }
};

TEST_F(StabilizeEvalTest, OnePoint) {
    ZuiStabilize* s = node("1", "1 point", "1", "0", "0", "0");
    const ZuiName id = s->getOut()->getCacheId();
    EXPECT_EQ(s->own(ZuiStabilize::XShift)->asExpr(), ZuiName("track1X-(track1X@@refFrame)"));
    EXPECT_EQ(s->own(ZuiStabilize::YShift)->asFloat(), 0.0f);
    EXPECT_EQ(s->getMoveNode()->getXPan()->asExpr(), ZuiName("track1X-(track1X@@refFrame)"));
    EXPECT_EQ(s->getMoveNode()->getYPan()->asFloat(), 0.0f);
    EXPECT_EQ(s->getMoveNode()->getInverseTransform()->asInt(), 1);
    EXPECT_EQ(s->getOutputSelect()->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(s->own(ZuiStabilize::SelectBranch)->asInt(), 2);
    const int visible[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(s->own(ZuiStabilize::VisibleTrack1 + i)->asInt(), visible[i]);
    EXPECT_EQ(s->own(ZuiStabilize::NodeTransform)->asPtr(),
              s->getMoveNode()->getPlug("_nodeTransform")->asPtr());
    EXPECT_EQ(id, ZuiName::sprintf("Stabilize(%s,%s,%s)", s->getIn()->getCacheId().text(),
                                   idOf(s->getTracker()).text(), idOf(s->getMoveNode()).text())
                      .compress());
    // An apply switch turned on after the evaluation acts on the next read.
    s->own(ZuiStabilize::ApplyY)->set(1);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->own(ZuiStabilize::YShift)->asExpr(), ZuiName("track1Y-(track1Y@@refFrame)"));
    EXPECT_EQ(s->getMoveNode()->getYPan()->asExpr(), ZuiName("track1Y-(track1Y@@refFrame)"));
}

TEST_F(StabilizeEvalTest, TwoPoints) {
    ZuiStabilize* s = node("1", "2 point", "1", "1", "1", "1");
    s->own(ZuiStabilize::Track1X)->set(100.0f);
    s->own(ZuiStabilize::Track1Y)->set(50.0f);
    s->own(ZuiStabilize::Track2X)->set(300.0f);
    s->own(ZuiStabilize::Track2Y)->set(150.0f);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->getMoveNode()->getXCenter()->asFloat(), 200.0f);
    EXPECT_EQ(s->getMoveNode()->getYCenter()->asFloat(), 100.0f);
    EXPECT_NEAR(s->own(ZuiStabilize::Rotate)->asFloat(), 0.0f, 1e-5);
    EXPECT_EQ(s->getMoveNode()->getAngle()->asExpr(), s->own(ZuiStabilize::Rotate)->asExpr());
    EXPECT_EQ(s->own(ZuiStabilize::XShift)->asExpr(),
              ZuiName("track1X-(track1X@@refFrame)+((track2X-(track2X@@refFrame))-(track1X-(track1X@@refFrame)))/2.f"));
    // Tracks 1 and 2 at (0, 0) and (100, 0) at the reference frame, (0, 0) and (200, 0) at
    // frame 2: twice the distance.
    ZuiStabilize* t = node("1", "2 point", "1", "1", "1", "0");
    t->own(ZuiStabilize::Track1X)->set(0.0f);
    t->own(ZuiStabilize::Track1Y)->set(0.0f);
    t->own(ZuiStabilize::Track2X)->set("100*time");
    t->own(ZuiStabilize::Track2Y)->set(0.0f);
    t->getOut()->getCacheId();
    EXPECT_FLOAT_EQ(t->own(ZuiStabilize::Scale)->asFloat(2.0f), 2.0f);
    EXPECT_EQ(t->own(ZuiStabilize::Rotate)->asFloat(), 0.0f);
    const int visible[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(t->own(ZuiStabilize::VisibleTrack1 + i)->asInt(), visible[i]);
}

TEST_F(StabilizeEvalTest, NotApplied) {
    ZuiStabilize* s = node("0", "2 point", "1", "0", "1", "1");
    const ZuiName id = s->getOut()->getCacheId();
    EXPECT_EQ(s->getOutputSelect()->getBranchPlug()->asInt(), 1);
    EXPECT_EQ(s->own(ZuiStabilize::NodeTransform)->asPtr(), &s->getIdentityTransform());
    EXPECT_EQ(s->getMoveNode()->getXPan()->asFloat(), 0.0f);
    EXPECT_EQ(s->getMoveNode()->getAngle()->asFloat(), 0.0f);
    EXPECT_EQ(s->getMoveNode()->getXScale()->asFloat(), 1.0f);
    EXPECT_NE(std::string(s->own(ZuiStabilize::XShift)->asExpr().text()).find("@@refFrame"),
              std::string::npos);
    EXPECT_EQ(id, idOf(s->getTracker()));
    // An empty track type, applied: branch 1, every track shown, the five-field identity.
    ZuiStabilize* e = node("1", "", "1", "1", "1", "1");
    const ZuiName eid = e->getOut()->getCacheId();
    EXPECT_EQ(e->own(ZuiStabilize::SelectBranch)->asInt(), 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(e->own(ZuiStabilize::VisibleTrack1 + i)->asInt(), 1);
    EXPECT_EQ(e->own(ZuiStabilize::Scale)->asFloat(), 1.0f);
    EXPECT_EQ(eid, ZuiName::sprintf("Stabilize(%s,%s,,)", e->getIn()->getCacheId().text(),
                                    idOf(e->getTracker()).text())
                       .compress());
}

TEST_F(StabilizeEvalTest, FourPoints) {
    for (const char* inverse : {"0", "1"}) {
        SCOPED_TRACE(inverse);
        ZuiStabilize* s = node("1", "4 point", "1", "1", "1", "1", inverse);
        s->getOut()->getCacheId();
        EXPECT_EQ(s->getOutputSelect()->getBranchPlug()->asInt(), 3);
        EXPECT_EQ(s->getPinNode()->getInverseTransform()->asInt(), 1);
        EXPECT_EQ(s->getPinNode2()->getInverseTransform()->asInt(), 0);
        ZuiCornerPin* live = inverse[0] == '0' ? s->getPinNode() : s->getPinNode2();
        ZuiCornerPin* frozen = inverse[0] == '0' ? s->getPinNode2() : s->getPinNode();
        s->own(ZuiStabilize::Track3X)->set(33.0f);
        EXPECT_EQ(live->getPlug("x2")->asFloat(), 33.0f);
        EXPECT_EQ(frozen->getPlug("x2")->asFloat(), 40.0f);
        s->getOut()->getCacheId();
        const ZuiM4f* m = static_cast<const ZuiM4f*>(s->own(ZuiStabilize::NodeTransform)->asPtr());
        ASSERT_NE(m, nullptr);
        ZuiM4f expected = *static_cast<const ZuiM4f*>(s->getPinNode2()->getPlug("_nodeTransform")->asPtr());
        expected.postMultiply(*static_cast<const ZuiM4f*>(s->getPinNode()->getPlug("_nodeTransform")->asPtr()));
        for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ((*m)[i], expected[i]) << i;
        for (int i = 0; i < 4; i++) EXPECT_EQ(s->own(ZuiStabilize::VisibleTrack1 + i)->asInt(), 1);
    }
}

// Positions are copied in the direction of the last change, the node winning when both
// changed; nothing while tracking, when the picture runs through the tracker.
TEST_F(StabilizeEvalTest, TrackPositionsAndTracking) {
    ZuiStabilize* s = node("1", "1 point", "1", "1", "0", "0");
    ZuiTracker* t = s->getTracker();
    s->getOut()->getCacheId();
    t->getPlug("track2X")->set("17+time");
    s->getOut()->getCacheId();
    EXPECT_EQ(std::string(s->own(ZuiStabilize::Track2X)->asExpr().text()), "17+time");
    s->own(ZuiStabilize::Track1X)->set(5.0f);
    t->getPlug("track1X")->set(6.0f);
    s->getOut()->getCacheId();
    EXPECT_EQ(t->getPlug("track1X")->asFloat(), 5.0f);
    t->getTracking()->set(1);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->getInputSelect()->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(s->own(ZuiStabilize::Tracking)->asInt(), 1);
    t->getPlug("track1X")->set(8.0f);
    EXPECT_EQ(s->own(ZuiStabilize::UpdateTrackLocation)->asInt(), 1);
    EXPECT_EQ(s->own(ZuiStabilize::Track1X)->asFloat(), 5.0f);
    t->getTracking()->set(0);
    s->getOut()->getCacheId();
    EXPECT_EQ(s->getInputSelect()->getBranchPlug()->asInt(), 1);
    EXPECT_EQ(s->own(ZuiStabilize::Track1X)->asFloat(), 8.0f);
}

// Pixels: a soft dot panned by fractional amounts, its track keyed at the true positions;
// the stabilised frames put it back where it was at the reference frame.
TEST_F(StabilizeEvalTest, OnePointPutsTheDotBack) {
    const int W = 64, H = 48;
    const double cx = 30.3, cy = 20.6;
    ZuiIPlug* plate = programPlate(softDotPixels(W, H, {{cx, cy}}, 3.0), W, H);
    ZuiIPlug* moved = Pan(plate, "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0");
    ZuiIPlug* out = ZuiIPlug::cast(
        Stabilize(23, moved, "1", "0", "1 point", "30.3+0.37*(time-1)", "20.6-0.23*(time-1)", "1",
                  "1", "0", "0", "0", "0", "0", "0", "0", "0", "default", "default", "srt", "0",
                  "1", "0", "1"));
    ASSERT_NE(out, nullptr);
    for (float f : {1.0f, 4.0f, 7.0f}) {
        doc->getPlug(ZuiName("time"))->set(f);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, W, H), 15, f);
        // As the image engine does, the identity is read before the pixels (its evaluation
        // rewires the inner graph, which raises the interrupt meant for a render in
        // progress; the pass starts after it).
        EXPECT_NE(out->getCacheId(), moved->getCacheId());
        ZuiNode::clearInterrupt();
        ASSERT_TRUE(p.pullAll()) << f;
        // The whole frame: a radius that reaches every pixel.
        const auto c = centroidAboveGrey(p, W, 1, cx, cy, W + H);
        ASSERT_GT(c.first, 0) << f;
        EXPECT_NEAR(c.first, cx, 0.1) << f;
        EXPECT_NEAR(c.second, cy, 0.1) << f;
    }
}

// Two points: the plate turned by 3 degrees and scaled by 1.02 about a third point between
// frame 1 and frame 7, both tracks at the dots' true places; the stabilised frame 7 puts
// both dots back.
TEST_F(StabilizeEvalTest, TwoPointsPutTheDotsBack) {
    const int W = 72, H = 56;
    const double ax = 22.3, ay = 18.6, bx = 49.7, by = 37.2, cx = 38.0, cy = 26.0;
    ZuiIPlug* plate = programPlate(softDotPixels(W, H, {{ax, ay}, {bx, by}}, 2.5), W, H);
    ZuiIPlug* moved = Move2D(plate, "0", "0", "0.5*(time-1)", "1", "1+0.02*(time-1)/6",
                             "1+0.02*(time-1)/6", "0", "0", "38", "26", "default", "default",
                             "srt", "0", "0", "0", "0", "0", "1");
    const double a = 3.0 * M_PI / 180, k = 1.02;
    auto truth = [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        return std::make_pair(cx + k * (std::cos(a) * dx - std::sin(a) * dy),
                              cy + k * (std::sin(a) * dx + std::cos(a) * dy));
    };
    // Each position moves on a line from its place at frame 1 to its true place at frame 7.
    const auto a7 = truth(ax, ay), b7 = truth(bx, by);
    char t[4][64];
    const double from[4] = {ax, ay, bx, by}, to[4] = {a7.first, a7.second, b7.first, b7.second};
    for (int i = 0; i < 4; i++)
        std::snprintf(t[i], sizeof t[i], "%.6f+(%.6f)*(time-1)/6", from[i], to[i] - from[i]);
    ZuiIPlug* out = ZuiIPlug::cast(Stabilize(23, moved, "1", "0", "2 point", t[0], t[1], "1", "1",
                                             t[2], t[3], "1", "1", "0", "0", "0", "0", "default",
                                             "default", "srt", "0", "1", "0", "1"));
    ASSERT_NE(out, nullptr);
    for (float f : {1.0f, 7.0f}) {
        doc->getPlug(ZuiName("time"))->set(f);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, W, H), 15, f);
        EXPECT_NE(out->getCacheId(), moved->getCacheId());
        ZuiNode::clearInterrupt();
        ASSERT_TRUE(p.pullAll()) << f;
        for (const auto& d : {std::make_pair(ax, ay), std::make_pair(bx, by)}) {
            const auto c = centroidAboveGrey(p, W, 1, d.first, d.second, 7);
            EXPECT_NEAR(c.first, d.first, 0.1) << f << " " << d.first;
            EXPECT_NEAR(c.second, d.second, 0.1) << f << " " << d.second;
        }
    }
}

// Four points: the plate under a perspective corner pin whose corners drift by up to 1.5 px
// between frame 1 and frame 7, the four tracks at the true places of four dots near the
// corners; the stabilised frame 7 puts those dots and one in the middle back.
TEST_F(StabilizeEvalTest, FourPointsPutTheDotsBack) {
    const int W = 72, H = 56;
    const std::vector<std::pair<double, double>> dots = {
        {14.3, 12.2}, {58.6, 11.4}, {57.2, 44.7}, {15.5, 43.1}, {36.4, 28.3}};
    ZuiIPlug* plate = programPlate(softDotPixels(W, H, dots, 2.5), W, H);
    // Corner k of the frame at frame 7, reached on a line from frame 1.
    const double qx[4] = {1.5, W + 0.8, W - 1.3, 0.6}, qy[4] = {-1.0, 1.2, H + 0.7, H - 1.4};
    const double cxs[4] = {0, double(W), double(W), 0}, cys[4] = {0, 0, double(H), double(H)};
    char c[8][64];
    for (int k = 0; k < 4; k++) {
        std::snprintf(c[2 * k], sizeof c[0], "%g+(%g)*(time-1)/6", cxs[k], qx[k] - cxs[k]);
        std::snprintf(c[2 * k + 1], sizeof c[0], "%g+(%g)*(time-1)/6", cys[k], qy[k] - cys[k]);
    }
    ZuiIPlug* moved = CornerPin(plate, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], "default",
                                "default", "0", "0", "0", "0", "0", "0", "1");
    // The mapping of the unit square onto the frame-7 corners.
    const double dx1 = qx[1] - qx[2], dx2 = qx[3] - qx[2], dx3 = qx[0] - qx[1] + qx[2] - qx[3];
    const double dy1 = qy[1] - qy[2], dy2 = qy[3] - qy[2], dy3 = qy[0] - qy[1] + qy[2] - qy[3];
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (dx3 * dy2 - dx2 * dy3) / den, h = (dx1 * dy3 - dx3 * dy1) / den;
    const double a = qx[1] - qx[0] + g * qx[1], b = qx[3] - qx[0] + h * qx[3];
    const double d = qy[1] - qy[0] + g * qy[1], e = qy[3] - qy[0] + h * qy[3];
    auto truth = [&](double x, double y) {
        const double u = x / W, v = y / H, w = g * u + h * v + 1;
        return std::make_pair((a * u + b * v + qx[0]) / w, (d * u + e * v + qy[0]) / w);
    };
    char t[8][64];
    for (int i = 0; i < 4; i++) {
        const auto to = truth(dots[size_t(i)].first, dots[size_t(i)].second);
        std::snprintf(t[2 * i], sizeof t[0], "%.6f+(%.6f)*(time-1)/6", dots[size_t(i)].first,
                      to.first - dots[size_t(i)].first);
        std::snprintf(t[2 * i + 1], sizeof t[0], "%.6f+(%.6f)*(time-1)/6", dots[size_t(i)].second,
                      to.second - dots[size_t(i)].second);
    }
    ZuiIPlug* out = ZuiIPlug::cast(Stabilize(23, moved, "1", "0", "4 point", t[0], t[1], "1", "1",
                                             t[2], t[3], "1", "1", t[4], t[5], t[6], t[7],
                                             "default", "default", "srt", "0", "1", "0", "1"));
    ASSERT_NE(out, nullptr);
    for (float f : {1.0f, 7.0f}) {
        doc->getPlug(ZuiName("time"))->set(f);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, W, H), 15, f);
        EXPECT_NE(out->getCacheId(), moved->getCacheId());
        ZuiNode::clearInterrupt();
        ASSERT_TRUE(p.pullAll()) << f;
        for (const auto& dot : dots) {
            const auto got = centroidAboveGrey(p, W, 1, dot.first, dot.second, 7);
            EXPECT_NEAR(got.first, dot.first, 0.1) << f << " " << dot.first;
            EXPECT_NEAR(got.second, dot.second, 0.1) << f << " " << dot.second;
        }
    }
}

// End to end: a noise plate panned by fractional amounts, tracked by the node's own tracker
// through the node's output as a viewer's run drives it, then stabilised: the shift the node
// takes back at every frame is the pan within 0.15 pixel, and the frames it shows are whole.
TEST_F(StabilizeEvalTest, TrackedAndStabilised) {
    const int W = 160, H = 120;
    const std::vector<float>& px = keptForProgram(noisePixels(91, W, H));
    // A chain of its own for each consumer: a source read by two consumers would serve them
    // through a fan-out, at one time.
    auto plate = [&]() {
        ZuiIPlug* blurred = Blur(memoryPlate(px.data(), W, H), "7.5", "7.5", "1", "gauss", "gauss", "rgba");
        return Bytes(Pan(blurred, "0.37*(time-1)", "-0.23*(time-1)", "0", "1", "0"), "1");
    };
    ZuiIPlug* moved = plate();
    ZuiIPlug* out = ZuiIPlug::cast(
        Stabilize(23, moved, "1", "0", "1 point", "width/3", "height/3", "1", "1", "0", "0", "0", "0", "0",
                  "0", "0", "0", "default", "default", "srt", "0", "1", "0", "1"));
    ASSERT_NE(out, nullptr);
    ZuiStabilize* s = dynamic_cast<ZuiStabilize*>(out->getOwner());
    ZuiTracker* t = s->getTracker();
    const int last = 6;
    t->getPlug(ZuiName("trackRange"))->set(ZuiName("1-6"));
    t->getTracking()->set(1);
    t->getReferenceFrame()->set(1.0f);
    t->getComputeSeachPos()->asVoid();
    Puller& view = *new Puller(out);
    for (int f = 1; f <= last; f++) {
        doc->getPlug(ZuiName("time"))->set(float(f));
        t->setTimeOffset(0);
        t->bgnExec();
        view.begin(ZuiIRect(0, 0, 8, 8), 15, float(f));
        out->getCacheId();
        ZuiNode::clearInterrupt();
        EXPECT_TRUE(view.pullAll()) << f;
        t->endExec();
    }
    EXPECT_EQ(s->own(ZuiStabilize::Tracking)->asInt(), 1);
    t->getTracking()->set(0);
    t->setTrackKeys();
    t->clearTrackBuffers();

    // The tracked keys, each within 0.15 pixel of the truth, come over to the node's own
    // track position on its next evaluation.
    out->getCacheId();
    ZuiPlug* x = s->own(ZuiStabilize::Track1X);
    ZuiPlug* y = s->own(ZuiStabilize::Track1Y);
    EXPECT_NE(std::string(x->asExpr().text()).find('('), std::string::npos) << x->asExpr().text();
    ZuiPlug* tx = t->getPlug(ZuiName("track1X"));
    ZuiPlug* ty = t->getPlug(ZuiName("track1Y"));
    EXPECT_EQ(std::string(x->asExpr().text()), tx->asExpr().text());
    EXPECT_EQ(std::string(y->asExpr().text()), ty->asExpr().text());
    ZuiCurve* cx = ZuiCurveManager::getCurve(tx->getLogicalUpdater(), 0);
    ZuiCurve* cy = ZuiCurveManager::getCurve(ty->getLogicalUpdater(), 0);
    ASSERT_NE(cx, nullptr);
    ASSERT_NE(cy, nullptr);
    for (int f = 2; f <= last; f++) {
        ASSERT_NE(cx->getCV(f), nullptr) << f;
        ASSERT_NE(cy->getCV(f), nullptr) << f;
        EXPECT_NEAR(cx->getCV(f)->val - W / 3.0, 0.37 * (f - 1), 0.15) << f;
        EXPECT_NEAR(cy->getCV(f)->val - H / 3.0, -0.23 * (f - 1), 0.15) << f;
    }
    // The stabilised frames stay on the reference frame: inside a margin, frame 6 differs
    // from frame 1 far less than the unstabilised frames do.
    auto frame = [&](ZuiIPlug* plug, float f) {
        doc->getPlug(ZuiName("time"))->set(f);
        Puller p(plug);
        p.begin(ZuiIRect(0, 0, W, H), 15, f);
        plug->getCacheId();
        ZuiNode::clearInterrupt();
        EXPECT_TRUE(p.pullAll()) << f;
        return p.color;
    };
    auto meanDiff = [&](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        double sum = 0;
        int n = 0;
        for (int j = 10; j < H - 10; j++)
            for (int i = 10; i < W - 10; i++) {
                sum += std::abs(int(a[size_t(j) * (W * 4) + size_t(i) * 4 + 1]) -
                                int(b[size_t(j) * (W * 4) + size_t(i) * 4 + 1]));
                n++;
            }
        return sum / n;
    };
    ZuiIPlug* twin = plate();
    const double moving = meanDiff(frame(twin, 1), frame(twin, float(last)));
    const double kept1 = meanDiff(frame(out, float(last)), frame(out, 1));
    EXPECT_GT(moving, 5.0);
    EXPECT_LT(kept1, moving / 4) << moving;
}
} // namespace
