// The parameter panels of Stabilize, MatchMove and the Tracker: the rows each track type
// shows, the flags and notification put back after every build, the spacer and the inner
// tracker's window, the tracker's groups, track rows, linked swatches and buttons, and the
// export of every track to a track file.
#include "ZuiMatchMove.h"
#include "ZuiMatchMoveTweek.h"
#include "ZuiStabilize.h"
#include "ZuiStabilizeTweek.h"
#include "ZuiTkTweek.h"
#include "ZuiTrackPCtrl.h"
#include "track_gui_kit.h"
#include "tracked_move_kit.h"

#include <algorithm>
#include <filesystem>

namespace track_panels_test {

// The rows every panel of the two nodes shows first and last, around those of the track type.
const std::vector<std::string> stabilizeFirst = {"In", "applyTransform", "inverseTransform",
                                                 "trackType"};
const std::vector<std::string> stabilizeMiddle = {"xFilter",       "yFilter",       "transformationOrder",
                                                  "motionBlur",    "shutterTiming", "shutterOffset",
                                                  "refFrame"};
const std::vector<std::string> matchMoveFirst = {"Foreground", "Background", "applyTransform",
                                                 "trackType"};
const std::vector<std::string> matchMoveMiddle = {"xFilter",       "yFilter",  "motionBlur",
                                                  "shutterTiming", "shutterOffset", "refFrame",
                                                  "outputType",    "clipMode", "version"};
const std::vector<std::string> trackerSettings = {"subPixelResolution", "matchSpace",
                                                  "referenceTolerance", "referenceBehavior",
                                                  "failureTolerance",   "failureBehavior",
                                                  "limitProcessing"};
const std::vector<std::string> applyTwo = {"applyX", "applyY"};
const std::vector<std::string> applyFour = {"applyX", "applyY", "applyScale", "applyRotate"};
const std::vector<std::string> shiftTwo = {"xShift", "yShift"};
const std::vector<std::string> shiftFour = {"xShift", "yShift", "scale", "rotate"};
const std::vector<std::string> corners = {"source1XPosition", "source1YPosition", "source2XPosition",
                                          "source2YPosition", "source3XPosition", "source3YPosition",
                                          "source4XPosition", "source4YPosition"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TrackPanels : public TrackGuiTest {
protected:
    void SetUp() override {
        TrackGuiTest::SetUp();
        load(doc, "G = KitGen(\"60\", \"30\", \"1\", \"15\");\n"
                  "S = Stabilize(G, 1, 0, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, "
                  "\"box\", \"box\", \"srt\", 0, 1, 0, 5);\n"
                  "M = MatchMove(G, G, 1, \"1 point\", 11, 12, 1, 0, 21, 22, 0, 1, 31, 32, 41, 42, 5, "
                  "6, 7, 8, 9, 10, 11.5, 12.5, \"box\", \"box\", 0, 1, 0, 3, \"Over\", 1);\n"
                  "T = Tracker(G);\n");
        stabilize = nodeOf<ZuiStabilize>(doc, "S");
        matchMove = nodeOf<ZuiMatchMove>(doc, "M");
        tracker = nodeOf<ZuiTracker>(doc, "T");
        ASSERT_TRUE(stabilize && matchMove && tracker);
    }

    // The flags of every plug of a node, by name.
    static std::vector<std::pair<std::string, unsigned>> flags(ZuiNode* n) {
        std::vector<std::pair<std::string, unsigned>> out;
        for (ZuiPlug* p : n->getPlugs())
            out.emplace_back(p->getName().text(),
                             (p->getFlag(ZuiPlug::Hidden) ? 4u : 0u) | (p->getFlag(ZuiPlug::Notify) ? 8u : 0u));
        return out;
    }

    // For each track type: the panel's own rows, the node's flags and saved statement as
    // they were, the spacer first and the inner tracker's window last.
    void expectRowsByType(ZuiTrackedMove* n,
                          const std::vector<std::pair<const char*, std::vector<std::string>>>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.first);
            n->own(ZuiTrackedMove::TrackType)->set(c.first);
            const auto before = flags(n);
            const std::string saved = save(doc);
            ZuiTweek* panel = show(n);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(rowNames(panel), c.second);
            EXPECT_EQ(flags(n), before);
            EXPECT_EQ(save(doc), saved);

            const std::string dump = ZuiTest::dumpTree(panel);
            std::vector<ZuiSpacer*> spacers = below<ZuiSpacer>(panel->getRowCol(0));
            ASSERT_EQ(spacers.size(), 1u);
            // The rows, the inner tracker's window among them, are taller than the panel: they
            // scroll, beside the bar.
            EXPECT_GT(panel->overflow(), 0);
            const std::string w = std::to_string(500 - ZuiTweek::ScrollBarWidth);
            EXPECT_NE(dump.find("  ZuiRowCol \"\" y=290 width=" + w +
                                " height=10 fitH=1\n"
                                "    ZuiSpacer \"\" width=" +
                                w + " height=10 fitW=0 kind=6\n"),
                      std::string::npos)
                << dump;
            std::vector<ZuiTweekWin*> windows = below<ZuiTweekWin>(panel->getLastRowCol());
            ASSERT_EQ(windows.size(), 1u);
            ZuiTweekWin* params = windows[0];
            EXPECT_EQ(params->getWidgetName(), ZuiName("Parameters"));
            EXPECT_EQ(params->node(), n->getTracker());
            EXPECT_EQ(params->getPlug(ZuiPFitW)->asInt(), 1);
            EXPECT_EQ(params->getPlug(ZuiPFitH)->asInt(), 1);
            ASSERT_NE(dynamic_cast<ZuiTkTweek*>(params->panel()), nullptr);
            EXPECT_EQ(below<ZuiTrackPCtrl>(params->panel()).size(), 4u) << "the tracker's four tracks";
            EXPECT_EQ(below<ZuiButton>(params->panel()->getRowCol(0)).size(), 0u)
                << "no buttons in a panel named Parameters";
        }
        // Another track type while the panel shows: its rows once the queue is handled.
        for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
            SCOPED_TRACE(std::string("shown, then ") + c->first);
            n->own(ZuiTrackedMove::TrackType)->set(c->first);
            src->update();
            ASSERT_NE(tw->panel(), nullptr);
            EXPECT_EQ(rowNames(tw->panel()), c->second);
        }
    }

    ZuiStabilize* stabilize = nullptr;
    ZuiMatchMove* matchMove = nullptr;
    ZuiTracker* tracker = nullptr;
};

