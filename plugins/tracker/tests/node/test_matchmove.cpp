// The MatchMove node: its own plugs and inner graph as the constructor leaves them, the
// values it shares with its tracker and inner nodes, what invalidates its computed plugs, its
// script function in every argument layout, its saved statement, the plug events of a track
// type change, keys and retiming.
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiDiadic.h"
#include "ZuiGlobals.h"
#include "ZuiMatchMove.h"
#include "ZuiMove.h"
#include "ZuiOver.h"
#include "ZuiSelect.h"
#include "ZuiTracker.h"
#include "ZuiTransforms.h"
#include "script_kit.h"
#include "tracked_move_kit.h"

#include <functional>
#include <string>
#include <vector>

// The thirty settings of the tests' full statements (applyTransform ... clipMode), and the
// 44 tracker texts that follow the version text.
#define MM_SETTINGS                                                                                \
    "1, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, 5, 6, 7, 8, 9, 10, 11.5, 12.5, "  \
    "\"box\", \"box\", 0, 1, 0, 3, \"Over\", 1"
#define MM_TRACKER                                                                                 \
    "6, \"1/8\", \"hue\", 0.6, \"update every frame\", 0.3, \"stop\", 1, "                         \
    "\"alpha\", 1, 2, 3, 4, 5, 6, 7, 8, \"beta\", 11, 12, 13, 14, 15, 16, 17, 18, "                \
    "\"gamma\", 21, 22, 23, 24, 25, 26, 27, 28, \"delta\", 31, 32, 33, 34, 35, 36, 37, 38"

namespace {

class MatchMoveTest : public ScriptFxTest {
protected:
    // A node on two generators, the background of the given size.
    ZuiMatchMove* make(int bgWidth = 60, int bgHeight = 30) {
        GenParams g;
        g.width = 40;
        g.height = 20;
        GenParams b;
        b.width = bgWidth;
        b.height = bgHeight;
        ZuiMatchMove* m = new ZuiMatchMove;
        m->setParent(ZuiNode::getRoot());
        m->getIn()->connect(makeGen(g)->getOut());
        m->getBackground()->connect(makeGen(b)->getOut());
        return m;
    }
    // The script function with `count` and up to 76 texts (null past the ones given).
    static ZuiPlug* call(int count, ZuiPlug* a, ZuiPlug* b, const std::vector<const char*>& t) {
        const char* x[76];
        for (size_t i = 0; i < 76; i++) x[i] = i < t.size() ? t[i] : nullptr;
        return MatchMove(count, a, b, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9],
                         x[10], x[11], x[12], x[13], x[14], x[15], x[16], x[17], x[18], x[19],
                         x[20], x[21], x[22], x[23], x[24], x[25], x[26], x[27], x[28], x[29],
                         x[30], x[31], x[32], x[33], x[34], x[35], x[36], x[37], x[38], x[39],
                         x[40], x[41], x[42], x[43], x[44], x[45], x[46], x[47], x[48], x[49],
                         x[50], x[51], x[52], x[53], x[54], x[55], x[56], x[57], x[58], x[59],
                         x[60], x[61], x[62], x[63], x[64], x[65], x[66], x[67], x[68], x[69],
                         x[70], x[71], x[72], x[73], x[74], x[75]);
    }
    static ZuiMatchMove* ownerOf(ZuiPlug* out) {
        return out ? dynamic_cast<ZuiMatchMove*>(out->getOwner()) : nullptr;
    }
};

