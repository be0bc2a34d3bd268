// The factory lends its device to the interest of highest priority and takes it back at
// exit; the scripted test device it can be made to make; the media database is one counted
// instance.
#include "TestDir.h"
#include "ZuiMediaDB.h"
#include "ZuiScriptedHardware.h"
#include "ZuiVHFactory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the callbacks did, in order: "+" and the name for an interest that got the device, "-" and
// the name for one that gave it up. All tests share it, so each clears it before it begins to
// count.
std::string events;
std::vector<ZuiVideoHardware*> devices; // the device of each callback, in order

// The data pointer is the name given to interest(). A null device would show up in the log as
// "(null)".
void obtain(ZuiVideoHardware* d, void* data) {
    events += std::string("+") + static_cast<const char*>(data) + (d ? "" : "(null)");
    devices.push_back(d);
}
void yield(ZuiVideoHardware* d, void* data) {
    events += std::string("-") + static_cast<const char*>(data);
    devices.push_back(d);
}

// Both callbacks get the same name as their data. The cast only fits the void pointer; the
// callbacks just read the text, which must live as long as the interest is registered.
ZuiVHFactory::InterestDesc interest(int priority, const char* who) {
    return {priority, obtain, const_cast<char*>(who), yield, const_cast<char*>(who)};
}

TEST(VHFactory, PriorityHoldersAndExit) {
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    EXPECT_EQ(f, ZuiVHFactory::getInstance());
    f->exitNotify(); // nobody, no device: nothing happens
    EXPECT_EQ(events, "");
    EXPECT_EQ(f->hardware(), nullptr);

    events.clear();
    void* viewer = f->registerInterest(interest(1, "viewer"));
    ASSERT_NE(f->hardware(), nullptr);
    EXPECT_STREQ(f->hardware()->getDescription().text(), "No hardware configured");
    void* same = f->registerInterest(interest(1, "same"));
    void* deck = f->registerInterest(interest(3, "deck"));
    // The viewer gets the device as soon as it registers. "same" has an equal priority and does
    // not displace it; the deck with 3 does, and the viewer gives the device up before the deck
    // gets it.
    EXPECT_EQ(events, "+viewer-viewer+deck");
    // Three callbacks ran so far, and each was passed the one device.
    EXPECT_EQ(devices, std::vector<ZuiVideoHardware*>(3, f->hardware()));
    EXPECT_EQ(f->holder(), deck);

    events.clear();
    f->unregisterInterest(&deck);
    EXPECT_EQ(deck, nullptr);
    // "viewer" and "same" both have priority 1; the one registered first gets the device back.
    EXPECT_EQ(events, "-deck+viewer");
    f->unregisterInterest(&deck); // already null: nothing
    f->unregisterInterest(nullptr);
    EXPECT_EQ(events, "-deck+viewer");

    events.clear();
    f->exitNotify();
    // At exit the holder gives the device up and nobody gets it after that, so "same" never hears
    // anything.
    EXPECT_EQ(events, "-viewer");
    EXPECT_EQ(f->hardware(), nullptr);
    EXPECT_EQ(f->holder(), nullptr);
    // The handles outlast the exit. The factory is one instance for the whole process, so leftover
    // interests would disturb the tests that follow.
    f->unregisterInterest(&viewer);
    f->unregisterInterest(&same);
    EXPECT_EQ(viewer, nullptr);
    EXPECT_EQ(same, nullptr);
}

// The last interest going deletes the device; the next registration makes a new one. The
// holder's successor is the first interest of greatest priority in the factory's order, in
// which a removed interest's place goes to the last one.
TEST(VHFactory, LastInterestDeletesTheDevice) {
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    // Has to come before the first registration, because that is when the factory makes its
    // device.
    ZuiScriptedHardware::installInFactory();
    events.clear();
    void* a = f->registerInterest(interest(2, "a"));
    ZuiScriptedHardware* first = ZuiScriptedHardware::current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f->hardware(), first);
    void* b = f->registerInterest(interest(1, "b"));
    void* c = f->registerInterest(interest(2, "c"));
    void* d = f->registerInterest(interest(2, "d"));
    // The order was a, b, c, d; the last one, d, moves into the place of a. Both d and c have
    // priority 2, and d now stands first.
    f->unregisterInterest(&a); // order d, b, c
    EXPECT_EQ(f->holder(), d);
    // c does not hold the device, so its leaving calls nobody back. When d goes as well, only b is
    // left to take over.
    f->unregisterInterest(&c);
    f->unregisterInterest(&d);
    EXPECT_EQ(events, "+a-a+d-d+b");
    EXPECT_EQ(f->hardware(), first);
    f->unregisterInterest(&b);
    EXPECT_EQ(ZuiScriptedHardware::current(), nullptr); // deleted
    EXPECT_EQ(f->hardware(), nullptr);
    EXPECT_EQ(f->holder(), nullptr);

    ZuiScriptedHardware::removeFromFactory();
    events.clear();
    void* e = f->registerInterest(interest(1, "e"));
    ASSERT_NE(f->hardware(), nullptr);
    EXPECT_STREQ(f->hardware()->getDescription().text(), "No hardware configured");
    f->deleteHardware();
    EXPECT_EQ(f->hardware(), nullptr);
    f->unregisterInterest(&e);
    // e gives the device up once, although the device was deleted and the interest then
    // unregistered.
    EXPECT_EQ(events, "+e-e");
}

