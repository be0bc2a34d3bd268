// The EDL and capture manager: a new panel, EDLs opened through the file browser (two at once,
// one that fails) and closed, the selection's record duration, VTRIn nodes generated from
// selected events, EDLs assembled into node trees (cuts, a dissolve, black, a speed change,
// the timecode question), and batch capture reel by reel through the deck control.
#include "deck_kit.h"
#include "edl_kit.h"

#include "ZuiColor.h"
#include "ZuiEdlManager.h"
#include "ZuiTimeX.h"
#include "ZuiTransition.h"

#include <unistd.h>

namespace {

using deckkit::DeckTest;

// Puts a ZuiEdlManager into a small main window and gives the tests helpers that drive it as a
// user would: write an EDL, queue the browser's answer, press the button, select events, then look
// at the nodes added to the script. The window has two tabbers, published through pointer
// settings, and the manager sits in the top-right one behind an empty first tab. The script, the
// media directory and the scripted device come from DeckTest. Answers to dialogs have to be queued
// before the call that opens them, and node checks need makeScript to have run first.
class EdlManagerTest : public DeckTest {
protected:
    void SetUp() override {
        DeckTest::SetUp();
        main = new ZuiMainWin;
        main->setGeometry(0, 0, 900, 600);
        bottom = new ZuiTabber;
        topRight = new ZuiTabber;
        main->addChild(bottom);
        main->addChild(topRight);
        topRight->addChild(new ZuiContainer);
        manager = new ZuiEdlManager;
        topRight->addChild(manager);
        // A pointer plug holds a bare void*, which is only good when cast back to the type it was
        // made from. Hence the step through ZuiWidget* before void*; storing a ZuiTabber* directly
        // could give a different address.
        setting("gui.hesperBottomTabber", ZuiPlug::PointerType)->set(static_cast<void*>(static_cast<ZuiWidget*>(bottom)));
        setting("gui.hesperTopRightTabber", ZuiPlug::PointerType)
            ->set(static_cast<void*>(static_cast<ZuiWidget*>(topRight)));
        src()->addNow(main);
    }
    void TearDown() override {
        // Settings outlive a single test, so the pointers are cleared before the base fixture
        // tears down; otherwise the next test could find widgets or nodes of this one. The last
        // two keys are not set by SetUp but are cleared for the same reason.
        for (const char* k : {"gui.hesperBottomTabber", "gui.hesperTopRightTabber", "gui._tweakedNode", "gui._viewedNode"})
            setting(k, ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
        DeckTest::TearDown();
    }
    // An EDL file of record mode PAL ("25 FPS") with these lines after its header.
    std::string edlFile(const std::string& name, const std::string& lines) {
        // The FCM line decides the timecode mode of everything read after it, so all frame numbers
        // expected in these tests count 25 frames a second: 01:00:00:00 is 3600 * 25 = 90000.
        return writeEdlFile(edls, "TITLE: TEST\nFCM: PAL\n" + lines, name);
    }
    // Opens an EDL through the browser; the manager then shows it.
    void open(const std::string& path) {
        // The choice is queued first because openEdlButton runs the browser and takes its answer
        // before it returns.
        ZuiTest::chooseFile(path);
        manager->openEdlButton(0);
    }
    // Selects these events of the EDL shown.
    void selectEvents(std::initializer_list<int> events) {
        // Events are given by position from 0, not by their EDL number: {0, 1} selects events 001
        // and 002. The old selection is cleared first, so calls replace each other. The assertion
        // for a missing view only leaves this helper; the calling test goes on.
        ZuiEdlView* v = manager->view(manager->currentEdlPlug()->asInt());
        ASSERT_NE(v, nullptr);
        v->clearSelection();
        for (int e : events) v->select(e, true);
    }
    // Gives null when there is no script, so callers check the result, or the result of a
    // dynamic_cast on it, before using it.
    ZuiNode* node(const char* name) { return script ? script->getChild(ZuiName(name)) : nullptr; }
    // Returns the nodes in the order of the script's children and passes over children of other
    // types. Without a script the list is empty.
    std::vector<ZuiVtrIn*> vtrIns() {
        std::vector<ZuiVtrIn*> found;
        for (unsigned i = 0; script && i < script->getChildren().getCount(); i++)
            if (ZuiVtrIn* v = dynamic_cast<ZuiVtrIn*>(script->getChildren()[i])) found.push_back(v);
        return found;
    }
    static std::string text(ZuiPlug* p) { return p->asString().text(); }

    TestDir edls;
    ZuiMainWin* main = nullptr;
    ZuiTabber* bottom = nullptr;
    ZuiTabber* topRight = nullptr;
    ZuiEdlManager* manager = nullptr;
};

// One video-only cut event. The first pair of times is the source on the reel, the second the
// place in the record; the two lengths differ only when a speed change follows.
std::string cut(const char* num, const char* reel, const char* srcIn, const char* srcOut, const char* recIn,
                const char* recOut) {
    return edlEventLine(num, reel, "V", "C", srcIn, srcOut, recIn, recOut);
}

TEST_F(EdlManagerTest, NewManager) {
    EXPECT_STREQ(manager->infoField()->text().text(), "VTRIn and Reel View:");
    // -1 means that no EDL is shown; from 0 up the value is an index for view().
    EXPECT_EQ(manager->currentEdlPlug()->asInt(), -1);
    EXPECT_EQ(manager->tolerancePlug()->asInt(), 12);
    EXPECT_EQ(manager->getWidgetName(), ZuiName("EDL and Capture Manager"));
    std::vector<std::string> shown;
    // A hidden widget ends the walk for its whole subtree, so buttons in hidden rows are left out
    // even if they are visible themselves. It is a std::function because the lambda has to call
    // itself through the captured name.
    std::function<void(ZuiWidget*)> walk = [&](ZuiWidget* w) {
        if (!w->isVisible()) return;
        if (ZuiButton* b = dynamic_cast<ZuiButton*>(w)) shown.push_back(b->label().text());
        if (ZuiContainer* c = dynamic_cast<ZuiContainer*>(w))
            for (int i = 0; i < c->widgetCount(); i++) walk(c->widgetAt(i));
    };
    walk(manager->topRow());
    EXPECT_EQ(shown, (std::vector<std::string>{"Batch Capture Selected VTRIn Nodes", "Open EDL"}));
}

TEST_F(EdlManagerTest, OpeningAndClosingEdls) {
    edlFile("a.edl", cut("001", "001", "01:00:00:00", "01:00:00:10", "01:00:00:00", "01:00:00:10"));
    edlFile("b.edl", cut("001", "002", "01:00:00:00", "01:00:00:10", "01:00:00:00", "01:00:00:10"));
    // An empty path with a directory and a list of names stands for a multiple selection in the
    // browser. The list is opened from its end, so b.edl becomes view 0 and a.edl view 1, and the
    // view opened last is the one shown.
    ZuiTest::chooseFile("", 0, edls.path() + "/", {"a.edl", "b.edl"});
    manager->openEdlButton(0);
    EXPECT_NE(ZuiTest::dialogLog().find("file mode=12 "), std::string::npos) << ZuiTest::dialogLog();
    ASSERT_EQ(manager->viewCount(), 2);
    EXPECT_STREQ(manager->view(0)->getEdl()->getSourceFilename().text(), (edls / "b.edl").c_str())
        << "the one listed last first";
    EXPECT_STREQ(manager->view(1)->getEdl()->getSourceFilename().text(), (edls / "a.edl").c_str());
    EXPECT_EQ(manager->currentEdlPlug()->asInt(), 1);
    EXPECT_EQ(text(manager->infoField()->getPlug(ZuiPText)), edls / "a.edl" + " (25 FPS)");
    EXPECT_TRUE(manager->edlRow()->isVisible());
    EXPECT_FALSE(manager->captureRow()->isVisible());
    EXPECT_EQ(text(main->getPlug(ZuiPCursor)), "cursors/arrow.zui") << "the busy cursor ends";

    // A file that cannot be read: the error, no tab.
    ZuiTest::clearDialogs();
    const std::string missing = edls / "missing.edl";
    ZuiTest::chooseFile(missing);
    // The failure opens an error dialog, which needs an answer of its own besides the file choice.
    ZuiTest::answerModal(0);
    manager->openEdlButton(0);
    EXPECT_NE(ZuiTest::dialogLog().find("modal title=\"Error\" message=\"Opening the file \\\"" + missing +
                                        "\\\" failed.\" buttons=\"Ok\":65293 answer=0"),
              std::string::npos)
        << ZuiTest::dialogLog();
    EXPECT_EQ(manager->viewCount(), 2);

    // Closing the EDL shown.
    manager->closeEdlButton(0);
    // View 1 (a.edl) was shown and is gone, so the index falls to 0 and the info field has to
    // follow to b.edl.
    ASSERT_EQ(manager->viewCount(), 1);
    EXPECT_EQ(manager->currentEdlPlug()->asInt(), 0);
    EXPECT_EQ(text(manager->infoField()->getPlug(ZuiPText)), edls / "b.edl" + " (25 FPS)");
    manager->tabber()->showTab(0);
    EXPECT_STREQ(manager->infoField()->text().text(), "VTRIn and Reel View:");
    EXPECT_FALSE(manager->edlRow()->isVisible());
    manager->closeEdlButton(0);
    EXPECT_EQ(manager->viewCount(), 1) << "nothing is closed on the first tab";
}

TEST_F(EdlManagerTest, SelectionRecordDuration) {
    // The record lengths are 10, 20 and 30 frames: 00:10 to 01:05 is 30 - 10 = 20, and 01:05 to
    // 02:10 is 60 - 30 = 30. Together that is 60 frames, or 00:00:02:10 at 25 a second. The source
    // lengths are equal to these, so the sum alone does not tell the two apart.
    open(edlFile("three.edl", cut("001", "001", "01:00:00:00", "01:00:00:10", "01:00:00:00", "01:00:00:10") +
                                  cut("002", "002", "01:00:00:00", "01:00:00:20", "01:00:00:10", "01:00:01:05") +
                                  cut("003", "003", "01:00:00:00", "01:00:01:05", "01:00:01:05", "01:00:02:10")));
    ZuiEdlView* v = manager->view(0);
    ASSERT_NE(v, nullptr);
    selectEvents({0, 1, 2});
    EXPECT_STREQ(v->statusLine()->text().text(), "3 edits selected, record duration = 00:00:02:10");
    selectEvents({1});
    EXPECT_STREQ(v->statusLine()->text().text(), "Record duration = 00:00:00:20");
    v->clearSelection();
    EXPECT_STREQ(v->statusLine()->text().text(), "");
}

TEST_F(EdlManagerTest, GenerateVtrInNodes) {
    makeScript("1-10");
    open(edlFile("gen.edl", cut("001", "001", "01:00:00:00", "01:00:00:10", "01:00:00:00", "01:00:00:10") +
                                cut("002", "001", "01:00:00:20", "01:00:00:30", "01:00:00:10", "01:00:00:20") +
                                cut("003", "BL", "00:00:00:00", "00:00:01:00", "01:00:00:20", "01:00:01:20")));
    // Both events are on reel 001 and become one node named after both. It starts at frame 90000
    // and runs from the first source in to the last source out, 0 to 30, so the 10 frames between
    // the events are part of it as well.
    selectEvents({0, 1});
    manager->generateNodes();
    std::vector<ZuiVtrIn*> made = vtrIns();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(text(made[0]->getClipName()), "1, 2");
    EXPECT_EQ(text(made[0]->getReelName()), "001");
    EXPECT_EQ(text(made[0]->getTimecodeMode()), "25 FPS");
    EXPECT_EQ(made[0]->getInTime()->asInt(), 90000);
    EXPECT_EQ(made[0]->getDurationFrames()->asInt(), 30);

    ZuiTest::clearDialogs();
    // Black has no tape to capture from, so a selection of black alone gives the error and leaves
    // the node count as it was. The log is cleared beforehand because it is compared as a whole.
    selectEvents({2});
    ZuiTest::answerModal(0);
    manager->generateNodes();
    EXPECT_EQ(ZuiTest::dialogLog(), "modal title=\"Error\" message=\"Nothing to capture.  Please select non-black "
                                    "EDL events.\" buttons=\"Ok\":65293 answer=0\n");
    EXPECT_EQ(vtrIns().size(), 1u);
}

TEST_F(EdlManagerTest, AssembleCutsDissolveBlackAndSpeed) {
    makeScript("1-10");
    open(edlFile("cuts.edl", cut("001", "R1", "01:00:00:00", "01:00:01:00", "01:00:00:00", "01:00:01:00") +
                                 cut("002", "R2", "02:00:00:00", "02:00:01:00", "01:00:01:00", "01:00:02:00") +
                                 cut("003", "R3", "03:00:00:00", "03:00:01:00", "01:00:02:00", "01:00:03:00")));
    manager->assembleEdl(0);
    for (const char* n : {"VTR0001", "VTR0002", "VTR0003"}) EXPECT_NE(dynamic_cast<ZuiVtrIn*>(node(n)), nullptr) << n;
    // A transition is named after the clip it brings in. The first clip has none, so three cuts
    // make two transitions, each taking the chain so far as its first input and the new clip as
    // its second.
    ZuiTransition* t2 = dynamic_cast<ZuiTransition*>(node("trans2VTR0002"));
    ZuiTransition* t3 = dynamic_cast<ZuiTransition*>(node("trans2VTR0003"));
    ASSERT_NE(t2, nullptr);
    ASSERT_NE(t3, nullptr);
    EXPECT_EQ(text(t3->getMixerName()), "cut");
    EXPECT_EQ(t3->getOverlap()->asInt(), 0);
    EXPECT_EQ(t3->getIn()->getInput(), t2->getOutput()) << "the chain ends in the last transition";
    EXPECT_EQ(t3->getIn2()->getInput(), node("VTR0003")->getOutput());
    // 02:00:00:00 is 2 * 3600 * 25 = 180000 frames.
    EXPECT_EQ(dynamic_cast<ZuiVtrIn*>(node("VTR0002"))->getInTime()->asInt(), 2 * 90000);
    manager->closeCurrentView();

    // A cut and a dissolve both numbered 2.
    delete script;
    makeScript("1-10");
    // The dissolve is written as two lines with the same number: a cut of no length that holds the
    // outgoing reel, then the D line with the incoming reel. Since both would be VTR0002, they get
    // the suffixes a and b, and the 030 becomes an overlap of 30 frames.
    open(edlFile("dissolve.edl",
                 cut("001", "R1", "01:00:00:00", "01:00:05:00", "01:00:00:00", "01:00:05:00") +
                     cut("002", "R1", "01:00:09:00", "01:00:09:00", "01:00:05:00", "01:00:05:00") +
                     edlEventLine("002", "R2", "V", "D    030", "02:00:00:00", "02:00:04:00", "01:00:05:00",
                                  "01:00:09:00")));
    manager->assembleEdl(0);
    EXPECT_NE(node("VTR0002a"), nullptr);
    EXPECT_NE(node("VTR0002b"), nullptr);
    ZuiTransition* d = dynamic_cast<ZuiTransition*>(node("trans2VTR0002b"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(d->getMixerName()), "dissolve");
    EXPECT_EQ(d->getOverlap()->asInt(), 30);
    manager->closeCurrentView();

    // Black, then a clip played at twice its speed.
    delete script;
    makeScript("1-10");
    // The clip has 2 seconds of source for 1 second of record, and the M2 line gives its speed as
    // 50 frames a second. Against the EDL's 25 that is a factor of 2.
    open(edlFile("black.edl", cut("001", "BL", "00:00:00:00", "00:00:02:00", "01:00:00:00", "01:00:02:00") +
                                  cut("002", "R5", "05:00:00:00", "05:00:02:00", "01:00:02:00", "01:00:03:00") +
                                  "M2   R5       050.0                05:00:00:00\n"));
    manager->assembleEdl(0);
    ZuiColor* black = dynamic_cast<ZuiColor*>(node("BLK0001"));
    ASSERT_NE(black, nullptr);
    // The points of the black come from its record times, not from its source, which starts at 0:
    // 90000 for 01:00:00:00, and 2 seconds or 50 frames more for the end.
    EXPECT_EQ(black->getPlug(ZuiName("inPoint"))->asInt(), 90000);
    EXPECT_EQ(black->getPlug(ZuiName("outPoint"))->asInt(), 90050);
    ZuiVtrIn* fast = dynamic_cast<ZuiVtrIn*>(node("VTR0002"));
    ASSERT_NE(fast, nullptr);
    // The node keeps the full source length of 50 frames, as all of it must come off the tape; the
    // time scale behind it does the speeding up.
    EXPECT_EQ(fast->getDurationFrames()->asInt(), 50);
    ZuiTimeScale* scale = nullptr;
    // The time scale is looked up by type. The loop keeps the last match, which is enough here
    // with a single speed change in the EDL.
    for (unsigned i = 0; i < script->getChildren().getCount(); i++)
        if (ZuiTimeScale* s = dynamic_cast<ZuiTimeScale*>(script->getChildren()[i])) scale = s;
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->getFactor()->asFloat(), 2.0f);
    EXPECT_EQ(scale->getInput(0)->getInput(), fast->getOutput());
}

TEST_F(EdlManagerTest, AssembleAsksAboutTheTimecodeMode) {
    makeScript("1-10");
    setting("script.timecodeMode", ZuiPlug::StringType)->set("24 FPS");
    open(edlFile("pal.edl", cut("001", "R1", "01:00:00:00", "01:00:01:00", "01:00:00:00", "01:00:01:00")));
    const std::string question =
        "modal title=\"Warning\" message=\"EDL timecodeMode (25 FPS) is different from the timecodeMode of the "
        "current script (24 FPS).\" buttons=\"Use EDL TC Mode\":0,\"Use script TC Mode\":0,\"Cancel\":65307";
    ZuiTest::clearDialogs();
    // Modal answers are positions in the button list, not the numbers printed after the labels: 0
    // takes the EDL's mode, 1 the script's, 2 cancels. The EDL stays open, so the same view can be
    // assembled again for each answer.
    ZuiTest::answerModal(2);
    manager->assembleEdl(0);
    EXPECT_EQ(ZuiTest::dialogLog(), question + " answer=2\n");
    EXPECT_TRUE(vtrIns().empty()) << "Cancel adds nothing";
    ZuiTest::answerModal(1);
    manager->assembleEdl(0);
    ASSERT_EQ(vtrIns().size(), 1u);
    // With the script's mode kept, the new node follows the script rather than the EDL, and the
    // setting is untouched. Only answer 0, tried below, changes the setting.
    EXPECT_EQ(text(vtrIns()[0]->getTimecodeMode()), "24 FPS");
    EXPECT_EQ(text(setting("script.timecodeMode", ZuiPlug::StringType)), "24 FPS");
    ZuiTest::answerModal(0);
    manager->assembleEdl(0);
    EXPECT_EQ(text(setting("script.timecodeMode", ZuiPlug::StringType)), "25 FPS");
}

// ---------------------------------------------------------------------------------------
// Batch capture

class BatchCaptureTest : public EdlManagerTest {
protected:
    // Adds a 25 FPS node to the current script, which must exist. Both in and duration are in
    // frames, so 100 and 2 stand for frames 100 and 101.
    ZuiVtrIn* clip(const char* reel, const char* name, int in, int duration) {
        ZuiVtrIn* v = new ZuiVtrIn;
        script->addChild(v);
        v->getTimecodeMode()->set("25 FPS");
        v->getInTime()->set(in);
        v->getDurationFrames()->set(duration);
        v->getReelName()->set(reel);
        v->getClipName()->set(name);
        return v;
    }
    // The reels asked for, in order.
    static std::vector<std::string> prompts() {
        std::vector<std::string> out;
        const std::string log = ZuiTest::dialogLog();
        // The log writes quotes inside a message with a backslash, so the marks searched for
        // include it. From "reel \"001\" (25 FPS)" the text between the two marks, 001, is taken.
        // Prompts count from the last clearDialogs.
        const std::string mark = "Please insert reel \\\"";
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            out.push_back(log.substr(at + mark.size(), log.find("\\\"", at + mark.size()) - at - mark.size()));
        return out;
    }
    void selectNodes(std::initializer_list<ZuiVtrIn*> nodes) {
        ZuiBatchCaptureView* b = manager->batchView();
        // The view is refreshed so that it knows nodes added since it was last filled. A node
        // without an entry is passed over silently, and the test then runs with less selected than
        // it asked for.
        b->refresh(3, nullptr);
        for (ZuiVtrIn* n : nodes)
            if (ZuiBatchCaptureEntry* e = b->entryOf(n)) e->selected = true;
    }
};

TEST_F(BatchCaptureTest, NothingToCaptureAndTheCaptureAllQuestion) {
    makeScript("1-10");
    ZuiTest::answerModal(0);
    manager->batchCapture();
    EXPECT_EQ(ZuiTest::dialogLog(), "modal title=\"Error\" message=\"No VTRIn nodes exist in the current script.\" "
                                    "buttons=\"Ok\":65293 answer=0\n");

    // No deck control: every prompt shows, in reel order, and nothing is captured.
    ZuiVtrIn* captured = clip("003", "c", 100, 5);
    // Evaluation is turned off before the state is set, so that the 1 written by hand stands
    // although no files were captured. 1 is also the state that a finished capture shows in the
    // tests below.
    captured->setCaptureStateEvaluation(false);
    captured->getCaptureState()->set(1);
    clip("002", "b", 100, 5);
    clip("001", "a", 100, 5);
    clip("004", "never", 100, 0);
    // Selecting only the captured node leaves nothing to do, which brings up the question. Saying
    // yes then turns to the whole script: 003 is already captured and 004 has no length, so just
    // two reel prompts need answers.
    selectNodes({captured});
    ZuiTest::clearDialogs();
    ZuiTest::answerModal(0); // capture all
    ZuiTest::answerModal(0);
    ZuiTest::answerModal(0);
    manager->batchCapture();
    EXPECT_NE(ZuiTest::dialogLog().find("modal title=\"Error\" message=\"No uncaptured VTRIn nodes selected.  "
                                        "Capture all uncaptured VTRIn nodes?\" buttons=\"Ok\":65293,\"Cancel\":65307"),
              std::string::npos);
    EXPECT_NE(ZuiTest::dialogLog().find("modal title=\"Batch Capture\" message=\"Please insert reel \\\"001\\\" (25 "
                                        "FPS).\" buttons=\"Capture\":65293,\"Skip\":0,\"Cancel\":65307"),
              std::string::npos)
        << ZuiTest::dialogLog();
    EXPECT_EQ(prompts(), (std::vector<std::string>{"001", "002"})) << "a node without length is never captured";
    EXPECT_EQ(manager->getParent(), topRight) << "the panel is back among the top-right tabs";
    EXPECT_EQ(access((media / "001").c_str(), F_OK), -1);
}

// A control that serves another node counts as none: that node's clip is never captured.
TEST_F(BatchCaptureTest, OnlyTheNodesOwnDeckControlCaptures) {
    makeScript("1-10");
    scripted();
    ZuiVtrIn* a = clip("001", "a", 100, 3);
    ZuiVtrIn* other = clip("009", "other", 500, 3);
    // This makes the current deck control belong to the other node, which is not selected. The
    // reel prompt for 001 still comes and is answered with Capture, yet neither node may change
    // its state.
    bare(other);
    ASSERT_EQ(ZuiDeckControl::getCurrentDeckControl()->vtrIn(), other);
    selectNodes({a});
    ZuiTest::answerModal(0);
    manager->batchCapture();
    EXPECT_EQ(prompts(), std::vector<std::string>{"001"});
    EXPECT_EQ(a->getCaptureState()->asInt(), 0);
    EXPECT_EQ(other->getCaptureState()->asInt(), 0);
    EXPECT_EQ(access((media / "009").c_str(), F_OK), -1);
}

// In a viewer the nodes get their deck controls: one prompt per reel, captures by in point.
TEST_F(BatchCaptureTest, CapturesReelByReelThroughTheDeckControl) {
    makeScript("1-10");
    scripted();
    std::vector<std::string> captures;
    // The viewer is opened before the nodes are made and before the batch runs, since the batch
    // depends on it to get a deck control for each node.
    ZuiTest::showInViewer(nullptr, 320, 200);
    ZuiVtrIn* late = clip("001", "late", 300, 2);
    ZuiVtrIn* early = clip("001", "early", 100, 2);
    ZuiVtrIn* second = clip("002", "second", 100, 2);
    selectNodes({late, early, second});
    // Two answers serve three clips: the first covers both clips of reel 001, the second skips
    // reel 002 and with it its clip.
    ZuiTest::answerModal(0); // reel 001
    ZuiTest::answerModal(1); // skip reel 002
    manager->batchCapture();
    EXPECT_EQ(prompts(), (std::vector<std::string>{"001", "002"}));
    EXPECT_EQ(early->getCaptureState()->asInt(), 1);
    EXPECT_EQ(late->getCaptureState()->asInt(), 1);
    EXPECT_EQ(second->getCaptureState()->asInt(), 0);
    // The last frame of each clip is looked for, as in 100 with length 2 ends at 101. Finding it
    // shows that the clip was written to its end and not just begun.
    EXPECT_EQ(access((media / "001/early/early.0000101.yuv").c_str(), F_OK), 0);
    EXPECT_EQ(access((media / "001/late/late.0000301.yuv").c_str(), F_OK), 0);
    EXPECT_EQ(manager->getParent(), topRight);
    EXPECT_EQ(manager->batchView()->busyPlug()->asInt(), 0);
}

TEST_F(BatchCaptureTest, OfflineDeckStopsTheBatch) {
    makeScript("1-10");
    scripted([](ZuiScriptedHardware& d) { d.setVtrStatus(0x1000000); });
    ZuiTest::showInViewer(nullptr, 320, 200);
    ZuiVtrIn* a = clip("001", "a", 100, 2);
    ZuiVtrIn* b = clip("002", "b", 100, 2);
    selectNodes({a, b});
    // Three dialogs come in this order, and each needs its answer queued: the reel prompt, the
    // failed capture, and the message that ends the batch. Reel 002 is then never asked for.
    ZuiTest::answerModal(0); // reel 001
    ZuiTest::answerModal(0); // the capture's failure
    ZuiTest::answerModal(0); // offline
    manager->batchCapture();
    EXPECT_NE(ZuiTest::dialogLog().find("modal title=\"Error\" message=\"The VTR is offline; cannot perform batch "
                                        "capture.\" buttons=\"OK\":65293 answer=0"),
              std::string::npos)
        << ZuiTest::dialogLog();
    EXPECT_EQ(prompts(), std::vector<std::string>{"001"}) << "the batch stops";
    EXPECT_EQ(manager->getParent(), topRight);
}

// Reel and clip names from an EDL reach the disk only as capture directories make them.
TEST_F(EdlManagerTest, EdlNamesStayInsideTheMediaPath) {
    makeScript("1-10");
    scripted();
    // Both names try to climb out of the media path: the reel is the parent directory itself, and
    // the clip name, taken from the comment line below the event, goes up twice.
    open(edlFile("names.edl", cut("001", "..", "01:00:00:00", "01:00:00:02", "01:00:00:00", "01:00:00:02") +
                                  "* FROM CLIP NAME: ../../escape/x\n"));
    manager->assembleEdl(0);
    std::vector<ZuiVtrIn*> made = vtrIns();
    ASSERT_EQ(made.size(), 1u);
    // The node keeps the name just as the EDL gave it. The change happens only when a directory or
    // file name is built from it, so code that makes paths must go through getCaptureDir and
    // safeComponent.
    EXPECT_EQ(text(made[0]->getReelName()), "..");
    ZuiDeckControl* c = bare(made[0]);
    EXPECT_EQ(c->capture(true), ZuiDeckControl::Captured);
    ZuiName dir;
    ZuiVtrIn::getCaptureDir(made[0]->getProjectName()->asString(), made[0]->getReelName()->asString(),
                            made[0]->getClipName()->asString(), &dir);
    // rfind with position 0 can match only at the start, so this checks that the directory begins
    // with the media path and a slash.
    EXPECT_EQ(std::string(dir.text()).rfind(media.path() + "/", 0), 0u) << dir.text();
    // The directory text already ends in a slash, so the file name is put straight after it.
    // 0090000 is the first frame, 01:00:00:00 at 25 a second, padded to seven digits.
    EXPECT_EQ(access((std::string(dir.text()) + ZuiVtrIn::safeComponent("../../escape/x") + ".0090000.yuv").c_str(),
                     F_OK),
              0)
        << dir.text();
    EXPECT_EQ(access((media.path() + "/../escape").c_str(), F_OK), -1);
}

} // namespace
