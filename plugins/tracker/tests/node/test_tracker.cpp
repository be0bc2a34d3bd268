// The Tracker node before any tracking: its plugs and inner nodes, the script function's
// counts, the saved statement and its reload, the image passed through, the boxes following
// the reference frame, the track range following the input, and its tracks (names, colours,
// deleting, renaming, handing their plugs on, recentring, single keys).
#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiSetDOD.h"
#include "ZuiTimeRange.h"
#include "ZuiTracker.h"
#include "script_kit.h"
#include "zuui.h"

#include <set>

namespace {

// A generator whose clip has a frame range, for the track range to follow.
class RangedGen : public TestGen {
public:
    // The end is one past the last frame: this range reaches the tracker as "1-50", the text
    // TrackRangeFollowsTheInput expects.
    ZuiTimeRange range{1, 51};
    int eval(ZuiPlug* p) override {
        // The plug carries the address of this node's own member, so the range it hands out lives
        // only as long as the generator. ZuiFx::eval is called directly here, which keeps
        // TestGen::eval from handling this plug; other plugs take the usual way below.
        if (p == getOut()->timeRange()) {
            p->set(static_cast<void*>(&range));
            return ZuiFx::eval(p);
        }
        return TestGen::eval(p);
    }
};

// Fixture that builds trackers through the Tracker script function, so a test can vary the
// argument count independently of the texts it passes. Its images are 40 by 30, which is where the
// centre (20, 15) and the box sizes expected in the tests come from.
class TrackerTest : public ScriptFxTest {
protected:
    // The settings of the tests' trackers, as a script writes them.
    static constexpr const char* settings[9] = {"1-50", "1/16", "luminance", "0.75",
                                               "use start frame", "0.5", "stop", "0", "1"};
    TestGen* gen(int bytes = 1) {
        GenParams g;
        g.width = 40;
        g.height = 30;
        g.bytes = bytes;
        g.active = 31;
        return makeGen(g);
    }
    static ZuiTracker* owner(ZuiPlug* out) { return dynamic_cast<ZuiTracker*>(out->getOwner()); }
    // A tracker on `in` from the nine settings and the texts after them.
    static ZuiTracker* tracker(ZuiPlug* in, const std::vector<const char*>& more = {},
                               int count = -1) {
        // The slots are the nine settings, then up to three groups of sixteen track texts (48), 57
        // in all. Slots without a text stay null.
        std::vector<const char*> t(settings, settings + 9);
        t.insert(t.end(), more.begin(), more.end());
        t.resize(9 + 48, nullptr);
        // The count includes the image: 1 + 9 settings + the texts in `more`, so one track gives
        // 26 and two give 42. A count passed in overrides this and may disagree with the texts,
        // which the corrupted input cases rely on.
        const int n = count >= 0 ? count : int(10 + more.size());
// All 57 slots are passed on each call, whatever n is; only n tells the function how many of them
// count.
#define T(i) t[i]
        return owner(Tracker(n, in, T(0), T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9),
                             T(10), T(11), T(12), T(13), T(14), T(15), T(16), T(17), T(18), T(19),
                             T(20), T(21), T(22), T(23), T(24), T(25), T(26), T(27), T(28), T(29),
                             T(30), T(31), T(32), T(33), T(34), T(35), T(36), T(37), T(38), T(39),
                             T(40), T(41), T(42), T(43), T(44), T(45), T(46), T(47), T(48), T(49),
                             T(50), T(51), T(52), T(53), T(54), T(55), T(56)));
#undef T
    }
    // Gives the expression as written, not its value, so that a test can tell "width/4" from the
    // number it evaluates to.
    static std::string text(ZuiPlug* p) { return p ? p->asExpr().text() : "(none)"; }
    static std::vector<std::string> names(ZuiTracker* t) {
        std::vector<std::string> v;
        for (int i = 0; i < t->getNbTracks(); i++) v.push_back(t->nameP(i)->asString().text());
        return v;
    }
    // 16 texts of a track named `name` whose numbers start at `base`, kept in `keep` (which
    // holds room for all of them, so that no text moves).
    static std::vector<const char*> group(const char* name, std::vector<std::string>& keep,
                                          int base) {
        // Slot 0 is the track's name and slots 1 to 15 are numbers. With base 100 they read "101"
        // to "115", so a value found in a plug shows which slot it came from.
        std::vector<const char*> g = {name};
        for (int k = 1; k < 16; k++) {
            keep.push_back(std::to_string(base + k));
            g.push_back(nullptr);
        }
        // The pointers are taken from the last 15 entries of `keep`, so a second group sharing the
        // vector reads entries 15 to 29. They point into the strings themselves: if `keep` had to
        // grow later, the pointers of earlier groups would dangle, hence the caller's reserve.
        for (int k = 1; k < 16; k++) g[size_t(k)] = keep[keep.size() - 15 + size_t(k - 1)].c_str();
        return g;
    }
};