TEST_F(MatchMoveTest, OwnPlugsInOrder) {
    ZuiMatchMove* m = make();
    expectOwnPlugs(m, {{0, "Background", true},          {1, "applyTransform", true},
                       {2, "trackType", true},           {14, "track4Y", true},
                       {15, "source1XPosition", true},   {22, "source4YPosition", true},
                       {23, "xFilter", true},            {28, "refFrame", true},
                       {29, "outputType", true},         {30, "clipMode", true},
                       {31, "version", true},            {32, "xShift", false},
                       {35, "rotate", false},            {36, "computeTransform", false},
                       {39, "updateTransform", false},   {40, "modifyTrack1", false},
                       {44, "visibleTrack1", false},     {48, "selectTransform", false},
                       {49, "selectComposite", false},   {50, "trackReferenceFrame", true},
                       {56, "failureBehavior", true},    {57, "limitProcessing", true},
                       {58, "track1Name", true},         {63, "search1Left", true},
                       {67, "track2Name", true},         {93, "search4Top", true},
                       {94, "_nodeTransform", false},    {95, "tracking", false}});
    EXPECT_EQ(m->own(ZuiMatchMove::Background), m->getBackground());
    EXPECT_EQ(std::string(m->getIn()->getName().text()), "Foreground");
    const ZuiM4f* matrix = static_cast<const ZuiM4f*>(m->own(ZuiMatchMove::NodeTransform)->asPtr());
    ASSERT_EQ(matrix, &m->getNodeMatrix());
    for (int i = 0; i < 16; i++) EXPECT_EQ((*matrix)[i], ZuiM4f::identity[i]) << i;
    EXPECT_EQ(m->own(ZuiMatchMove::Version)->asString(), ZuiName("v1.1"));
    EXPECT_EQ(m->own(ZuiMatchMove::ClipMode)->asInt(), 0);
    EXPECT_EQ(std::string(m->className().text()), "MatchMove");
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("MatchMove")), ZuiName("ZuiMonadic"));
}

