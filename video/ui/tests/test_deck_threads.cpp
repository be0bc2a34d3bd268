// The deck control's messages from a device thread: the scripted device reports from a thread
// of its own and waits for each answer; the control only queues a message there, and the UI
// thread refreshes the panel and acknowledges ids of 0 or more. Messages for a control that is
// gone are dropped, and no device thread ever reaches it once it is destroyed.
#include "deck_kit.h"

#include <chrono>

namespace {

using deckkit::DeckTest;

// Handles the queue on this (the UI) thread until `done` or about ten seconds.
template <class F> bool drainUntil(ZuiEvSrc* src, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        src->update();
        src->waitNext(20);
    }
    return true;
}

TEST_F(DeckTest, DeviceReportsReachTheUIThreadAndAreAnswered) {
    scripted();
    ZuiDeckControl* c = bare(vtrIn());
    ASSERT_EQ(c->hardware(), device());
    ZuiScriptedHardware* d = device();
    d->report({{1, 0x100, 90000, {0, 0, 0, 0}}, {-1, 0x2000, 90001, {1, 0, 0, 0}}, {2, 0x400, 90002, {0, 0, 0, 1}}});
    ASSERT_TRUE(drainUntil(src(), [&] { return d->processedIds().size() == 2; }));
    EXPECT_TRUE(d->waitReports()) << "every awaited report was answered";
    src()->update();
    EXPECT_EQ(d->processedIds(), (std::vector<int>{1, 2}));
    // The last state shows: fast forward lit, play not, recording.
    EXPECT_EQ(c->buttonPlug(5)->asInt(), 1);
    EXPECT_EQ(c->buttonPlug(4)->asInt(), 0);
    EXPECT_EQ(c->plug("captureState")->asInt(), 4);
}

// A message shows the state as the device reported it, though the device changes its own
// state again before the UI thread takes the message.
TEST_F(DeckTest, AMessageShowsTheStateAsReported) {
    scripted();
    ZuiDeckControl* c = bare(vtrIn());
    ZuiScriptedHardware* d = device();
    ZuiVideoHardwareState* state = d->getState();
    state->vtrStatus = 0x100; // playing
    d->getMessageCallback()(d->getMessageCallbackParam(), state, -1);
    state->vtrStatus = 0x1000; // then ejecting, not reported yet
    ASSERT_TRUE(drainUntil(src(), [&] { return c->buttonPlug(4)->asInt() || c->buttonPlug(0)->asInt(); }));
    EXPECT_EQ(c->buttonPlug(4)->asInt(), 1) << "play lit, as reported";
    EXPECT_EQ(c->buttonPlug(0)->asInt(), 0) << "eject not yet";
}

TEST_F(DeckTest, ReportsForADestroyedControlAreDropped) {
    scripted();
    ZuiDeckControl* c = bare(vtrIn());
    ZuiDeckControl::EventWidget* w = c->eventWidget();
    ZuiScriptedHardware* d = device();
    // Keep the device when the control lets it go.
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    auto nothing = [](ZuiVideoHardware*, void*) {};
    void* keeper = f->registerInterest({1, nothing, nullptr, nothing, nullptr});
    // The reports are queued (the first waits briefly for its answer) while the control lives.
    d->report({{-1, 0x100, 0, {0, 0, 0, 0}}, {5, 0x100, 0, {0, 0, 0, 0}}, {-1, 0x2000, 0, {0, 0, 0, 0}}}, 0.3);
    dropControl(c);
    EXPECT_EQ(d->getMessageCallback(), nullptr) << "the control's callback left with it";
    d->waitReports();
    EXPECT_TRUE(ZuiWidget::isLive(w)) << "the event widget waits for the messages before it";
    src()->update();
    EXPECT_TRUE(d->processedIds().empty()) << "nothing answered for a control that is gone";
    EXPECT_FALSE(ZuiWidget::isLive(w)) << "then it is deleted";
    f->unregisterInterest(&keeper);
}

} // namespace