TEST_F(TrackerTest, PlugsInnerNodesAndOneTrack) {
    MessageCapture m;
    // The statement stops after the nine settings and names no track, so the single track1 checked
    // below is the one the node makes by itself.
    load(doc, "G = KitGen(\"40\", \"30\", \"1\", \"15\");\n"
              "T = Tracker(G, \"1-50\", \"1/16\", \"luminance\", \"0.75\", \"use start frame\", "
              "\"0.5\", \"stop\", \"0\", \"1\");\n");
    ZuiTracker* t = nodeOf<ZuiTracker>(doc, "T");
    ASSERT_NE(t, nullptr) << m.text();
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(t->className(), ZuiName("Tracker"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Tracker")), ZuiName("ZuiMonadic"));
    const char* const common[17] = {
        "trackRange",      "subPixelResolution", "matchSpace",     "referenceTolerance",
        "referenceBehavior", "failureTolerance", "failureBehavior", "limitProcessing",
        "computeCorrelation", "referenceFrame",  "tracking",       "computeSeqBuf",
        "connectEnabled",  "trackNames",         "currentTrack",   "timeRange",
        "computeSeachPos"};
    const ZuiPArray<ZuiPlug>& plugs = t->getPlugs();
    const int first = plugs.index(t->getTrackRange());
    ASSERT_GE(first, 0);
    // The plugs must sit next to each other in exactly this order, counted from trackRange,
    // because they are looked up by index and not by name.
    for (int k = 0; k < 17; k++) EXPECT_EQ(std::string(plugs[unsigned(first + k)]->getName().text()), common[k]);
    EXPECT_EQ(plugs[unsigned(first + 17)], t->getSeqIn());
    EXPECT_TRUE(t->getSeqIn()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(t->getConnectEnabled()->getFlag(ZuiPlug::Hidden));
    EXPECT_FALSE(t->getTrackNames()->getFlag(ZuiPlug::Hidden));
    // The plug holds a pointer to the node's own list of track names, not a text.
    EXPECT_EQ(t->getTrackNames()->asPtr(), static_cast<void*>(t->getTrackPointNames()));
    EXPECT_EQ(t->getCropNode()->getParent(), t);
    EXPECT_EQ(t->getBytesNode()->getOutBytes()->asInt(), 1);
    EXPECT_EQ(t->getSetDodNode()->getParent(), t);
    EXPECT_EQ(names(t), std::vector<std::string>{"track1"});
    EXPECT_EQ(t->getPlug(ZuiName("track1Red"))->asFloat(), 1.0f);
    EXPECT_EQ(t->getTrackRange()->asString(), ZuiName("1-50"));
    // The script function's settings after the image: nine, the reference frame last.
    const ZuiPArray<ZuiPlug> args = t->getArguments();
    // computeCorrelation lies between limitProcessing and referenceFrame in the plug list but is
    // no script argument, which is why the reference frame is argument 8 although it is plug 9.
    ASSERT_EQ(args.getCount(), 9u);
    EXPECT_EQ(args[0u], t->getTrackRange());
    EXPECT_EQ(args[8u], t->getReferenceFrame());
    // This is more than the sixteen texts a script gives for a track: plugs such as the colours
    // and the predicted position exist on the node but are not written to the statement.
    EXPECT_EQ(ZuiTracker::getNumPointPlugs(), 21);
    // The current track's plugs.
    EXPECT_EQ(t->pX(), t->getPlug(ZuiName("track1CenterX")));
    EXPECT_EQ(t->pTrackX(), t->getPlug(ZuiName("track1X")));
    // The centre starts at half the width, 40 / 2 = 20. The search box reaches 2 pixels to its
    // left, the same distance as height/15 for 30 rows.
    EXPECT_FLOAT_EQ(t->pX()->asFloat(), 20.0f);
    EXPECT_FLOAT_EQ(t->pLeftSearch()->asFloat(), 20.0f - 2.0f);
}

TEST_F(TrackerTest, CountsOfTheScriptFunction) {
    std::vector<std::string> keep;
    // Two groups need 30 entries. Reserving ahead keeps the strings in place while the second
    // group is added, so the pointers held in `a` stay valid.
    keep.reserve(64);
    const std::vector<const char*> a = group("corner", keep, 100), b = group("edge", keep, 200);
    std::vector<const char*> two = a;
    two.insert(two.end(), b.begin(), b.end());
    {
        MessageCapture m;
        ZuiTracker* t = tracker(gen()->getOut(), a);
        EXPECT_EQ(m.text(), "");
        EXPECT_EQ(names(t), std::vector<std::string>{"corner"});
        // Slot 11 of the group is the top of the search box and slot 15, the last, is the enabled
        // switch, so base 100 gives "111" and "115".
        EXPECT_EQ(text(t->getPlug(ZuiName("cornerTopSearch"))), "111");
        EXPECT_EQ(text(t->getPlug(ZuiName("cornerEnabled"))), "115");
        // A track's name is the value of its name plug and prefixes its other plugs, but the name
        // plug itself keeps the numbered name: the track is "corner" while the plug is still
        // track1Name.
        EXPECT_NE(t->getPlug(ZuiName("track1Name")), nullptr);
    }
    {
        ZuiTracker* t = tracker(gen()->getOut(), two);
        EXPECT_EQ(names(t), (std::vector<std::string>{"corner", "edge"}));
        EXPECT_EQ(text(t->getPlug(ZuiName("edgeX"))), "201");
        // After building from a statement the last track is the current one, here index 1 of two.
        EXPECT_EQ(t->getCurrentTrack()->asInt(), 1);
    }
    // Only 10 + 16 per track is a whole statement: 10, 26 or 42. These four counts each miss one
    // of those by a single argument, above or below.
    for (int count : {11, 25, 27, 41}) {
        SCOPED_TRACE(count);
        MessageCapture m;
        ZuiTracker* t = tracker(gen()->getOut(), two, count);
        EXPECT_NE(m.text().find(": Tracker - corrupted input data (nb of args)\n"),
                  std::string::npos)
            << m.text();
        // A bad count is reported by a message and by the node's error, yet the node stays usable:
        // the track texts are dropped altogether, not read up to the break, and one default track1
        // takes their place.
        EXPECT_EQ(t->getError(), 1);
        EXPECT_EQ(names(t), std::vector<std::string>{"track1"});
        EXPECT_EQ(t->getMatchSpace()->asString(), ZuiName("luminance"));
        EXPECT_EQ(t->getFailureBehavior()->asString(), ZuiName("stop"));
    }
    // Fewer than ten: only the settings passed are read.
    ZuiTracker* few = tracker(gen()->getOut(), {}, 4);
    EXPECT_EQ(few->getMatchSpace()->asString(), ZuiName("luminance"));
    EXPECT_EQ(few->getReferenceTolerance()->asFloat(), 0.75f);
    EXPECT_EQ(few->getReferenceBehavior()->asString(), ZuiName("use start frame"));
    EXPECT_EQ(names(few), std::vector<std::string>{"track1"});
}

TEST_F(TrackerTest, SavedStatementReloads) {
    // The two tracks differ in nearly every slot, and edge has an expression for its X, so a
    // swapped or lost argument shows up in the saved text.
    load(doc, "G = KitGen(\"40\", \"30\", \"1\", \"15\");\n"
              "T = Tracker(G, \"1-50\", \"1/16\", \"hue\", \"0.8\", \"use start frame\", \"0.4\", "
              "\"stop\", \"1\", \"7\", \"corner\", \"3\", \"4\", \"0.9\", \"1\", \"2\", \"3\", "
              "\"4\", \"5\", \"6\", \"7\", \"8\", \"9\", \"10\", \"1\", \"0\", \"edge\", "
              "\"width/3\", \"13\", \"1\", \"11\", \"12\", \"13\", \"14\", \"15\", \"16\", "
              "\"17\", \"18\", \"19\", \"20\", \"0\", \"1\");\n");
    ZuiTracker* t = nodeOf<ZuiTracker>(doc, "T");
    ASSERT_NE(t, nullptr);
    const std::string saved = save(doc);
    // Numbers and expressions are saved without quotes even though they were loaded as quoted
    // texts, while strings keep theirs. The comparison ignores spaces, which is why "use start
    // frame" appears closed up.
    EXPECT_NE(squeezed(saved).find(
                  "T=Tracker(G,\"1-50\",\"1/16\",\"hue\",0.8,\"usestartframe\",0.4,\"stop\",1,7,"
                  "\"corner\",3,4,0.9,1,2,3,4,5,6,7,8,9,10,1,0,\"edge\",width/3,13,1,11,12,13,"
                  "14,15,16,17,18,19,20,0,1);"),
              std::string::npos)
        << saved;
    // These plugs hold state the statement has no argument for; writing them would break the count
    // of 10 + 16 per track that loading checks.
    for (const char* absent : {"Predict", "Red", "computeCorrelation", "currentTrack", "seqIn"})
        EXPECT_EQ(saved.find(absent), std::string::npos) << absent;
    EXPECT_FALSE(t->getTrackNames()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(t->getReferenceFrame()->getFlag(ZuiPlug::Hidden));
    expectReloads(saved, {"T"}, {outOf(doc, "T")->getCacheId()});
}

// The boxes follow CenterX and CenterY from the frame they were placed at to the reference
// frame; the first pull after the node was made only records the frame.
TEST_F(TrackerTest, BoxesFollowTheReferenceFrame) {
    ZuiTracker* t = tracker(gen()->getOut());
    ZuiPlug* cx = t->getPlug(ZuiName("track1CenterX"));
    // The centre is at 100 on frame 10 and at 130 on frame 20. CenterY is left alone, so only the
    // horizontal edges should move.
    cx->set("Linear(0,100@10,130@20)");
    t->getReferenceFrame()->set(10.0f);
    const float left = t->pLeft()->asFloat(), search = t->pRightSearch()->asFloat();
    // Pulling this plug is what moves the boxes. The centre has just jumped from 20 to 100, but
    // the edges must stay, since there is no recorded frame to measure a move from yet.
    t->getComputeSeachPos()->asVoid();
    EXPECT_EQ(t->pLeft()->asFloat(), left);
    t->getReferenceFrame()->set(20.0f);
    t->getComputeSeachPos()->asVoid();
    // The edges move by the centre's travel between the two frames, 130 - 100 = 30, and are not
    // placed afresh around the new centre. The box and the search box get the same shift, so their
    // sizes stay as set.
    EXPECT_FLOAT_EQ(t->pLeft()->asFloat(), left + 30);
    EXPECT_FLOAT_EQ(t->pRightSearch()->asFloat(), search + 30);
    EXPECT_FLOAT_EQ(t->pTop()->asFloat(), 15.0f + 1.0f);
    // The plug's value is the frame the boxes were last placed at, the start for the next move.
    EXPECT_EQ(t->getComputeSeachPos()->asFloat(), 20.0f);
}

TEST_F(TrackerTest, TrackRangeFollowsTheInput) {
    const struct {
        const char* range;
        float ref, newRef;
    } cases[] = {{"11-60", 20, 10}, {"1-50", 20, 20}, {"", 20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        RangedGen* g = new RangedGen;
        g->setParent(ZuiNode::getRoot());
        ZuiTracker* t = tracker(g->getOut());
        t->getTrackRange()->set(c.range);
        t->getReferenceFrame()->set(c.ref);
        // Pulling timeRange makes the tracker read the input's range and rewrite both plugs.
        t->getTimeRange()->asVoid();
        EXPECT_EQ(t->getTrackRange()->asString(), ZuiName("1-50"));
        EXPECT_EQ(t->getReferenceFrame()->asFloat(), c.newRef);
    }
}

TEST_F(TrackerTest, TrackNamesAndColours) {
    ZuiTracker* t = tracker(gen()->getOut());
    for (int i = 0; i < 4; i++) t->addTrackPoint();
    EXPECT_EQ(names(t), (std::vector<std::string>{"track1", "track2", "track3", "track4", "track5"}));
    // The colours repeat after four tracks, so the fifth is red again.
    const float colours[5][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    // Counting on from Red relies on the three colour entries standing next to each other in the
    // PointPlug enum.
    for (int i = 0; i < 5; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(t->trackPlug(i, ZuiTracker::PointPlug(ZuiTracker::Red + c))->asFloat(),
                      colours[i][c]);
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 4);
    // Delete track2 of three and add one: track2 again, last, blue.
    ZuiTracker* u = tracker(gen()->getOut());
    u->addTrackPoint();
    u->addTrackPoint();
    u->getCurrentTrack()->set(1);
    // The counter is static and may already have been raised by earlier work, so it is cleared to
    // make the check count this deletion alone.
    ZuiUndoRedoHook::structureChange = 0;
    u->deleteTrackPoint();
    EXPECT_EQ(ZuiUndoRedoHook::structureChange, 1);
    EXPECT_EQ(u->getPlug(ZuiName("track2X")), nullptr);
    EXPECT_EQ(u->getPlug(ZuiName("track2Name")), nullptr);
    // The new track takes the lowest free number, 2, but goes to the end of the list. Its colour
    // follows its place and not its number: as third track it is blue, where a second one would be
    // green.
    u->addTrackPoint();
    EXPECT_EQ(names(u), (std::vector<std::string>{"track1", "track3", "track2"}));
    EXPECT_EQ(u->trackPlug(2, ZuiTracker::Blue)->asFloat(), 1.0f);
    // The last track stays; so does everything when currentTrack names no track.
    ZuiTracker* one = tracker(gen()->getOut());
    one->deleteTrackPoint();
    EXPECT_EQ(names(one), std::vector<std::string>{"track1"});
    // Index 7 is past the three tracks, so the current track's plugs come back null and the
    // deletion must do nothing. Callers of pX and its like have to allow for that null.
    u->getCurrentTrack()->set(7);
    u->deleteTrackPoint();
    EXPECT_EQ(u->getNbTracks(), 3);
    EXPECT_EQ(u->pX(), nullptr);
    // A node made by instantiate has no tracks at all, unlike one made by the script function, so
    // the accessors and the deletion must also cope with an empty list.
    ZuiTracker* bare = dynamic_cast<ZuiTracker*>(t->instantiate());
    bare->setParent(top);
    EXPECT_EQ(bare->getNbTracks(), 0);
    EXPECT_EQ(bare->pTrackX(), nullptr);
    bare->deleteTrackPoint();
    EXPECT_EQ(bare->getNbTracks(), 0);
}

// The tracks the stabilising and match-moving nodes build: named, from given texts, coloured
// by their count, the last one current.
TEST_F(TrackerTest, TracksFromTexts) {
    // Instantiating gives a tracker without the default track1, so the four named tracks are the
    // only ones and their colours start at red.
    ZuiTracker* t = dynamic_cast<ZuiTracker*>(tracker(gen()->getOut())->instantiate());
    t->setParent(top);
    const char* const names4[4] = {"a", "b", "c", "d"};
    // The texts run in the reverse of the script's order: enabled and visible first, X and the
    // name last. The values 13 down to 4 match the slots in a script's group, so CenterY must read
    // "13" and Left "4".
    for (const char* n : names4)
        t->addTrackPoint("1", "0", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "0.5",
                         "3", "width/4", n);
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(t->nameP(i)->asString(), ZuiName(names4[i]));
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(t->trackPlug(i, ZuiTracker::PointPlug(ZuiTracker::Red + c))->asFloat(),
                      colours[i][c]);
    }
    EXPECT_EQ(t->getCurrentTrack()->asInt(), 3);
    EXPECT_EQ(text(t->getPlug(ZuiName("dX"))), "width/4");
    EXPECT_EQ(text(t->getPlug(ZuiName("dCenterY"))), "13");
    EXPECT_EQ(text(t->getPlug(ZuiName("dLeft"))), "4");
    EXPECT_EQ(t->getPlug(ZuiName("dVisible"))->asInt(), 0);
    EXPECT_EQ(t->getPlug(ZuiName("dEnabled"))->asInt(), 1);
    EXPECT_TRUE(t->getPlug(ZuiName("dPredictX"))->getFlag(ZuiPlug::Hidden));
}

TEST_F(TrackerTest, Renaming) {
    ZuiTracker* t = tracker(gen()->getOut());
    t->addTrackPoint();
    MessageCapture m;
    // Setting the name plug is all it takes to rename a track; the node then renames the track's
    // other plugs to the new prefix.
    t->nameP(0)->set("corner");
    EXPECT_EQ(m.text(), "");
    // The loop starts at 1 because entry 0 is the name plug, which keeps its numbered name through
    // a rename.
    for (int s = 1; s < ZuiTracker::numPointPlugs; s++) {
        const std::string suffix = ZuiTracker::pointPlugNames[s];
        EXPECT_NE(t->getPlug(ZuiName(("corner" + suffix).c_str())), nullptr) << suffix;
        EXPECT_EQ(t->getPlug(ZuiName(("track1" + suffix).c_str())), nullptr) << suffix;
    }
    EXPECT_EQ(t->nameP(0), t->getPlug(ZuiName("track1Name")));
    EXPECT_EQ(t->getPlug(ZuiName("deleteMe")), nullptr);
    for (const char* bad : {"a.b", "ab."}) {
        // A capture of its own for each bad name lets the whole message be compared, with nothing
        // left over from the previous one.
        MessageCapture dot;
        t->nameP(0)->set(bad);
        EXPECT_EQ(dot.text(), "Invalid Track name containing \".\".  Track name not changed\n");
        EXPECT_EQ(t->nameP(0)->asString(), ZuiName("corner"));
        EXPECT_NE(t->getPlug(ZuiName("cornerX")), nullptr);
    }
    // Another track's name: the old name comes back, with a warning.
    MessageCapture taken;
    t->nameP(1)->set("corner");
    EXPECT_NE(taken.text().find("corner is taken by another track"), std::string::npos)
        << taken.text();
    EXPECT_EQ(t->nameP(1)->asString(), ZuiName("track2"));
    EXPECT_NE(t->getPlug(ZuiName("track2X")), nullptr);
    // A later track skips a number that a list entry holds.
    t->addTrackPoint();
    // The tracks are now corner and track2, yet 1 is not free: the first track's name plug is
    // still track1Name, and a new track1 would need a plug of that same name. With 2 in use as
    // well, the next number is 3.
    EXPECT_EQ(names(t).back(), "track3");
}

// Deleting the first of three tracks and adding one, saved and loaded again, never gives two
// tracks the same plug names.
TEST_F(TrackerTest, NoSharedPlugNamesAfterDeleteAddAndReload) {
    load(doc, "G = KitGen(\"40\", \"30\", \"1\", \"15\");\n"
              "T = Tracker(G, \"1-50\", \"1/16\", \"luminance\", \"0.75\", \"use start frame\", "
              "\"0.5\", \"stop\", \"0\", \"1\");\n");
    ZuiTracker* t = nodeOf<ZuiTracker>(doc, "T");
    t->addTrackPoint();
    t->addTrackPoint();
    // Deleting the first track frees number 1, and the next track added takes it at the end of the
    // list. From here on the numbers no longer match the places, which is the case that must
    // survive a reload.
    t->getCurrentTrack()->set(0);
    t->deleteTrackPoint();
    t->addTrackPoint();
    // The value marks the re-added track1, so that after loading it can be told from the others by
    // more than its name.
    t->trackPlug(2, ZuiTracker::X)->set(33.0f);
    EXPECT_EQ(names(t), (std::vector<std::string>{"track2", "track3", "track1"}));
    const std::string saved = save(doc);
    // The saved text goes into a script of its own, where its nodes cannot meet the originals of
    // the same name. The test owns that script and deletes it once r is no longer needed.
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    ZuiTracker* r = nodeOf<ZuiTracker>(again, "T");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(names(r), names(t));
    std::set<std::string> seen;
    // The insertion reports false for a name already in the set, so any plug name used twice on
    // the node fails here.
    for (ZuiPlug* p : r->getPlugs()) EXPECT_TRUE(seen.insert(p->getName().text()).second) << p->getName().text();
    EXPECT_EQ(r->getPlug(ZuiName("track1X"))->asFloat(), 33.0f);
    EXPECT_EQ(save(again), saved);
    delete again;
}

TEST_F(TrackerTest, PlugsHandedOnAndBoxesRecentred) {
    ZuiTracker* t = tracker(gen()->getOut());
    t->addTrackPoint();
    t->addTrackPoint();
    ZuiPArray<ZuiPlug> plugs;
    // Five plugs are handed on for each track, the name first and the enabled switch last, so
    // track2's run from index 5 to 9.
    EXPECT_EQ(t->getTrackPointPlugs(plugs), 15);
    EXPECT_EQ(plugs[5], t->getPlug(ZuiName("track2Name")));
    EXPECT_EQ(plugs[9], t->getPlug(ZuiName("track2Enabled")));
    ZuiPArray<ZuiPlug> five;
    for (int i = 0; i < 5; i++) five.append(plugs[unsigned(i)]);
    // The plugs are appended to what the array already holds, and the result is the array's new
    // length, 5 + 15 = 20, not the number added.
    EXPECT_EQ(t->getTrackPointPlugs(five), 20);

    // The script's time becomes the reference frame when the boxes are recentred, as checked at
    // the end.
    doc->getPlug(ZuiName("time"))->set(12.0f);
    ZuiNode* holder = new TestNode("Holder");
    holder->setParent(top);
    ZuiPlug* x = holder->addPlug(ZuiName("x"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* y = holder->addPlug(ZuiName("y"), ZuiPlug::FloatType, ZuiPlug::Input);
    x->set(100.0f);
    y->set(50.0f);
    // The identity is pulled first so that it is valid; only then does finding it invalid
    // afterwards show that the recentring reached the output.
    t->getOut()->cacheId()->asVoid();
    t->resetSearchParams(ZuiName("track2"), x, y);
    // The position is written as a number but the box size as an expression of the height, so the
    // boxes still scale with the image. The box reaches height/25 from the centre and the search
    // box height/15.
    EXPECT_EQ(text(t->getPlug(ZuiName("track2Left"))), "100-height/25");
    EXPECT_EQ(text(t->getPlug(ZuiName("track2Top"))), "50+height/25");
    EXPECT_EQ(text(t->getPlug(ZuiName("track2BottomSearch"))), "50-height/15");
    EXPECT_EQ(text(t->getPlug(ZuiName("track2CenterX"))), "100");
    // The other track's boxes stay where they were (the reference frame moved, its centre did
    // not).
    EXPECT_EQ(t->getPlug(ZuiName("track1Left"))->asFloat(), 19.0f);
    EXPECT_EQ(t->getReferenceFrame()->asFloat(), 12.0f);
    EXPECT_FALSE(t->getOut()->cacheId()->isValid());
}

TEST_F(TrackerTest, SingleKeys) {
    ZuiTracker* t = tracker(gen()->getOut());
    ZuiPlug* x = t->getPlug(ZuiName("track1X"));
    ZuiPlug* c = t->getPlug(ZuiName("track1Correlation"));
    // An expression is replaced by the value.
    t->setKey(x, 7, 3);
    EXPECT_EQ(x->asFloat(), 7.0f);
    // Keys on a plain value.
    t->setKey(x, 9, 5);
    t->setKey(x, 11, 8);
    ZuiCurve* curve = ZuiCurveManager::getCurve(x->getLogicalUpdater(), 0);
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->getCV(5), nullptr);
    EXPECT_EQ(curve->getCV(8)->val, 11.0);
    EXPECT_TRUE(curve->getCV(8)->committed());
    t->removeKey(x, 5);
    EXPECT_EQ(curve->getCV(5), nullptr);
    // Frame 6 has no key. Removing it must be harmless and leave the key at 8 in place.
    t->removeKey(x, 6);
    EXPECT_NE(curve->getCV(8), nullptr);
    // A temporary key at the input's frame.
    c->set(0.5f);
    t->getIn()->time()->set(4.0f);
    // No frame is passed: the key lands at the time of the tracker's input, 4. It differs from one
    // made by setKey in being uncommitted.
    t->setTempKey(c, 0.25f);
    ZuiCurve* cc = ZuiCurveManager::getCurve(c->getLogicalUpdater(), 0);
    ASSERT_NE(cc, nullptr);
    ASSERT_NE(cc->getCV(4), nullptr);
    EXPECT_FALSE(cc->getCV(4)->committed());
    // Y has not been set in this test and still holds its starting expression, so the temporary
    // key replaces it with the value, as setKey did for X.
    ZuiPlug* y = t->getPlug(ZuiName("track1Y"));
    t->setTempKey(y, 3.5f);
    EXPECT_EQ(y->asFloat(), 3.5f);
}

} // namespace