// Before any evaluation: the switches, the tracks, the settings and the inner graph.
TEST_F(MatchMoveTest, NewNodeAndInnerGraph) {
    ZuiMatchMove* m = make();
    ZuiSelect* ts = m->getTransformSelect();
    ZuiSelect* os = m->getOutputSelect();
    EXPECT_EQ(os->getBranchPlug()->asInt(), 1);
    EXPECT_EQ(ts->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(m->own(ZuiMatchMove::SelectTransform)->asInt(), 2);
    expectDefaultTracks(m);
    EXPECT_EQ(m->box(1, ZuiMatchMove::Left)->asExpr(),
              ZuiName("Background.width/3-Background.height/30"));
    EXPECT_EQ(m->box(1, ZuiMatchMove::TopSearch)->asExpr(),
              ZuiName("Background.height/3+Background.height/15"));
    EXPECT_EQ(m->box(3, ZuiMatchMove::Right)->asExpr(),
              ZuiName("2*Background.width/3+Background.height/30"));
    ZuiTracker* t = m->getTracker();
    EXPECT_EQ(std::string(t->getName().text()), "tracker");
    EXPECT_EQ(t->getNbTracks(), 4);
    EXPECT_EQ(t->getPlug("track4X")->asExpr(), ZuiName("Background.width/3"));
    EXPECT_EQ(t->getPlug("track2CenterY")->asExpr(), ZuiName("Background.height/3"));
    const struct {
        int k;
        const char* text;
    } settings[] = {{ZuiMatchMove::SubPixelResolution, "1/16"},
                    {ZuiMatchMove::MatchSpace, "luminance"},
                    {ZuiMatchMove::ReferenceBehavior, "use start frame"},
                    {ZuiMatchMove::FailureBehavior, "stop"}};
    for (const auto& s : settings) EXPECT_EQ(m->own(s.k)->asString(), ZuiName(s.text));
    EXPECT_EQ(m->own(ZuiMatchMove::ReferenceTolerance)->asFloat(), 0.75f);
    EXPECT_EQ(m->own(ZuiMatchMove::FailureTolerance)->asFloat(), 0.5f);
    EXPECT_EQ(m->own(ZuiMatchMove::LimitProcessing)->asInt(), 0);
    // The inner nodes: children of the node, wired as the node's description says.
    ZuiMove2D* move = m->getMoveNode();
    EXPECT_EQ(move->getTransformationOrder()->asString(), ZuiName("trsx"));
    EXPECT_EQ(move->getInverseTransform()->asInt(), 0);
    EXPECT_EQ(m->getSourcePin()->getInverseTransform()->asInt(), 1);
    EXPECT_EQ(m->getSourcePin()->getUseReference()->asInt(), 0);
    EXPECT_EQ(m->getTrackPin()->getInverseTransform()->asInt(), 0);
    EXPECT_EQ(m->getTrackPin()->getUseReference()->asInt(), 0);
    EXPECT_EQ(ts->getBranchCount(), 3u);
    EXPECT_EQ(os->getBranchCount(), 3u);
    ASSERT_NE(dynamic_cast<ZuiOver*>(m->getCompositeNode()), nullptr);
    for (ZuiNode* n : std::initializer_list<ZuiNode*>{t, move, m->getSourcePin(), m->getTrackPin(),
                                                      ts, os, m->getCompositeNode()})
        EXPECT_EQ(n->getParent(), m);
    // The background reaches the tracker; the foreground the move and the source pin.
    EXPECT_EQ(t->getIn()->getCacheId(), m->getBackground()->getCacheId());
    EXPECT_EQ(move->getIn()->getCacheId(), m->getIn()->getCacheId());
    EXPECT_EQ(m->getSourcePin()->getIn()->getCacheId(), m->getIn()->getCacheId());
    EXPECT_NE(m->getIn()->getCacheId(), m->getBackground()->getCacheId());
}

// On a 1920 x 1080 background the default tracks sit at the thirds, with pattern and search
// boxes a thirtieth and a fifteenth of the height about them.
TEST_F(MatchMoveTest, DefaultTracksFollowTheBackground) {
    ZuiMatchMove* m = make(1920, 1080);
    ZuiTracker* t = m->getTracker();
    EXPECT_FLOAT_EQ(t->getPlug("track1X")->asFloat(), 640);
    EXPECT_FLOAT_EQ(t->getPlug("track1Y")->asFloat(), 360);
    EXPECT_FLOAT_EQ(t->getPlug("track3X")->asFloat(), 1280);
    EXPECT_FLOAT_EQ(t->getPlug("track3Y")->asFloat(), 720);
    const struct {
        ZuiMatchMove::BoxPlug b;
        float v;
    } boxes[] = {{ZuiMatchMove::Left, 604},        {ZuiMatchMove::Right, 676},
                 {ZuiMatchMove::Bottom, 324},      {ZuiMatchMove::Top, 396},
                 {ZuiMatchMove::LeftSearch, 568},  {ZuiMatchMove::RightSearch, 712},
                 {ZuiMatchMove::BottomSearch, 288}, {ZuiMatchMove::TopSearch, 432}};
    for (const auto& b : boxes) {
        EXPECT_FLOAT_EQ(m->box(1, b.b)->asFloat(), b.v) << b.b;
    }
    EXPECT_FLOAT_EQ(t->getPlug("track1LeftSearch")->asFloat(), 568);
}

// Values shared with the tracker and the inner nodes show on both sides.
TEST_F(MatchMoveTest, SharedWithTheTrackerAndTheInnerNodes) {
    ZuiMatchMove* m = make();
    ZuiTracker* t = m->getTracker();
    t->getPlug("track2Enabled")->set(1);
    EXPECT_EQ(m->own(ZuiMatchMove::ModifyTrack1 + 1)->asInt(), 1);
    m->own(ZuiMatchMove::ModifyTrack1 + 1)->set(0);
    EXPECT_EQ(t->getPlug("track2Enabled")->asInt(), 0);
    t->getPlug("track3Visible")->set(1);
    EXPECT_EQ(m->own(ZuiMatchMove::VisibleTrack1 + 2)->asInt(), 1);
    m->box(1, ZuiMatchMove::Left)->set("Background.width/4");
    EXPECT_EQ(t->getPlug("track1Left")->asExpr(), ZuiName("Background.width/4"));
    EXPECT_EQ(t->getPlug("track1Name")->asString(), ZuiName("track1"));
    m->own(ZuiMatchMove::MatchSpace)->set("hue");
    EXPECT_EQ(t->getMatchSpace()->asString(), ZuiName("hue"));
    m->own(ZuiMatchMove::TrackReferenceFrame)->set(7.0f);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 7.0f);
    m->own(ZuiMatchMove::LimitProcessing)->set(1);
    EXPECT_EQ(t->getLimitProcessing()->asInt(), 1);
    // The inner transforms and the composite follow the node's settings.
    m->own(ZuiMatchMove::XFilter)->set("box");
    EXPECT_EQ(m->getMoveNode()->getXFilter()->asString(), ZuiName("box"));
    m->own(ZuiMatchMove::MotionBlur)->set(2.0f);
    EXPECT_EQ(m->getMoveNode()->getMotionBlur()->asFloat(), 2.0f);
    EXPECT_EQ(m->getTrackPin()->getMotionBlur()->asFloat(), 2.0f);
    EXPECT_EQ(m->getSourcePin()->getMotionBlur()->asFloat(), 0.0f);
    m->own(ZuiMatchMove::RefFrame)->set(4.0f);
    for (ZuiMove* n : std::initializer_list<ZuiMove*>{m->getMoveNode(), m->getSourcePin(), m->getTrackPin()})
        EXPECT_EQ(n->getReferenceFrame()->asFloat(), 4.0f);
    m->own(ZuiMatchMove::Source3X)->set(12.0f);
    EXPECT_EQ(m->getSourcePin()->getPlug("x2")->asFloat(), 12.0f);
    m->own(ZuiMatchMove::Track4Y)->set(13.0f);
    EXPECT_EQ(m->getTrackPin()->getPlug("y3")->asFloat(), 13.0f);
    m->own(ZuiMatchMove::ClipMode)->set(1);
    EXPECT_EQ(m->getCompositeNode()->getClipModePlug()->asInt(), 1);
}