TEST_F(TrackPanels, StabilizeRowsByTrackType) {
    expectRowsByType(
        stabilize,
        {{"1 point", join({stabilizeFirst, applyTwo, stabilizeMiddle, shiftTwo, trackerSettings})},
         {"2 point", join({stabilizeFirst, applyFour, stabilizeMiddle, shiftFour, trackerSettings})},
         {"4 point", join({stabilizeFirst, stabilizeMiddle, trackerSettings})},
         {"3 points", join({stabilizeFirst, applyFour, stabilizeMiddle, trackerSettings})}});
}

TEST_F(TrackPanels, MatchMoveRowsByTrackType) {
    expectRowsByType(
        matchMove,
        {{"1 point", join({matchMoveFirst, applyTwo, matchMoveMiddle, shiftTwo, trackerSettings})},
         {"2 point", join({matchMoveFirst, applyFour, matchMoveMiddle, shiftFour, trackerSettings})},
         {"4 point", join({matchMoveFirst, corners, matchMoveMiddle, trackerSettings})},
         {"", join({matchMoveFirst, applyFour, corners, matchMoveMiddle, trackerSettings})}});
}

// A panel of another class given to fill gets the inherited rows alone; a node of another
// class gets its inherited rows and nothing of a tracking node's.
TEST_F(TrackPanels, ForeignPanelsAndNodes) {
    const struct {
        ZuiTweekReg::TweekFunc factory;
        ZuiTrackedMove* node;
    } cases[] = {{ZuiStabilizeTweek::makeTweek, stabilize}, {ZuiMatchMoveTweek::makeTweek, matchMove}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->getName().text());
        const auto before = flags(c.node);
        ZuiTweek* given = new ZuiTweek(c.node, ZuiName("given"));
        tw->addChild(given);
        EXPECT_EQ(c.factory(c.node, ZuiName("given"), given, 0), given);
        EXPECT_NE(std::find(rowNames(given).begin(), rowNames(given).end(), "trackType"), rowNames(given).end());
        EXPECT_TRUE(below<ZuiSpacer>(given).empty());
        EXPECT_TRUE(below<ZuiTweekWin>(given).empty());
        EXPECT_EQ(flags(c.node), before);

        ZuiTweek* other = c.factory(tracker, ZuiName("other"), nullptr, 0);
        ASSERT_NE(other, nullptr);
        tw->addChild(other);
        EXPECT_NE(std::find(rowNames(other).begin(), rowNames(other).end(), "trackRange"), rowNames(other).end());
        EXPECT_TRUE(below<ZuiTweekWin>(other).empty());
        EXPECT_EQ(c.factory(nullptr, ZuiName("none"), nullptr, 0), nullptr);
    }
}

// The stabilize node whose trackType row is built counts the changes of trackType it hears.
int typeChangesInBuild = 0;
void changeTypeInBuild(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    plug->set("2 point");
    typeChangesInBuild++;
    out = new ZuiPCtrl(plug);
    (void)node;
}

