// The deck control on the null and the scripted device: which nodes get one, what a control
// gives a fresh node, the view it starts in, the keys, the transport commands and their
// modifiers, eject's confirmation, in and out points, playback from disk with the playlists
// of this system, the device held by another control, and the status display.
#include "deck_kit.h"

#include "ZuiFileIn.h"

namespace {

using deckkit::DeckTest;

TEST_F(DeckTest, FactoryAtPriorityOneForTapeNodesOnly) {
    EXPECT_NE(ZuiOverlayControl::registryText().find("ZuiDeckControl::createControl priority=1"),
              std::string::npos)
        << ZuiOverlayControl::registryText();
    ZuiDeckControl* c = shown(vtrIn());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(viewer->getOverlay()->priority(), 1);
    EXPECT_EQ(c->vtrIn(), c->node());
    EXPECT_EQ(c->vtrOut(), nullptr);

    ZuiFileIn* plain = new ZuiFileIn;
    nodes.push_back(plain);
    ZuiViewer* v = ZuiTest::showInViewer(plain, 320, 200);
    EXPECT_EQ(v->getOverlay(), nullptr);
    // An overlay without its viewer gets no control either.
    ZuiUIOverlay bareOverlay(nullptr, vtrIn());
    EXPECT_EQ(ZuiDeckControl::createControl(&bareOverlay), nullptr);
}

// With the null device the deck's mode cannot be read: the script's mode is taken, and a fresh
// node starts at 01:00:00:00 of it. The idle device is given back.
TEST_F(DeckTest, FreshVtrInOnTheNullDevice) {
    struct Case {
        const char* mode;
        int in;
    } cases[] = {{"25 FPS", 90000}, {"24 FPS", 86400}};
    for (const Case& k : cases) {
        setting("script.timecodeMode", ZuiPlug::StringType)->set(k.mode);
        const std::string before = messages->text();
        ZuiVtrIn* v = vtrIn();
        ZuiDeckControl* c = bare(v);
        const std::string said = messages->text().substr(before.size());
        EXPECT_EQ(said, "warning: Reading timecode from VTR failed.\n") << k.mode;
        EXPECT_STREQ(v->getTimecodeMode()->asString().text(), k.mode);
        EXPECT_EQ(v->getInTime()->asInt(), k.in);
        EXPECT_EQ(v->getDurationFrames()->asInt(), 0);
        EXPECT_EQ(c->plug("viewState")->asInt(), 0);
        EXPECT_EQ(c->hardware(), nullptr) << "the idle device is given back";
        EXPECT_EQ(ZuiVHFactory::getInstance()->holder(), nullptr);
        EXPECT_EQ(ZuiDeckControl::getCurrentDeckControl(), c);
    }
    // A node with a mode of its own, or with a length, is left alone.
    ZuiVtrIn* set = vtrIn("24 FPS", 7, 0);
    bare(set);
    EXPECT_EQ(set->getInTime()->asInt(), 7);
    ZuiVtrIn* longer = vtrIn(nullptr, 5, 12);
    bare(longer);
    EXPECT_EQ(longer->getInTime()->asInt(), 5);
    EXPECT_EQ(longer->getDurationFrames()->asInt(), 12);
}

TEST_F(DeckTest, StartingViewsAndVtrOutLength) {
    scripted();
    ZuiDeckControl* captured = bare(capturedVtrIn());
    EXPECT_EQ(captured->plug("viewState")->asInt(), 1);
    EXPECT_EQ(device(), nullptr) << "a disk view asks nothing of the deck and gives the device back";

    // An uncaptured clip: live viewing, so the control keeps the device.
    ZuiDeckControl* live = bare(vtrIn());
    EXPECT_EQ(live->plug("viewState")->asInt(), 0);
    ASSERT_NE(device(), nullptr);
    EXPECT_EQ(live->hardware(), device());
    EXPECT_NE(device()->callLog().find("black, getVtrTimecode, standby 1, live, beginViewing"), std::string::npos)
        << device()->callLog();
    dropControl(live);
    EXPECT_EQ(device(), nullptr) << "the last interest gone, the device goes";

    ZuiVtrOut* out = vtrOut();
    ZuiDeckControl* c = bare(out);
    EXPECT_EQ(c->plug("viewState")->asInt(), 1);
    EXPECT_EQ(out->getDurationFrames()->asInt(), 0) << "no script";
    makeScript("1-50");
    ZuiVtrOut* out2 = vtrOut();
    bare(out2);
    EXPECT_EQ(out2->getDurationFrames()->asInt(), 50);
    EXPECT_EQ(out2->getInTime()->asInt(), 90000);

    // Later changes of the node's capture state show on the indicator.
    ZuiVtrIn* v = capturedVtrIn();
    ZuiDeckControl* d = bare(v);
    v->getCaptureState()->set(0);
    EXPECT_EQ(d->plug("captureState")->asInt(), 1);
    v->getCaptureState()->set(1);
    EXPECT_EQ(d->plug("captureState")->asInt(), 10);
}

// Keys and commands on a deck that is viewed (the control holds the scripted device).
class DeckCommandTest : public DeckTest {
protected:
    void SetUp() override {
        DeckTest::SetUp();
        scripted();
        node = vtrIn("25 FPS", 100, 50);
        control = bare(node);
        ASSERT_EQ(control->hardware(), device());
        device()->clearCalls();
    }
    std::string calls() {
        const std::string log = device()->callLog();
        device()->clearCalls();
        return log;
    }
    ZuiVtrIn* node = nullptr;
    ZuiDeckControl* control = nullptr;
};

TEST_F(DeckCommandTest, Keys) {
    EXPECT_EQ(control->processKey('.', 0), 1);
    EXPECT_EQ(calls(), "play");
    ZuiPlug* play = control->buttonPlug(4);
    play->setNotify(0);
    play->set(1);
    play->setNotify(1);
    control->processKey('.', 0);
    EXPECT_EQ(calls(), "stop") << "play lit: the key stops";
    // The cue keys cue whatever their toggles show.
    for (int k : {8, 11}) {
        control->buttonPlug(k)->setNotify(0);
        control->buttonPlug(k)->set(1);
        control->buttonPlug(k)->setNotify(1);
    }
    control->processKey('I', 0);
    control->processKey('O', 0);
    EXPECT_EQ(calls(), "cueToTimecode 100 25 FPS, cueToTimecode 150 25 FPS");
    for (int key : {int('a'), int('A'), int(ZuiKeyBackSpace), int(ZuiKeyDelete)}) {
        EXPECT_EQ(control->processKey(key, 0), 1) << key;
        EXPECT_EQ(calls(), "") << key;
    }
    control->processKey(',', 0);
    control->processKey('/', ZuiShiftMask);
    control->processKey('m', 0);
    EXPECT_EQ(calls(), "playReverse, fastForward, rewind") << "keys never pass modifiers on";
    EXPECT_EQ(control->processKey('z', 0), 0);
}

TEST_F(DeckCommandTest, TransportCommandsAndTheirButtons) {
    struct Case {
        int command, modifiers;
        const char* calls;
    } cases[] = {
        {1, 1, "getVtrTimecode, cueToTimecode 999 25 FPS"},
        {1, 9, "getVtrTimecode, cueToTimecode 990 25 FPS"},
        {1, 8, "rewind"},
        {5, 1, "getVtrTimecode, cueToTimecode 1001 25 FPS"},
        {5, 9, "getVtrTimecode, cueToTimecode 1010 25 FPS"},
        {5, 8, "fastForward"},
        {2, 0, "playReverse"},
        {3, 0, "stop"},
        {6, 0, "stop"},
        {7, 0, ""},
    };
    for (const Case& k : cases) {
        // The device's time is put back before each step.
        device()->setTimecode(1000, ZuiTimecodeMode::refTimecodeMode(ZuiName("25 FPS")));
        ZuiPlug* p = control->buttonPlug(k.command);
        p->setNotify(0);
        p->set(1);
        p->setNotify(1);
        control->deckCommand(k.command, k.modifiers);
        EXPECT_EQ(calls(), k.calls) << k.command << " " << k.modifiers;
        // The button springs back without a second command.
        EXPECT_EQ(p->asInt(), 0) << k.command;
    }
    // A refused command resets its button all the same.
    device()->setStatus(ZuiScriptedHardware::OpPlayReverse, ZuiVideoHardware::ErrNotSupported);
    control->buttonPlug(2)->set(1);
    EXPECT_EQ(calls(), "playReverse");
    EXPECT_EQ(control->buttonPlug(2)->asInt(), 0);
    // A pressed toggle's plug going to 0 stops the deck.
    control->buttonPlug(5)->setNotify(0);
    control->buttonPlug(5)->set(1);
    control->buttonPlug(5)->setNotify(1);
    control->buttonPlug(5)->set(0);
    EXPECT_EQ(calls(), "stop");
}

TEST_F(DeckCommandTest, EjectAndTheLocalBlink) {
    control->plug("local")->set(1);
    control->deckCommand(0, 0);
    EXPECT_EQ(calls(), "") << "under local control nothing is ejected";
    EXPECT_EQ(control->blinkCount(), 10);
    control->setBlinkCount(0);
    for (int k : {9, 10}) {
        control->deckCommand(k, 0);
        EXPECT_EQ(control->blinkCount(), 0) << k;
    }
    calls();
    control->plug("local")->set(0);
    ZuiTest::answerModal(1);
    control->deckCommand(0, 0);
    EXPECT_EQ(calls(), "") << "Cancel keeps the tape";
    ZuiTest::answerModal(0);
    control->deckCommand(0, 0);
    EXPECT_EQ(calls(), "eject");
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Confirm\" message=\"Are you sure you wish to eject the tape?\" "
              "buttons=\"Ok\":65293,\"Cancel\":65307 answer=1\n"
              "modal title=\"Confirm\" message=\"Are you sure you wish to eject the tape?\" "
              "buttons=\"Ok\":65293,\"Cancel\":65307 answer=0\n");
}