// What invalidates the computed plugs and the output's identity.
TEST_F(MatchMoveTest, Dependencies) {
    ZuiMatchMove* m = make();
    ZuiPlug* id = m->getOut()->cacheId();
    ZuiPlug* selectT = m->own(ZuiMatchMove::SelectTransform);
    ZuiPlug* selectC = m->own(ZuiMatchMove::SelectComposite);
    ZuiPlug* compute = m->own(ZuiMatchMove::ComputeTransform);
    ZuiPlug* update = m->own(ZuiMatchMove::UpdateTransform);
    ZuiPlug* motionBlur = ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1);
    const struct {
        const char* what;
        std::function<void()> change;
        bool selectT, selectC, compute, update;
    } cases[] = {
        {"source3XPosition", [&] { m->own(ZuiMatchMove::Source3X)->set(3.0f); }, false, false, false, false},
        {"clipMode", [&] { m->own(ZuiMatchMove::ClipMode)->set(1); }, false, false, false, false},
        {"limitProcessing", [&] { m->own(ZuiMatchMove::LimitProcessing)->set(1); }, false, false, false, false},
        {"script.motionBlur", [&] { motionBlur->set(motionBlur->asFloat() + 1); }, false, false, false, false},
        {"trackType", [&] { m->own(ZuiMatchMove::TrackType)->set("2 point"); }, true, false, true, true},
        {"outputType", [&] { m->own(ZuiMatchMove::OutputType)->set("Mix"); }, false, true, false, false},
        {"applyX", [&] { m->own(ZuiMatchMove::ApplyX)->set(1); }, false, false, true, true},
        {"track2Y", [&] { m->own(ZuiMatchMove::Track2Y)->set(9.0f); }, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m->getOut()->getCacheId();
        motionBlur->asFloat();
        ASSERT_TRUE(id->isValid() && selectT->isValid() && selectC->isValid() &&
                    compute->isValid() && update->isValid());
        c.change();
        EXPECT_FALSE(id->isValid());
        EXPECT_EQ(!selectT->isValid(), c.selectT);
        EXPECT_EQ(!selectC->isValid(), c.selectC);
        EXPECT_EQ(!compute->isValid(), c.compute);
        EXPECT_EQ(!update->isValid(), c.update);
    }
    // The output's identity is the node's own, never its output switch's.
    EXPECT_NE(m->getOut()->getCacheId(), m->getOutputSelect()->getOut()->getCacheId());
}