// While the panel is built, trackType changes reach no notify (the node's plug events say
// so); afterwards they do again.
TEST_F(TrackPanels, TrackTypeChangesInTheBuildAreNotHeard) {
    TrackedMovePlugHook hook(stabilize);
    ZuiTweekReg::registerPCtrlFunc(ZuiName("Stabilize.trackType"), changeTypeInBuild);
    ZuiTweek* panel = show(stabilize);
    ZuiTweekReg::registerPCtrlFunc(ZuiName("Stabilize.trackType"), nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(typeChangesInBuild, 1);
    EXPECT_EQ(stabilize->own(ZuiStabilize::TrackType)->asString(), ZuiName("2 point"));
    EXPECT_EQ(hook.heard, std::vector<std::string>{});
    EXPECT_TRUE(stabilize->own(ZuiStabilize::TrackType)->getFlag(ZuiPlug::Notify));
    stabilize->own(ZuiStabilize::TrackType)->set("4 point");
    EXPECT_EQ(hook.heard, (std::vector<std::string>{"+deleteMe", "-deleteMe"}));
}

// The tracker's panel: each track a group headed by its track row, with its window group;
// trackNames never a row and public again after; the swatches linked to the first; the
// buttons, which add and delete tracks, one interaction each.
TEST_F(TrackPanels, TrackerGroupsRowsAndButtons) {
    tracker->addTrackPoint();
    tracker->addTrackPoint();
    tracker->nameP(2)->set("lone");
    xuiPushControlGroup("lone");
    xuiPopControlGroup();
    // The lone track's Name plug gets no track row of this panel's defining (another
    // tracker's panel, built before in this process, may have bound its plug name).
    const bool loneBound = ZuiTweekReg::findPCtrlFunc(ZuiName("track3Name")) != nullptr;
    ZuiTweek* panel = show(tracker);
    ASSERT_NE(dynamic_cast<ZuiTkTweek*>(panel), nullptr);

    ZuiControlGroup* head = ZuiControlGroup::findGroup(ZuiName("track1Name"));
    ZuiControlGroup* window = ZuiControlGroup::findGroup(ZuiName("track1 Window Parameters"));
    ASSERT_TRUE(head && window);
    EXPECT_EQ(head->members(), (std::vector<ZuiName>{ZuiName("track1X"), ZuiName("track1Y"),
                                                     ZuiName("track1Correlation"),
                                                     ZuiName("track1 Window Parameters")}));
    std::vector<ZuiName> windowMembers;
    for (const char* s : {"Left", "Right", "Bottom", "Top", "LeftSearch", "RightSearch", "BottomSearch",
                          "TopSearch", "CenterX", "CenterY", "Visible", "Enabled", "PredictX", "PredictY",
                          "Red", "Green", "Blue"})
        windowMembers.push_back(ZuiName((std::string("track1") + s).c_str()));
    EXPECT_EQ(window->members(), windowMembers);
    EXPECT_EQ(ZuiTweekReg::findPCtrlFunc(ZuiName("track2Name")), &ZuiTrackPCtrl::buildPCtrl);
    EXPECT_EQ(ZuiControlGroup::findGroup(ZuiName("lone Window Parameters")), nullptr)
        << "a group named as the track already: none defined";

    std::vector<std::string> rows = rowNames(panel);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "trackNames"), rows.end());
    EXPECT_FALSE(tracker->getTrackNames()->getFlag(ZuiPlug::Hidden));
    std::vector<ZuiTrackPCtrl*> trackRows = below<ZuiTrackPCtrl>(panel);
    ASSERT_EQ(trackRows.size(), loneBound ? 3u : 2u);
    EXPECT_EQ(trackRows[0]->pPlug()->getInput(), tracker->nameP(0));
    ZuiPlug* firstLink = trackRows[0]->getColorToggle()->getPlug(ZuiPRadio);
    EXPECT_EQ(firstLink->getInput(), nullptr);
    for (size_t i = 1; i < trackRows.size(); i++)
        EXPECT_EQ(trackRows[i]->getColorToggle()->getPlug(ZuiPRadio)->getInput(), firstLink) << i;

    // The button row.
    std::vector<ZuiButton*> buttons = below<ZuiButton>(panel->getRowCol(0));
    ASSERT_EQ(buttons.size(), 3u);
    const struct {
        const char* images[3];
        const char* help;
    } expected[] = {
        {{"ux/track.add.up.zui", "ux/track.add.up.focus.zui", "ux/track.add.down.zui"}, "Add New Track Point"},
        {{"ux/track.delete.zui", "ux/track.delete.focus.zui", "ux/track.delete.down.zui"},
         "Delete Active Track Point"},
        {{"ux/track.save.zui", "ux/track.save.focus.zui", "ux/track.save.down.zui"},
         "Export All Tracks to ASCII File (Current Script Time Range)"},
    };
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].help);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(buttons[i]->getPlug(ZuiPImage + k)->asString(), ZuiName(expected[i].images[k]));
        EXPECT_EQ(buttons[i]->getPlug(ZuiPHelp)->asString(), ZuiName(expected[i].help));
        EXPECT_EQ(buttons[i]->getPlug(ZuiPStyle)->asInt(), 1);
        EXPECT_EQ(buttons[i]->getPlug(ZuiPFitW)->asInt(), 1);
        EXPECT_EQ(buttons[i]->getPlug(ZuiPFitH)->asInt(), 1);
    }

    // Each button's track shows at once: the panel is built again with a row more or less.
    const size_t shownRows = trackRows.size();
    const int interactions = ZuiUpdater::interactionCount();
    ZuiTest::click(buttons[0]);
    EXPECT_EQ(tracker->getNbTracks(), 4);
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 1);
    src->update();
    panel = tw->panel();
    ASSERT_NE(dynamic_cast<ZuiTkTweek*>(panel), nullptr);
    EXPECT_EQ(below<ZuiTrackPCtrl>(panel).size(), shownRows + 1);
    buttons = below<ZuiButton>(panel->getRowCol(0));
    ASSERT_EQ(buttons.size(), 3u);
    tracker->getCurrentTrack()->set(1);
    ZuiTest::click(buttons[1]);
    EXPECT_EQ(tracker->getNbTracks(), 3);
    EXPECT_EQ(tracker->nameP(1)->asString(), ZuiName("lone"));
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 2);
    src->update();
    EXPECT_EQ(below<ZuiTrackPCtrl>(tw->panel()).size(), shownRows);

    // A panel of the tracker's class over another node: the buttons change nothing.
    ZuiTkTweek* foreign = new ZuiTkTweek(stabilize, ZuiName("foreign"));
    tw->addChild(foreign);
    ZuiTkTweek::addTrackPoint(foreign, 0);
    ZuiTkTweek::deleteTrackPoint(foreign, 0);
    ZuiTkTweek::exportTrackPoints(foreign, 0);
    EXPECT_EQ(ZuiUpdater::interactionCount(), interactions + 2);
    EXPECT_EQ(stabilize->getTracker()->getNbTracks(), 4);
    EXPECT_EQ(ZuiTest::dialogLog(), "");
}