// ---------------------------------------------------------------------------------------
// The scripted device that tests of the deck control and the video-out viewer drive.

TEST(ScriptedHardware, MadeByTheFactoryAndScripted) {
    // The function passed in scripts the device that the factory makes, so the settings are in
    // place when the test first uses it.
    ZuiScriptedHardware::installInFactory([](ZuiScriptedHardware& d) {
        d.setStatus(ZuiScriptedHardware::OpPlay, ZuiVideoHardware::ErrRemoteDisabled);
        d.setVtrStatus(1u << 24);
        d.setActivityFlags(1, 0, 0, 1);
    });
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    void* h = f->registerInterest(interest(3, "deck"));
    ZuiScriptedHardware* d = ZuiScriptedHardware::current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(f->hardware(), d);

    unsigned int bits = 0;
    EXPECT_EQ(d->getStatus(&bits), 0);
    EXPECT_EQ(bits, 1u << 24);
    EXPECT_EQ(d->getState()->activityFlags[3], 1);
    EXPECT_EQ(d->play(), ZuiVideoHardware::ErrRemoteDisabled);
    EXPECT_EQ(d->stop(), 0);
    // The scripted pause goes through stop, which is why the call log below holds "stop" twice and
    // no "pause".
    EXPECT_EQ(d->pause(), 0);
    EXPECT_EQ(d->beginViewing(), 0);
    EXPECT_EQ(d->getOperationMode(), ZuiVideoHardware::ModeViewing);
    EXPECT_EQ(d->endViewing(), 0);
    EXPECT_EQ(d->getOperationMode(), ZuiVideoHardware::ModeIdle);
    d->setStatus(ZuiScriptedHardware::OpBeginDisplay, ZuiVideoHardware::ErrFailed);
    EXPECT_EQ(d->beginDisplay(), ZuiVideoHardware::ErrFailed);
    // A begin that fails leaves the operation mode as it was.
    EXPECT_EQ(d->getOperationMode(), ZuiVideoHardware::ModeIdle);

    int w = 0, h2 = 0, gb = 0, gp = 0;
    // Starts at a value other than the expected 0, so the check proves that the call wrote it. The
    // field info may be left out by passing null.
    ZuiVHPixelFormat format = ZuiVHPixelFormat(7);
    EXPECT_EQ(d->getFrameProperties(&w, &h2, &gb, &gp, &format, nullptr), 0);
    EXPECT_EQ(std::vector<int>({w, h2, gb, gp, int(format)}),
              std::vector<int>({720, 486, 4, 2, 0}));
    // 720 x 486 = 349920 pixels, in groups of 2 with 4 bytes each: 174960 x 4 = 699840.
    EXPECT_EQ(d->frameBytes(), 699840);

    ZuiVHPLFrame frame(ZuiName("f.yuv"), 3.0f, ZuiName());
    d->setBlitBuffer(new ZuiRefBuffer(64, 0, false, true), &frame);
    ZuiVHPLFrame* from = nullptr;
    ZuiRefBuffer* blit = d->getBlitBuffer(&from);
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(from, &frame);
    // The device keeps its buffer, so the one handed out is a second reference, which the test has
    // to delete.
    EXPECT_EQ(blit->referenceCount(), 2);
    delete blit;

    EXPECT_EQ(d->callLog(), "getStatus, play, stop, stop, beginViewing, endViewing, beginDisplay, "
                            "getFrameProperties, getBlitBuffer");
    // The only interest leaves and the factory deletes the device, so d must not be used after
    // this; the log was read before.
    f->unregisterInterest(&h);
    ZuiScriptedHardware::removeFromFactory();
}