TEST_F(DeckCommandTest, MarkAndCue) {
    const ZuiTimecodeMode& pal = ZuiTimecodeMode::refTimecodeMode(ZuiName("25 FPS"));
    device()->setTimecode(90, pal);
    control->markOut();
    EXPECT_EQ(node->getDurationFrames()->asInt(), -10) << "10 frames before the in point";
    device()->setTimecode(200, ZuiTimecodeMode::refTimecodeMode(ZuiName("24 FPS")));
    control->markIn();
    EXPECT_EQ(node->getInTime()->asInt(), 200);
    EXPECT_STREQ(node->getTimecodeMode()->asString().text(), "24 FPS");

    node->getTimecodeMode()->set("25 FPS");
    node->getInTime()->set(100);
    node->getDurationFrames()->set(50);
    calls();
    control->cueToOut();
    control->cueToIn();
    EXPECT_EQ(calls(), "cueToTimecode 150 25 FPS, cueToTimecode 100 25 FPS");

    // A failed read: markIn says so, markOut is silent; neither changes the node.
    device()->setStatus(ZuiScriptedHardware::OpGetVtrTimecode, ZuiVideoHardware::ErrNotSupported);
    const std::string before = messages->text();
    control->markIn();
    control->markOut();
    EXPECT_EQ(messages->text().substr(before.size()), "error: Reading timecode from VTR failed.\n");
    EXPECT_EQ(node->getInTime()->asInt(), 100);
    EXPECT_EQ(node->getDurationFrames()->asInt(), 50);
}