// Export: the chosen name gets ".txt" unless it ends in a '.' and letters; each export
// appends a block per track, in track order (a track whose X has no keys is one row at the
// current frame, without a blank line after it); a cancelled browser writes nothing.
TEST_F(TrackPanels, ExportAllTracks) {
    tracker->addTrackPoint();
    ZuiPlug* x = tracker->trackPlug(0, ZuiTracker::X);
    x->set("Linear(0,10@1,20@5)");
    tracker->trackPlug(0, ZuiTracker::Y)->set("7");
    tracker->trackPlug(1, ZuiTracker::X)->set("3");
    ZuiTweek* panel = show(tracker);
    std::vector<ZuiButton*> buttons = below<ZuiButton>(panel->getRowCol(0));
    ASSERT_EQ(buttons.size(), 3u);
    std::filesystem::create_directories(tmp / "shots");

    const std::string blocks = "TrackName track1\n"
                               "   Frame             X             Y   Correlation\n"
                               "    1.00        10.000         7.000         1.000 \n"
                               "    5.00        20.000         7.000         1.000 \n"
                               "\n"
                               "TrackName track2\n"
                               "   Frame             X             Y   Correlation\n"
                               "    1.00         3.000        15.000         1.000 \n";
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"shots/plate", "shots/plate.txt"}, {"plate.dat", "plate.dat"}, {"take.2", "take.2.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        ZuiTest::chooseFile(tmp / c.chosen);
        ZuiTest::click(buttons[2]);
        EXPECT_EQ(readFile(tmp / c.written), blocks);
        if (std::string(c.chosen) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(tmp / c.chosen));
        }
    }
    ZuiTest::chooseFile(tmp / "plate.dat");
    ZuiTest::click(buttons[2]);
    EXPECT_EQ(readFile(tmp / "plate.dat"), blocks + blocks);
    EXPECT_NE(ZuiTest::dialogLog().find("file mode=7 "), std::string::npos) << ZuiTest::dialogLog();

    ZuiTest::clearDialogs();
    ZuiTest::cancelFile();
    ZuiTest::click(buttons[2]);
    EXPECT_EQ(readFile(tmp / "plate.dat"), blocks + blocks);
    EXPECT_EQ(ZuiTest::dialogLog(), "file mode=7 start=\"\" option=0 answer=cancel\n");
}

} // namespace track_panels_test
