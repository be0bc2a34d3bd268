// The deck panel in a viewer's control bar: which widgets show for VTRIn and VTROut in both
// views, the indicators following their plugs, the record indicator ignoring clicks, the
// timecode field's width, the panel made only in the current viewer, made again without a
// second owner of any widget, and deleted.
#include "deck_kit.h"

namespace {

using deckkit::DeckTest;

// The shown widgets of the bar, by what tells them apart (a label, a help text, an image).
std::string shownSet(ZuiDeckControl* c) {
    std::string out;
    auto add = [&](ZuiWidget* w, const char* name) {
        if (w && ZuiWidget::isLive(w) && w->isVisible()) out += std::string(out.empty() ? "" : " ") + name;
    };
    add(c->viewToggle(), "view");
    add(c->captureStateToggle(), "captureState");
    add(c->distributedLabel(), "distLabel");
    add(c->distributedToggle(), "dist");
    for (int k = 0; k < ZuiDeckControl::NumButtons; k++) add(c->buttonToggle(k), ZuiDeckControl::_buttons[k].icon);
    add(c->jogShuttleRow(), "jogShuttle");
    add(c->timecodeField(), "timecode");
    for (int k = 0; k < ZuiDeckControl::NumChannels; k++) add(c->channelToggle(k), "channel");
    add(c->tapeLocalRow(), "tapeLocal");
    add(c->recInhibitToggle(), "recInhibit");
    add(c->servoToggle(), "servo");
    add(c->purgeButton(), "Purge");
    add(c->captureButton(), "Capture");
    add(c->recordButton(), "Record");
    add(c->renderButton(), "Render");
    add(c->saveSequenceButton(), "SaveSequence");
    add(c->progressBar(), "progress");
    add(c->progressBar2(), "progress2");
    add(c->noVtrLabel(), "noVtr");
    return out;
}

const char* const allTransport =
    "eject rewind playback stop play ff pause record cue_in mark_in mark_out cue_out jogShuttle timecode";

TEST_F(DeckTest, VisibilityInBothViews) {
    struct Case {
        bool out;
        int view;
        std::string shown;
    } cases[] = {
        {false, 1, "view captureState stop play Purge Capture"},
        {false, 0, std::string("view captureState ") + allTransport + " tapeLocal servo Purge Capture"},
        {true, 1, "view distLabel dist stop play Render SaveSequence"},
        {true, 0, std::string("view captureState distLabel dist ") + allTransport + " tapeLocal servo Record"},
    };
    for (const Case& k : cases) {
        ZuiNode* node = k.out ? static_cast<ZuiNode*>(vtrOut()) : static_cast<ZuiNode*>(capturedVtrIn());
        ZuiDeckControl* c = shown(node);
        ASSERT_NE(c, nullptr);
        c->plug("viewState")->set(k.view);
        EXPECT_EQ(shownSet(c), k.shown) << (k.out ? "VTROut" : "VTRIn") << " view " << k.view;
        if (k.out) {
            EXPECT_STREQ(c->distributedToggle()->getPlug(ZuiPImage)->asString().text(), "ux/off.zui");
            EXPECT_STREQ(c->distributedLabel()->label().text(), " Distributed");
        }
        ZuiTest::deleteWidgets();
    }
}

TEST_F(DeckTest, IndicatorsFollowTheirPlugs) {
    ZuiDeckControl* c = shown(capturedVtrIn());
    ASSERT_NE(c, nullptr);
    auto image = [](ZuiWidget* w) { return std::string(w->getPlug(ZuiPImage)->asString().text()); };
    c->plug("captureState")->set(10);
    EXPECT_EQ(image(c->captureStateToggle()), "vtr/captured.on.zui");
    c->plug("captureState")->set(6);
    EXPECT_EQ(image(c->captureStateToggle()), "vtr/cueing.off.zui");
    // "local" starts at 2: its dimmed picture.
    ZuiToggle* local = dynamic_cast<ZuiToggle*>(c->tapeLocalRow()->widgetAt(1));
    ZuiToggle* tape = dynamic_cast<ZuiToggle*>(c->tapeLocalRow()->widgetAt(0));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(image(local), "vtr/local.off.zui");
    EXPECT_EQ(image(tape), "vtr/notape.off.zui");
    c->plug("local")->set(0);
    EXPECT_EQ(image(local), "vtr/remote.zui");
    c->plug("local")->set(2);
    EXPECT_EQ(image(local), "vtr/local.off.zui");
    EXPECT_EQ(image(c->buttonToggle(0)), "vtr/eject.zui");
    EXPECT_EQ(c->buttonToggle(0)->getPlug(ZuiPHelp)->asString(), ZuiName("Ejects the tape in the current VTR"));
    EXPECT_EQ(image(c->channelToggle(0)), "vtr/grab_v.on.zui") << "channels start on";
    EXPECT_EQ(image(c->channelToggle(3)), "vtr/grab_a3.on.zui");
    EXPECT_EQ(c->distributedToggle(), nullptr) << "VTROut only";

    // The record indicator follows dc7 and ignores clicks.
    ZuiToggle* record = c->buttonToggle(7);
    ZuiTest::click(record);
    EXPECT_EQ(c->buttonPlug(7)->asInt(), 0);
    EXPECT_EQ(image(record), "vtr/record.zui");
    c->buttonPlug(7)->setNotify(0);
    c->buttonPlug(7)->set(1);
    c->buttonPlug(7)->setNotify(1);
    EXPECT_EQ(image(record), "vtr/record.down.zui");
    ZuiTest::click(record);
    EXPECT_EQ(c->buttonPlug(7)->asInt(), 1);

    // The view toggle switches the view through the plug it shares.
    ZuiTest::click(c->viewToggle());
    EXPECT_EQ(c->plug("viewState")->asInt(), 0);
    EXPECT_TRUE(c->buttonToggle(0)->isVisible());
}

TEST_F(DeckTest, TimecodeFieldWidthAndDrag) {
    scripted();
    ZuiDeckControl* c = shown(vtrIn());
    ASSERT_NE(c, nullptr);
    ZuiTCField* f = c->timecodeField();
    const int margin = ZuiTField::xp + (f->frame == 0 ? ZuiUIUtils::etchedDipWidth() : 0);
    EXPECT_EQ(f->width(), 6 * 11 + 2 * margin);
    EXPECT_EQ(f->fieldModePlug()->asInt(), 1);

    // A drag along the field shuttles the deck; its end pauses (play was not lit).
    device()->clearCalls();
    f->dragOnPlug()->set(1);
    f->dragVelocityPlug()->set(0.5f);
    f->dragOnPlug()->set(0);
    EXPECT_EQ(device()->callLog(), "shuttle 0.500000, stop") << "pause: what stop does on this device";
    device()->clearCalls();
    c->buttonPlug(4)->setNotify(0);
    c->buttonPlug(4)->set(1);
    c->buttonPlug(4)->setNotify(1);
    f->dragOnPlug()->set(1);
    f->dragOnPlug()->set(0);
    EXPECT_EQ(device()->callLog(), "play") << "play was lit when the drag began";
}

TEST_F(DeckTest, PanelOnlyInTheCurrentViewerAndOneOwnerPerWidget) {
    ZuiDeckControl* c = shown(capturedVtrIn());
    ASSERT_NE(c, nullptr);
    ZuiRowCol* bar = viewCtrl()->controlBar();
    const int count = bar->widgetCount();
    c->createControlPanel();
    EXPECT_EQ(bar->widgetCount(), count);
    // Every widget of the bar is the bar's own (the first two) or one the control holds now.
    const std::vector<ZuiWidget*> fields = c->widgetFields();
    for (int i = 2; i < bar->widgetCount(); i++)
        EXPECT_NE(std::find(fields.begin(), fields.end(), bar->widgetAt(i)), fields.end()) << i;

    // Another viewer current: the control's bar is left alone.
    setting("gui._currentViewer", ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
    const std::vector<ZuiWidget*> now = c->widgetFields();
    c->createControlPanel();
    EXPECT_EQ(c->widgetFields(), now);
    EXPECT_EQ(bar->widgetCount(), count);

    c->deleteControls();
    for (ZuiWidget* w : c->widgetFields()) {
        if (w != c->viewToggle()) {
            EXPECT_EQ(w, nullptr);
        }
    }
    EXPECT_EQ(bar->widgetCount(), 3) << "the bar's own two widgets and the view toggle";
}

} // namespace