// Play in the disk view: the playlist builders of this system build nothing, so the playback
// is abandoned after its preparation.
TEST_F(DeckTest, PlayFromDiskAbandonedWithoutPlaylist) {
    int made = 0;
    scripted([&made](ZuiScriptedHardware&) { made++; });
    ZuiDeckControl* c = bare(capturedVtrIn());
    EXPECT_EQ(made, 1);
    // gui.updateMode as the updater sees it: every value it takes.
    std::vector<int> modes;
    struct Watch : ZuiNode {
        std::vector<int>* seen = nullptr;
        ZuiPlug* in = nullptr;
        int notify(ZuiPlug* p) override {
            if (p == in) seen->push_back(p->asInt());
            return ZuiNode::notify(p);
        }
    } watch;
    watch.seen = &modes;
    watch.in = watch.addPlug(ZuiName("mode"), ZuiPlug::IntType, ZuiPlug::Input);
    watch.in->connect(setting("gui.updateMode"));
    watch.in->setNotify(1);

    c->deckCommand(4, 0);
    EXPECT_EQ(made, 2) << "the device was taken";
    EXPECT_EQ(modes, (std::vector<int>{0, 2}));
    EXPECT_EQ(c->directBuffer(), nullptr);
    EXPECT_EQ(c->hardware(), nullptr) << "the idle device is given back";
    EXPECT_EQ(c->buttonPlug(4)->asInt(), 0);
    watch.in->disconnect();
}

