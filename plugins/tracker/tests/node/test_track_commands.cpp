// The commands of a track row's pop-up menu that load, link, save, read and clear a track:
// the row they find, the tracks they offer, what each edits, the interactions they count,
// and the names and files they refuse.
#include "ZuiStabilize.h"
#include "ZuiTrackCommands.h"
#include "track_gui_kit.h"

#include <filesystem>

namespace track_commands_test {

#define MATCHMOVE1                                                                                  \
    "MatchMove1 = MatchMove(G, G, 1, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, 5, 6, " \
    "7, 8, 9, 10, 11.5, 12.5, \"box\", \"box\", 0, 1, 0, 3, \"Over\", 1);\n"
#define STABILIZE1                                                                                  \
    "Stabilize1 = Stabilize(G, 1, 0, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, "     \
    "\"box\", \"box\", \"srt\", 0, 1, 0, 5);\n"

// What a command's selection window shows and answers, as the dialog log writes it.
std::string selection(const std::string& list, const std::string& answer) {
    return "track title=\"Select Track\" list=\"" + list + "\" count=1 preset=\"\" settings=0 answer=" +
           answer + "\n";
}

class TrackCommands : public TrackRows {};

// No track row at or above the pop-up's widget (none, another row, a widget gone): no
// window, no change, no interaction.
TEST_F(TrackCommands, WithoutATrackRowNothingHappens) {
    nodes("Tracker1 = Tracker(G);\n");
    ZuiTweek* panel = show(node("Tracker1"));
    ZuiWidget* otherRow = below<ZuiPCtrl>(panel).at(0);
    ZuiButton* gone = new ZuiButton;
    delete gone;
    const std::string saved = save(doc);
    const int interactions = ZuiUpdater::interactionCount();
    for (ZuiWidget* w : {static_cast<ZuiWidget*>(nullptr), otherRow, static_cast<ZuiWidget*>(gone)}) {
        popupOn(w);
        xuiTrackPCtrlLoad();
        xuiTrackPCtrlLink();
        xuiTrackPCtrlLoadFile();
        xuiTrackPCtrlSave();
        xuiTrackPCtrlClear();
    }
    EXPECT_EQ(ZuiTest::dialogLog(), "");
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions);
    EXPECT_EQ(save(doc), saved);
    EXPECT_EQ(initTk(), 0);
}

// The tracks offered: every track of every tracking node, in node then track order, the
// outer node named for Stabilize and MatchMove; a tracker without tracks leaves an empty
// entry. A row is found from a widget inside it. Closing the window: Load counts one
// interaction, Link none, and nothing changes.
TEST_F(TrackCommands, TracksOfferedAndWindowClosed) {
    nodes("Tracker1 = Tracker(G);\n" MATCHMOVE1);
    node("Tracker1")->addTrackPoint();
    ZuiTrackPCtrl* r = row(node("Tracker1"), "track2");
    ASSERT_NE(r, nullptr);
    popupOn(r->field());
    const std::string saved = save(doc);
    const int interactions = ZuiUpdater::interactionCount();
    const std::string list = "Tracker1.track1|Tracker1.track2|MatchMove1.track1|MatchMove1.track2|"
                             "MatchMove1.track3|MatchMove1.track4";
    ZuiTest::cancelTrack();
    xuiTrackPCtrlLoad();
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    ZuiTest::cancelTrack();
    xuiTrackPCtrlLink();
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    EXPECT_EQ(ZuiTest::dialogLog(), selection(list, "cancel") + selection(list, "cancel"));
    EXPECT_EQ(save(doc), saved);

    ZuiTracker* empty = new ZuiTracker;
    empty->setName("Empty");
    empty->setParent(doc);
    ZuiTest::clearDialogs();
    ZuiTest::cancelTrack();
    xuiTrackPCtrlLoad();
    EXPECT_EQ(ZuiTest::dialogLog(), selection(list + "|", "cancel"));
}