// The full form sets the settings, the tracker's settings, the names and the boxes; the
// version text given is not kept; the positions reach the tracker's points.
TEST_F(MatchMoveTest, ScriptFunctionFullForm) {
    MessageCapture messages;
    load(doc, "F = KitGen(\"40\", \"20\", \"1\", \"15\");\n"
              "B = KitGen(\"60\", \"30\", \"1\", \"15\");\n"
              "M = MatchMove(F, B, " MM_SETTINGS ", \"v0.9\", " MM_TRACKER ");\n");
    EXPECT_EQ(messages.text(), "");
    ZuiMatchMove* m = nodeOf<ZuiMatchMove>(doc, "M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getIn()->getCacheId(), outOf(doc, "F")->getCacheId());
    EXPECT_EQ(m->getBackground()->getCacheId(), outOf(doc, "B")->getCacheId());
    EXPECT_EQ(m->own(ZuiMatchMove::Version)->asString(), ZuiName("v1.1"));
    EXPECT_EQ(m->own(ZuiMatchMove::TrackType)->asString(), ZuiName("1 point"));
    EXPECT_EQ(m->own(ZuiMatchMove::Source4Y)->asFloat(), 12.5f);
    EXPECT_EQ(m->own(ZuiMatchMove::RefFrame)->asFloat(), 3.0f);
    EXPECT_EQ(m->own(ZuiMatchMove::OutputType)->asString(), ZuiName("Over"));
    EXPECT_EQ(m->own(ZuiMatchMove::ClipMode)->asInt(), 1);
    ZuiTracker* t = m->getTracker();
    EXPECT_EQ(m->own(ZuiMatchMove::TrackReferenceFrame)->asFloat(), 6.0f);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 6.0f);
    EXPECT_EQ(t->getSubPixelResolution()->asString(), ZuiName("1/8"));
    EXPECT_EQ(t->getReferenceBehavior()->asString(), ZuiName("update every frame"));
    EXPECT_EQ(m->own(ZuiMatchMove::FailureTolerance)->asFloat(), 0.3f);
    EXPECT_EQ(t->getLimitProcessing()->asInt(), 1);
    EXPECT_EQ(m->box(3, ZuiMatchMove::Name)->asString(), ZuiName("gamma"));
    ASSERT_NE(t->getPlug("gammaLeft"), nullptr);
    EXPECT_EQ(t->getPlug("gammaLeft")->asFloat(), 21.0f);
    EXPECT_EQ(t->getPlug("deltaTopSearch")->asFloat(), 38.0f);
    EXPECT_EQ(t->getPlug("betaX")->asFloat(), 21.0f);
    EXPECT_EQ(t->getPlug("betaCenterY")->asFloat(), 22.0f);
    EXPECT_EQ(t->getPlug("deltaCenterX")->asFloat(), 41.0f);
    // The creator's transform is in place before the first read of the output.
    EXPECT_EQ(m->getMoveNode()->getXPan()->asExpr(), ZuiName("track1X-(track1X@@refFrame)"));
}