// Another control views its deck: this one has no device to play on and says so.
TEST_F(DeckTest, PlayFromDiskRefusedWhileTheDeviceIsElsewhere) {
    scripted();
    ZuiDeckControl* holder = bare(vtrIn());
    ASSERT_EQ(holder->hardware(), device());
    ZuiDeckControl* other = bare(capturedVtrIn());
    EXPECT_FALSE(other->holdsDevice());
    device()->clearCalls();
    const std::string before = messages->text();
    const int mode = setting("gui.updateMode")->asInt();
    other->deckCommand(4, 0);
    EXPECT_EQ(messages->text().substr(before.size()),
              "error: The video device is in use elsewhere: cannot play from disk.\n");
    EXPECT_EQ(device()->callLog(), "");
    EXPECT_EQ(setting("gui.updateMode")->asInt(), mode);
    EXPECT_EQ(holder->hardware(), device());
}

// The status display, in a viewer so that the panel exists.
TEST_F(DeckTest, StatusDisplay) {
    scripted();
    ZuiDeckControl* c = shown(vtrIn());
    ASSERT_NE(c, nullptr);
    ZuiViewCtrl* vc = viewCtrl();
    ZuiVideoHardwareState st;
    st.timecodeMode = ZuiTimecodeMode::refTimecodeMode(ZuiName("25 FPS"));
    st.timecode = 90000 + 25 * 61 + 3;

    // No deck: the transport goes, the label shows, one layout; a second such status lays
    // nothing out and shows no bit.
    st.vtrStatus = 0x1000000 | 0x100;
    int layouts = vc->resizeCount();
    c->updateStatus(&st);
    EXPECT_EQ(vc->resizeCount(), layouts + 1);
    EXPECT_FALSE(c->buttonToggle(0)->isVisible());
    EXPECT_FALSE(c->buttonToggle(4)->isVisible());
    EXPECT_FALSE(c->timecodeField()->isVisible());
    EXPECT_TRUE(c->noVtrLabel()->isVisible());
    EXPECT_EQ(c->buttonPlug(4)->asInt(), 0);
    c->updateStatus(&st);
    EXPECT_EQ(vc->resizeCount(), layouts + 1);
    EXPECT_STREQ(c->timecodeField()->text().text(), "01:01:01:03");

    // The deck back: lit buttons and indicators from the bits.
    struct Case {
        uint32_t bits;
        std::vector<int> lit; // eject, rewind, reverse, stop, play, ff, pause, record
        int shuttle, jog, servo;
    } cases[] = {
        {0x100, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 0},
        {0x100 | 0x2, {0, 0, 0, 0, 0, 0, 1, 0}, 0, 0, 0},
        {0x8 | 0x4, {0, 0, 1, 0, 0, 0, 0, 0}, 0x8, 0, 0},
        {0x20, {0, 0, 0, 0, 1, 0, 0, 0}, 0x20, 0, 0},
        {0x10 | 0x80 | 0x2000, {0, 0, 0, 1, 1, 0, 0, 0}, 0, 0x10, 0x80},
        {0x1000 | 0x800 | 0x400 | 0x200, {1, 1, 0, 0, 0, 1, 0, 1}, 0, 0, 0},
    };
    for (const Case& k : cases) {
        st.vtrStatus = k.bits;
        layouts = vc->resizeCount();
        c->updateStatus(&st);
        std::vector<int> lit;
        for (int b : {0, 1, 2, 3, 4, 5, 6, 7}) lit.push_back(c->buttonPlug(b)->asInt());
        EXPECT_EQ(lit, k.lit) << std::hex << k.bits;
        EXPECT_EQ(c->plug("shuttle")->asInt(), k.shuttle) << std::hex << k.bits;
        EXPECT_EQ(c->plug("jog")->asInt(), k.jog) << std::hex << k.bits;
        EXPECT_EQ(c->plug("servo")->asInt(), k.servo) << std::hex << k.bits;
        EXPECT_EQ(c->plug("recInhibit")->asInt(), 0);
    }
    EXPECT_TRUE(c->buttonToggle(0)->isVisible());
    EXPECT_FALSE(c->noVtrLabel()->isVisible());
    EXPECT_EQ(device()->callLog().find("stop, play"), std::string::npos) << "showing a status commands nothing";

    // The local blink after a command under local control.
    st.vtrStatus = 0x10000;
    c->setBlinkCount(10);
    std::vector<int> local;
    for (int i = 0; i < 11; i++) {
        c->updateStatus(&st);
        local.push_back(c->plug("local")->asInt());
    }
    EXPECT_EQ(local, (std::vector<int>{2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1}));
    EXPECT_EQ(c->plug("tapeOut")->asInt(), 0);
    st.vtrStatus = 0x200000;
    c->updateStatus(&st);
    EXPECT_EQ(c->plug("tapeOut")->asInt(), 1);
    EXPECT_EQ(c->plug("local")->asInt(), 0);

    // The activity indicator.
    struct Activity {
        unsigned char f[4];
        int captureState;
    } acts[] = {{{1, 1, 0, 0}, 6}, {{0, 0, 0, 1}, 4}, {{1, 0, 1, 0}, 8}, {{1, 0, 0, 0}, 2}, {{0, 1, 1, 0}, 2}};
    for (const Activity& a : acts) {
        std::copy(a.f, a.f + 4, st.activityFlags);
        c->updateStatus(&st);
        EXPECT_EQ(c->plug("captureState")->asInt(), a.captureState)
            << int(a.f[0]) << int(a.f[1]) << int(a.f[2]) << int(a.f[3]);
    }
}

} // namespace