// Load: the row's X, Y and Correlation take the texts that define the chosen track's (keys, a
// formula, constants), the boxes are recentred, the rest of the track stays; one interaction.
TEST_F(TrackCommands, LoadCopiesTheDefiningTexts) {
    nodes("Tracker1 = Tracker(G);\nTracker2 = Tracker(G);\n" STABILIZE1);
    ZuiTracker* a = node("Tracker1");
    ZuiTracker* b = node("Tracker2");
    b->trackPlug(0, ZuiTracker::X)->set("Linear(0,10@1,20@5)");
    b->trackPlug(0, ZuiTracker::Y)->set("time*2");
    b->trackPlug(0, ZuiTracker::Correlation)->set("0.5");
    ASSERT_NE(popupOnRow(a, "track1"), nullptr);
    const std::string visible = text(a->trackPlug(0, ZuiTracker::Visible));
    const std::string red = text(a->trackPlug(0, ZuiTracker::Red));
    // The trackers' Correlation text "1.f" reads back as the constant 1 once set.
    const struct {
        const char* entry;
        const char *x, *y, *correlation;
    } cases[] = {{"Tracker2.track1", nullptr, "time*2", "0.5"},
                 {"Stabilize1.track2", "21", "22", "1"},
                 {"Tracker1.track1", "21", "22", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const int interactions = ZuiUpdater::interactionCount();
        ZuiTest::selectTrack(c.entry);
        xuiTrackPCtrlLoad();
        EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
        ZuiPlug* x = a->trackPlug(0, ZuiTracker::X);
        if (c.x) {
            EXPECT_EQ(text(x), c.x);
        } else {
            EXPECT_EQ(text(x), text(b->trackPlug(0, ZuiTracker::X)));
            EXPECT_EQ(keys(x), 2);
            EXPECT_FLOAT_EQ(x->asFloat(5.0f), 20.0f);
        }
        EXPECT_EQ(text(a->trackPlug(0, ZuiTracker::Y)), c.y);
        EXPECT_EQ(text(a->trackPlug(0, ZuiTracker::Correlation)), c.correlation);
        expectRecentred(a, 0);
        EXPECT_EQ(text(a->trackPlug(0, ZuiTracker::Visible)), visible);
        EXPECT_EQ(text(a->trackPlug(0, ZuiTracker::Red)), red);
    }
}

// Link: X and Y become the chosen track's plugs by their path (through the inner tracker of
// Stabilize and MatchMove), Correlation stays, the boxes are recentred; no interaction. A
// name that is not an identifier is refused; a link to the row's own track is written and
// reading it reports the recursion, without a crash.
TEST_F(TrackCommands, LinkNamesTheChosenTrack) {
    nodes("Tracker1 = Tracker(G);\nTracker2 = Tracker(G);\n" STABILIZE1);
    ZuiTracker* a = node("Tracker1");
    ZuiTracker* b = node("Tracker2");
    b->addTrackPoint();
    b->addTrackPoint();
    b->trackPlug(2, ZuiTracker::X)->set("42");
    ASSERT_NE(popupOnRow(a, "track1"), nullptr);
    ZuiPlug* x = a->trackPlug(0, ZuiTracker::X);
    ZuiPlug* y = a->trackPlug(0, ZuiTracker::Y);
    ZuiPlug* correlation = a->trackPlug(0, ZuiTracker::Correlation);
    correlation->set("0.25");
    const int interactions = ZuiUpdater::interactionCount();
    const struct {
        const char* entry;
        const char *x, *y;
        float value;
    } cases[] = {{"Stabilize1.track2", "Stabilize1.tracker.track2X", "Stabilize1.tracker.track2Y", 21},
                 {"Tracker2.track3", "Tracker2.track3X", "Tracker2.track3Y", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ZuiTest::selectTrack(c.entry);
        xuiTrackPCtrlLink();
        EXPECT_EQ(text(x), c.x);
        EXPECT_EQ(text(y), c.y);
        EXPECT_FLOAT_EQ(x->asFloat(), c.value);
        EXPECT_EQ(text(correlation), "0.25");
        expectRecentred(a, 0);
    }
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions);

    b->nameP(2)->set("far-off");
    {
        MessageCapture m;
        ZuiTest::selectTrack("Tracker2.far-off");
        xuiTrackPCtrlLink();
        EXPECT_NE(m.text().find("track track1 not linked: Tracker2.far-off is not made of letters"), std::string::npos) << m.text();
    }
    EXPECT_EQ(text(x), "Tracker2.track3X");

    MessageCapture m;
    ZuiTest::selectTrack("Tracker1.track1");
    xuiTrackPCtrlLink();
    EXPECT_EQ(text(x), "Tracker1.track1X");
    EXPECT_EQ(text(y), "Tracker1.track1Y");
    x->asFloat();
    y->asFloat();
    x->asFloat();
    const std::string said = m.text();
    for (const char* plug : {"track1X", "track1Y"}) {
        const std::string line = std::string("Tracker1.") + plug + ", line 1: plug cannot reference itself";
        EXPECT_EQ(count(said, line), 1u) << said;
    }
}

// Save appends the row's track to the file chosen (".txt" added to a name without an
// extension of letters); LoadFile reads a file's first block back as Linear key curves. A
// cancelled browser does nothing; an unreadable file or one holding anything but numbers
// sets nothing but still counts its interaction.
TEST_F(TrackCommands, SaveAndLoadTrackFiles) {
    nodes("Tracker1 = Tracker(G);\n");
    ZuiTracker* a = node("Tracker1");
    a->addTrackPoint();
    a->trackPlug(0, ZuiTracker::X)->set("Linear(0,10@1,20@5)");
    a->trackPlug(0, ZuiTracker::Y)->set("7");
    a->trackPlug(0, ZuiTracker::Correlation)->set("0.5");
    ZuiTrackPCtrl* first = row(a, "track1");
    ZuiTrackPCtrl* second = row(a, "track2");
    ASSERT_TRUE(first && second);
    const std::string block = "TrackName track1\n"
                              "   Frame             X             Y   Correlation\n"
                              "    1.00        10.000         7.000         0.500 \n"
                              "    5.00        20.000         7.000         0.500 \n"
                              "\n";
    const int interactions = ZuiUpdater::interactionCount();
    popupOn(first);
    const struct {
        const char *chosen, *written;
    } names[] = {{"shot12", "shot12.txt"}, {"shot12.trk", "shot12.trk"}, {"shot.2", "shot.2.txt"}, {"shot.", "shot..txt"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.chosen);
        ZuiTest::chooseFile(tmp / n.chosen);
        xuiTrackPCtrlSave();
        EXPECT_EQ(readFile(tmp / n.written), block);
    }
    ZuiTest::chooseFile(tmp / "shot12");
    xuiTrackPCtrlSave();
    EXPECT_EQ(readFile(tmp / "shot12.txt"), block + block);
    ZuiTest::clearDialogs();
    ZuiTest::cancelFile();
    xuiTrackPCtrlSave();
    EXPECT_EQ(ZuiTest::dialogLog(), "file mode=7 start=\"\" option=0 answer=cancel\n");
    EXPECT_EQ(readFile(tmp / "shot12.txt"), block + block);
    // A track whose X has no keys: one row at the current frame.
    popupOn(second);
    ZuiTest::chooseFile(tmp / "unkeyed");
    xuiTrackPCtrlSave();
    EXPECT_EQ(readFile(tmp / "unkeyed.txt"), "TrackName track2\n"
                                              "   Frame             X             Y   Correlation\n"
                                              "    1.00        30.000        15.000         1.000 \n");
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions);

    // LoadFile on the second track, from the file of two blocks.
    ZuiTest::clearDialogs();
    ZuiTest::chooseFile(tmp / "shot12.txt");
    xuiTrackPCtrlLoadFile();
    EXPECT_EQ(ZuiTest::dialogLog().substr(0, 15), "file mode=6 sta");
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    ZuiPlug* x = a->trackPlug(1, ZuiTracker::X);
    for (ZuiTracker::PointPlug p : {ZuiTracker::X, ZuiTracker::Y, ZuiTracker::Correlation}) {
        ZuiPlug* plug = a->trackPlug(1, p);
        EXPECT_EQ(text(plug).rfind("Linear(0", 0), 0u) << text(plug);
        EXPECT_EQ(keys(plug), 2) << text(plug);
    }
    EXPECT_FLOAT_EQ(x->asFloat(5.0f), 20.0f);
    EXPECT_FLOAT_EQ(a->trackPlug(1, ZuiTracker::Correlation)->asFloat(1.0f), 0.5f);
    expectRecentred(a, 1);

    // Files that give nothing: missing, or holding code where a number should be.
    writeFile(tmp / "code.txt", "TrackName track1\n   Frame X Y Correlation\n 1 1)+f( 2 3\n");
    const std::string before = text(x);
    for (const char* file : {"missing.txt", "code.txt"}) {
        SCOPED_TRACE(file);
        const int n = ZuiUpdater::interactionCount();
        ZuiTest::chooseFile(tmp / file);
        xuiTrackPCtrlLoadFile();
        EXPECT_EQ(text(x), before);
        EXPECT_EQ(ZuiUpdater::interactionCount(), n + 1);
    }
    const int n = ZuiUpdater::interactionCount();
    ZuiTest::cancelFile();
    xuiTrackPCtrlLoadFile();
    EXPECT_EQ(ZuiUpdater::interactionCount(), n);
}

