// The Stabilize node as its constructor leaves it: its own plugs in order, the inner tracker
// with its four default tracks, the values shared with the tracker both ways, the inner
// switches and transforms, and what invalidates its computed plugs.
#include "ZuiMove.h"
#include "ZuiSelect.h"
#include "ZuiStabilize.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "script_kit.h"

#include <string>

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
    const struct {
        int k;
        const char* name;
        bool saved;
    } rows[] = {{0, "applyTransform", true},      {2, "trackType", true},
                {21, "refFrame", true},           {22, "xShift", false},
                {31, "modifyTrack1", false},      {35, "visibleTrack1", false},
                {39, "selectBranch", false},      {40, "trackReferenceFrame", true},
                {47, "limitProcessing", true},    {48, "track1Name", true},
                {53, "search1Left", true},        {57, "track2Name", true},
                {83, "search4Top", true},         {84, "_nodeTransform", false},
                {85, "tracking", false}};
    for (const auto& r : rows) {
        ZuiPlug* p = s->own(r.k);
        ASSERT_NE(p, nullptr) << r.k;
        EXPECT_EQ(std::string(p->getName().text()), r.name) << r.k;
        EXPECT_EQ(p->getFlag(ZuiPlug::Hidden) == 0, r.saved) << r.name;
    }
    EXPECT_EQ(s->getNthPlug(s->getNbPlugs() - 1), s->own(ZuiStabilize::Tracking));
    EXPECT_TRUE(s->own(ZuiStabilize::TrackType)->getFlag(ZuiPlug::Notify));
    EXPECT_EQ(s->own(ZuiStabilize::NodeTransform)->getIO(), ZuiPlug::Output);
}

TEST_F(StabilizeTest, NewNodeDefaults) {
    ZuiStabilize* s = make();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s->own(ZuiStabilize::VisibleTrack1 + i)->asInt(), i == 0 ? 1 : 0) << i;
        EXPECT_EQ(s->own(ZuiStabilize::ModifyTrack1 + i)->asInt(), i == 0 ? 1 : 0) << i;
        EXPECT_EQ(s->box(i + 1, ZuiStabilize::Name)->asString(),
                  ZuiName(("track" + std::to_string(i + 1)).c_str()));
    }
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

} // namespace