namespace {

using deckkit::DeckTest;

// Every device the control comes to hold reports to it; the callback leaves with the device.
TEST_F(DeckTest, MessageCallbackOnEveryDeviceHeld) {
    scripted();
    ZuiDeckControl* first = bare(vtrIn());
    ZuiScriptedHardware* d = device();
    ASSERT_EQ(first->hardware(), d);
    EXPECT_EQ(d->getMessageCallbackParam(), first);
    ZuiDeckControl* second = bare(vtrIn());
    EXPECT_FALSE(second->holdsDevice()) << "the first holder keeps the device";
    EXPECT_NE(second->hardware(), nullptr) << "a null device of its own meanwhile";
    second->grabHardware();
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    auto nothing = [](ZuiVideoHardware*, void*) {};
    void* keeper = f->registerInterest({1, nothing, nullptr, nothing, nullptr});
    dropControl(first);
    ASSERT_EQ(second->hardware(), d) << "handed over";
    EXPECT_TRUE(second->holdsDevice());
    EXPECT_EQ(d->getMessageCallbackParam(), second);
    EXPECT_EQ(ZuiDeckControl::getCurrentDeckControl(), second);
    second->releaseHardware();
    EXPECT_EQ(d->getMessageCallback(), nullptr);
    dropControl(second);
    EXPECT_EQ(ZuiDeckControl::getCurrentDeckControl(), nullptr);
    f->unregisterInterest(&keeper);
}

} // namespace