// Every count: 76 swaps the images with a warning, 32 and 33 keep the tracker's defaults
// silently, others are reported once and apply only the first 32 positions; nothing past the
// count is read.
TEST_F(MatchMoveTest, ArgumentCounts) {
    GenParams g;
    g.width = 40;
    g.height = 20;
    ZuiIPlug* a = makeGen(g)->getOut();
    ZuiIPlug* b = makeGen(g)->getOut();
    std::vector<const char*> texts = {"1", "1 point", "11", "12", "1", "0", "21", "22", "0", "1",
                                      "31", "32", "41", "42", "5", "6", "7", "8", "9", "10",
                                      "11", "12", "box", "box", "0", "1", "0", "3", "Mix", "1"};
    std::vector<const char*> tracker = {"6", "1/8", "hue", "0.6", "update every frame", "0.3",
                                        "stop", "1"};
    const char* names[4] = {"alpha", "beta", "gamma", "delta"};
    for (int i = 0; i < 4; i++) {
        tracker.push_back(names[i]);
        for (int k = 1; k <= 8; k++) tracker.push_back(i == 0 && k == 1 ? "9" : "1");
    }
    std::vector<const char*> full = texts, old = texts;
    full.push_back("v1.0");
    full.insert(full.end(), tracker.begin(), tracker.end());
    old.insert(old.end(), tracker.begin(), tracker.end());
    const struct {
        int count;
        const std::vector<const char*>* t;
        const char* message;
        bool trackerSet;
    } cases[] = {{77, &full, "", true},
                 {76, &old, "MatchMove - old version of node detected. Switching inputs", true},
                 {33, &full, "", false},
                 {32, &texts, "", false},
                 {78, &full, "MatchMove - corrupted input data (nb of args)", false},
                 {34, &full, "MatchMove - corrupted input data (nb of args)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        MessageCapture m;
        ZuiMatchMove* n = ownerOf(call(c.count, a, b, *c.t));
        ASSERT_NE(n, nullptr);
        if (*c.message) {
            EXPECT_NE(m.text().find(c.message), std::string::npos) << m.text();
        } else {
            EXPECT_EQ(m.text(), "");
        }
        EXPECT_EQ(n->getError(), c.count == 78 || c.count == 34 ? 1 : 0);
        const bool swapped = c.count == 76;
        EXPECT_EQ(n->getIn()->getCacheId(), (swapped ? b : a)->getCacheId());
        EXPECT_EQ(n->getBackground()->getCacheId(), (swapped ? a : b)->getCacheId());
        // Positions 3 to 32 in every case.
        EXPECT_EQ(n->own(ZuiMatchMove::TrackType)->asString(), ZuiName("1 point"));
        EXPECT_EQ(n->own(ZuiMatchMove::Track4Y)->asFloat(), 42.0f);
        EXPECT_EQ(n->own(ZuiMatchMove::OutputType)->asString(), ZuiName("Mix"));
        EXPECT_EQ(n->own(ZuiMatchMove::ClipMode)->asInt(), 1);
        EXPECT_EQ(n->own(ZuiMatchMove::Version)->asString(), ZuiName("v1.1"));
        ZuiTracker* t = n->getTracker();
        EXPECT_EQ(t->getSubPixelResolution()->asString(), ZuiName(c.trackerSet ? "1/8" : "1/16"));
        EXPECT_EQ(n->own(ZuiMatchMove::LimitProcessing)->asInt(), c.trackerSet ? 1 : 0);
        EXPECT_EQ(n->box(2, ZuiMatchMove::Name)->asString(), ZuiName(c.trackerSet ? "beta" : "track2"));
        EXPECT_EQ(n->box(1, ZuiMatchMove::Left)->asExpr(),
                  ZuiName(c.trackerSet ? "9" : "Background.width/3-Background.height/30"));
        // The positions reach the tracker's points in every case.
        EXPECT_EQ(t->getPlug((std::string(c.trackerSet ? "gamma" : "track3") + "Y").c_str())->asFloat(), 32.0f);
    }
    // A null text is a saved 0: 0 on a number, the empty text on a text, in place of the
    // defaults (the tracker's 0.75 and "1/16").
    {
        std::vector<const char*> withNulls = full;
        withNulls[0] = nullptr;  // applyTransform
        withNulls[32] = nullptr; // the tracker's subPixelResolution
        withNulls[34] = nullptr; // the tracker's referenceTolerance
        MessageCapture m;
        ZuiMatchMove* n = ownerOf(call(77, a, b, withNulls));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(m.text(), "");
        EXPECT_EQ(n->own(ZuiMatchMove::ApplyTransform)->asInt(), 0);
        EXPECT_EQ(n->own(ZuiMatchMove::SubPixelResolution)->asString(), ZuiName(""));
        EXPECT_EQ(n->own(ZuiMatchMove::ReferenceTolerance)->asFloat(), 0.0f);
        EXPECT_EQ(n->own(ZuiMatchMove::MatchSpace)->asString(), ZuiName("hue"));
    }
    // Counts that stop short: only what was passed is read and applied.
    {
        MessageCapture m;
        ZuiMatchMove* n = ownerOf(MatchMove(5, a, b, "1", "2 point", "17"));
        ASSERT_NE(n, nullptr);
        EXPECT_NE(m.text().find("MatchMove - corrupted input data (nb of args)"), std::string::npos);
        EXPECT_EQ(n->getError(), 1);
        EXPECT_EQ(n->own(ZuiMatchMove::TrackType)->asString(), ZuiName("2 point"));
        EXPECT_EQ(n->own(ZuiMatchMove::Track1X)->asFloat(), 17.0f);
        EXPECT_EQ(n->getBackground()->getCacheId(), b->getCacheId());
    }
    {
        MessageCapture m;
        ZuiMatchMove* n = ownerOf(MatchMove(1, a));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getError(), 1);
        EXPECT_EQ(n->getIn()->getCacheId(), a->getCacheId());
        EXPECT_EQ(n->getBackground()->getInput(), nullptr);
    }
}