// Clear: the thirteen plugs lose their expressions and keys, then a tracker's boxes are
// recentred on the X and Y that remain; a row of another node (not in a window) is cleared
// without recentring.
TEST_F(TrackCommands, ClearEmptiesTheTrack) {
    nodes("Tracker1 = Tracker(G);\n");
    ZuiTracker* a = node("Tracker1");
    const ZuiTracker::PointPlug cleared[] = {
        ZuiTracker::X,          ZuiTracker::Y,           ZuiTracker::Left,         ZuiTracker::Right,
        ZuiTracker::Bottom,     ZuiTracker::Top,         ZuiTracker::LeftSearch,   ZuiTracker::RightSearch,
        ZuiTracker::BottomSearch, ZuiTracker::TopSearch, ZuiTracker::CenterX,      ZuiTracker::CenterY,
        ZuiTracker::Correlation};
    for (ZuiTracker::PointPlug p : cleared) a->trackPlug(0, p)->set("Linear(0,10@1,20@5)");
    a->trackPlug(0, ZuiTracker::Y)->set("time*3");
    ASSERT_NE(popupOnRow(a, "track1"), nullptr);
    const int interactions = ZuiUpdater::interactionCount();
    xuiTrackPCtrlClear();
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    for (ZuiTracker::PointPlug p : {ZuiTracker::X, ZuiTracker::Y, ZuiTracker::Correlation}) {
        ZuiPlug* plug = a->trackPlug(0, p);
        EXPECT_FALSE(plug->isExpression()) << text(plug);
        EXPECT_EQ(keys(plug), 0) << text(plug);
    }
    expectRecentred(a, 0);
    EXPECT_EQ(keys(a->trackPlug(0, ZuiTracker::Right)), 0);

    TestNode* other = new TestNode("Other");
    other->setParent(doc);
    ZuiPlug* name = other->add("fooName", ZuiPlug::StringType);
    name->set("foo");
    ZuiPlug* ox = other->add("fooX", ZuiPlug::FloatType);
    ZuiPlug* left = other->add("fooLeft", ZuiPlug::FloatType);
    ox->set("Linear(0,10@1,20@5)");
    left->set("3+4");
    ZuiTrackPCtrl* loose = new ZuiTrackPCtrl(other, name);
    popupOn(loose);
    xuiTrackPCtrlClear();
    EXPECT_FALSE(ox->isExpression());
    EXPECT_EQ(keys(ox), 0);
    EXPECT_FALSE(left->isExpression()) << text(left);
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 2);
    delete loose;
}

} // namespace track_commands_test