struct Refresh {
    int calls = 0;
    int stopAt = -1;
    std::vector<int> timecodes;
};

int refresh(void* param, const ZuiVideoHardwareState* state) {
    Refresh* r = static_cast<Refresh*>(param);
    r->timecodes.push_back(state->timecode);
    // Compares the index of this call, counted from 0, with stopAt and then counts it. The default
    // of -1 matches no call.
    return r->calls++ == r->stopAt;
}

TEST(ScriptedHardware, CaptureWritesFramesAndStopsWhenAsked) {
    TestDir dir;
    ZuiScriptedHardware d;
    d.setFrameProperties(4, 2, 4, 2); // 16 bytes a frame
    Refresh r;
    d.setUIRefreshCallback(refresh, &r);
    const ZuiTimecodeMode mode;
    // Nothing here makes reel/clip: the capture creates the directories it writes to.
    const ZuiName captures((dir / "reel/clip").c_str());
    int end = 0;
    EXPECT_EQ(d.capture(100, 3, mode, captures, ZuiName("clip"), &end), 0);
    // The end is the last frame captured, not the one after it: 100 + 3 - 1 = 102.
    EXPECT_EQ(end, 102);
    EXPECT_EQ(r.timecodes, (std::vector<int>{100, 101})); // between frames
    for (int f = 100; f <= 102; f++) {
        std::ifstream in(dir / ("reel/clip/clip.0000" + std::to_string(f) + ".yuv"),
                         std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The scripted device fills a frame with the low byte of its number, so a file that holds
        // the wrong frame is noticed.
        EXPECT_EQ(bytes, std::string(16, char(f))) << f;
    }

    // Stopped through the refresh callback after the second frame.
    r = Refresh();
    // The call with index 1 comes after frame 201, so that frame is kept and 202 is never written.
    r.stopAt = 1;
    EXPECT_EQ(d.capture(200, 5, mode, captures, ZuiName("clip"), &end),
              ZuiVideoHardware::ErrUserAbort);
    EXPECT_EQ(end, 201);
    EXPECT_TRUE(std::ifstream(dir / "reel/clip/clip.0000201.yuv").good());
    EXPECT_FALSE(std::ifstream(dir / "reel/clip/clip.0000202.yuv").good());

    // Duration 0 runs until stopped; a failure after some frames keeps them.
    r = Refresh();
    d.setOpenCaptureFrames(4);
    EXPECT_EQ(d.capture(300, 0, mode, captures, ZuiName("open"), &end), 0);
    // Four frames from 300 on end at 303.
    EXPECT_EQ(end, 303);
    d.setCaptureFailure(2, ZuiVideoHardware::ErrServoLockLost);
    EXPECT_EQ(d.capture(400, 5, mode, captures, ZuiName("lost"), &end),
              ZuiVideoHardware::ErrServoLockLost);
    // The failure comes after two frames, 400 and 401, and the end still names the last one
    // written.
    EXPECT_EQ(end, 401);
    // Turns the failure in mid-capture off, so that the next result comes from the operation's own
    // status.
    d.setCaptureFailure(-1, 0);
    d.setStatus(ZuiScriptedHardware::OpCapture, ZuiVideoHardware::ErrRemoteDisabled);
    EXPECT_EQ(d.capture(500, 5, mode, captures, ZuiName("none"), &end),
              ZuiVideoHardware::ErrRemoteDisabled);
    // Refused before the first frame, the end lies one before the start: 500 - 1 = 499, which
    // means no frames.
    EXPECT_EQ(end, 499);
    EXPECT_FALSE(std::ifstream(dir / "reel/clip/none.0000500.yuv").good());
}

TEST(MediaDB, CountedReferences) {
    ZuiMediaDB* a = ZuiMediaDB::getReference();
    ZuiMediaDB* b = ZuiMediaDB::getReference();
    EXPECT_EQ(a, b);
    // Exactly 2 only if nothing else in the process holds a reference, so every test has to
    // release its own.
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 2);
    // A null argument and a pointer to null are both ignored and leave the count alone.
    ZuiMediaDB::releaseReference(nullptr);
    ZuiMediaDB* none = nullptr;
    ZuiMediaDB::releaseReference(&none);
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 2);
    ZuiMediaDB::releaseReference(&a);
    EXPECT_EQ(a, nullptr);
    // The instance lives on until the last reference is released, here that of b.
    EXPECT_NE(ZuiMediaDB::instance(), nullptr);
    ZuiMediaDB::releaseReference(&b);
    EXPECT_EQ(ZuiMediaDB::instance(), nullptr);
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 0);
}

} // namespace