// The saved statement holds both images and the 75 texts in order, the names as text and the
// node's own version; the node's flags and names are as before; the text reloads to itself.
TEST_F(MatchMoveTest, SavedStatementReloads) {
    load(doc, "F = KitGen(\"40\", \"20\", \"1\", \"15\");\n"
              "B = KitGen(\"60\", \"30\", \"1\", \"15\");\n"
              "M = MatchMove(F, B, " MM_SETTINGS ", \"v0.9\", " MM_TRACKER ");\n");
    ZuiMatchMove* m = nodeOf<ZuiMatchMove>(doc, "M");
    ASSERT_NE(m, nullptr);
    std::vector<int> hidden;
    for (int k = 0; k < ZuiMatchMove::NbOwnPlugs; k++) hidden.push_back(m->own(k)->getFlag(ZuiPlug::Hidden));
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find(squeezed(
                  "M = MatchMove(F, B, 1, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, "
                  "5, 6, 7, 8, 9, 10, 11.5, 12.5, \"box\", \"box\", 0, 1, 0, 3, \"Over\", 1, "
                  "\"v1.1\", " MM_TRACKER ");")),
              std::string::npos)
        << saved;
    for (int k = 0; k < ZuiMatchMove::NbOwnPlugs; k++) {
        EXPECT_EQ(m->own(k)->getFlag(ZuiPlug::Hidden), hidden[size_t(k)]) << k;
    }
    ZuiTracker* t = m->getTracker();
    t->getPlug((*t->getTrackPointNames())[0])->set("first");
    EXPECT_EQ(m->box(1, ZuiMatchMove::Name)->asString(), ZuiName("first"));
    expectReloads(saved, {"M"}, {outOf(doc, "M")->getCacheId()});
}

// A change of track type is heard by the node's hooks as a plug "deleteMe" added and
// removed; the plug list is as before, and other settings are not heard.
TEST_F(MatchMoveTest, TrackTypeChangeTouchesThePlugList) {
    ZuiMatchMove* m = make();
    TrackedMovePlugHook* hook = new TrackedMovePlugHook(m);
    const int plugs = m->getNbPlugs();
    m->own(ZuiMatchMove::OutputType)->set("Mix");
    m->own(ZuiMatchMove::ApplyX)->set(1);
    EXPECT_TRUE(hook->heard.empty());
    m->own(ZuiMatchMove::TrackType)->set("2 point");
    EXPECT_EQ(hook->heard, (std::vector<std::string>{"+deleteMe", "-deleteMe"}));
    EXPECT_EQ(m->getNbPlugs(), plugs);
    EXPECT_EQ(m->getNthPlug(plugs - 1), m->own(ZuiMatchMove::Tracking));
    delete hook;
}

// setKey stores the value on a plug holding an expression and keys any other at the
// foreground's frame; retiming moves the keys of the node, of the plugs it shares with the
// tracker, of the tracker and of the composite in place, each once.
TEST_F(MatchMoveTest, KeysAndRetiming) {
    ZuiMatchMove* m = make();
    // The composite in place: a Mix, whose percent is keyed below.
    m->own(ZuiMatchMove::OutputType)->set("Mix");
    m->getOut()->getCacheId();
    ZuiPlug* percent = m->getCompositeNode()->getPlug("percent");
    ASSERT_NE(percent, nullptr);
    ZuiPlug* x = keyTrack1X(m);
    // An expression that is no curve takes the value instead of a key.
    ZuiPlug* y = m->own(ZuiMatchMove::Track1Y);
    y->set("Background.height/3+time");
    m->setKey(y, 5.0f);
    EXPECT_EQ(y->asExpr(), ZuiName("5"));

    ZuiPlug* left = m->box(1, ZuiMatchMove::Left);
    left->set(-7.0f);
    m->getIn()->time()->set(5.0f);
    m->setKey(left, -8.0f);
    ZuiTracker* t = m->getTracker();
    ZuiPlug* tx = t->getPlug(ZuiName("track2X"));
    tx->set(29.0f);
    t->setKey(tx, 30, 6);
    m->setKey(percent, 40.0f);

    m->retimePlugs(10);
    expectKeyedFrames({{x, {14, 19}}, {left, {15}}, {tx, {16}}, {percent, {15}}});
}

} // namespace
