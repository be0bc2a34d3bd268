// Playback of the kept frames: the timer on a clock the test steps (due frames, drops,
// sleeping until a frame is due), and stepping through the stores at the list's ends.
#include "ILviewshare.h"

#include "ZuiViewerWindow.h"
#include "zuui_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A clock that moves only when the test moves it, or when the display sleeps.
struct SteppedClock : ILviewclock {
    int64_t ms = 1000;
    std::vector<int> sleeps;
    int64_t now() override { return ms; }
    void sleep(int n) override {
        sleeps.push_back(n);
        ms += n;
    }
};

struct PlaybackDisplay : ::testing::Test {
    SteppedClock clock;
    ILviewshare share;
    ILviewclock* before = nullptr;
    void SetUp() override {
        before = ILviewshare::clock;
        ILviewshare::clock = &clock;
        share.window = 1;
    }
    void TearDown() override { ILviewshare::clock = before; }
    // Stores for the frame times, the first shown.
    void frames(std::initializer_list<float> times) {
        for (float t : times) {
            const ILroi dod = {0, 0, 1, 1};
            share.settime(t, 1, 1, 1, 0, &dod, "", "");
        }
        share.shown = share.stores.front();
    }
    float shownTime() const { return share.shown->time; }
};

TEST_F(PlaybackDisplay, LateFramesAreDroppedOnlyInDropMode) {
    // Frame 1 is due 41 ms after the start (1000 / 24 truncated); 100 ms late at 24 fps
    // skips 2 frames in drop mode.
    for (int dropmode : {1, 0}) {
        SCOPED_TRACE(dropmode);
        share.direction = 1;
        share.dropmode = dropmode;
        share.init_sequence_timer();
        clock.ms += 41 + 100;
        EXPECT_EQ(share.get_sequence_steps(), dropmode ? 3 : 1);
        EXPECT_EQ(share.dropped, dropmode ? 2 : 0);
        EXPECT_EQ(share.dueframes, dropmode ? 3 : 1);
        EXPECT_EQ(share.shownframes, 1);
    }
}

TEST_F(PlaybackDisplay, EarlyFramesWaitOrAreNotDueYet) {
    share.direction = 1;
    share.init_sequence_timer();
    // 41 ms ahead: more than 20 ms early, no step and nothing counted.
    EXPECT_EQ(share.get_sequence_steps(), 0);
    EXPECT_EQ(share.shownframes, 0);
    EXPECT_EQ(share.dueframes, 0);
    EXPECT_TRUE(clock.sleeps.empty());
    // 15 ms early: slept until it is due, one frame in step.
    clock.ms += 26;
    EXPECT_EQ(share.get_sequence_steps(), 1);
    EXPECT_EQ(clock.sleeps, std::vector<int>{15});
    EXPECT_EQ(clock.ms, 1041);
    EXPECT_EQ(share.instep, 1);
    // Not playing, or paused: always one step, no timing.
    share.direction = 0;
    EXPECT_EQ(share.get_sequence_steps(), 1);
    share.direction = -1;
    share.paused = 1;
    EXPECT_EQ(share.get_sequence_steps(), 1);
    EXPECT_EQ(share.shownframes, 1);
}

TEST_F(PlaybackDisplay, MeasuredRateFollowsTheFramesShown) {
    share.direction = 1;
    share.dropmode = 1;
    share.init_sequence_timer();
    // Every frame exactly on time for two seconds: no drops, the rate is fps.
    for (int f = 1; f <= 48; f++) {
        clock.ms = 1000 + int64_t(f) * 1000 / 24;
        EXPECT_EQ(share.get_sequence_steps(), 1) << f;
    }
    EXPECT_EQ(share.dropped, 0);
    EXPECT_NEAR(share.measured, 24.0f, 0.05f);
}

TEST_F(PlaybackDisplay, SteppingAtTheEndsOfTheList) {
    frames({1, 2, 3});
    const struct {
        int endmode, start, direction, steps; // steps: 0 = explicit one step forward
        float shown;
        int directionAfter;
    } cases[] = {
        {0, 2, 1, 1, 1, 1},  // loop: wraps to the first
        {1, 2, 1, 1, 3, 0},  // once: stops at the last
        {2, 2, 1, 1, 2, -1}, // bounce: turns back
        {0, 2, 0, 0, 3, 0},  // an explicit step stops at the last
        {0, 0, -1, 1, 3, -1}, // backward loop wraps to the last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "endmode " << c.endmode << " from " << c.start);
        share.endmode = c.endmode;
        share.shown = share.stores[size_t(c.start)];
        share.direction = c.direction;
        if (c.steps) {
            // The timer gives one step: the frame is due now.
            share.init_sequence_timer();
            clock.ms += 41;
            if (c.direction > 0)
                share.nextstore(-1);
            else
                share.prevstore(-1);
        } else {
            share.nextstore(1);
        }
        EXPECT_EQ(shownTime(), c.shown);
        EXPECT_EQ(share.direction, c.directionAfter);
    }
    // An explicit count goes back to the scrub store first.
    share.scrubstore = share.stores[0];
    share.shown = share.stores[2];
    share.showntime = 3.0f;
    EXPECT_TRUE(share.nextstore(1));
    EXPECT_EQ(shownTime(), 2.0f);
    EXPECT_TRUE(share.prevstore(5));
    EXPECT_EQ(shownTime(), 1.0f);
    // Only the shown store moves: the time the display followed the renderer to stays, so
    // a stopped display stays on the stepped frame until a new frame comes.
    EXPECT_EQ(share.showntime, 3.0f);
}

} // namespace

namespace {

// While a frame arrives its new lines are drawn at most every "DisplayLatency" ms (300 by
// default), and at once when the last line arrives.
TEST_F(PlaybackDisplay, NewLinesWaitForTheLatency) {
    setenv("ZUUI_BACKEND", "headless", 1);
    unsetenv("ZUUI_DRIVER");
    EXPECT_EQ(share.latency, 300);
    const ILroi dod = {0, 0, 4, 3};
    share.settime(1, 4, 3, 1, 0, &dod, "", "");
    share.window = 0;
    share.openwindow();
    std::vector<uint8_t> line(16, 200);
    auto drawn = [&] { return share.shown ? share.shown->drawn : -1; };
    ASSERT_EQ(share.addline(line.data(), nullptr, nullptr), 0);
    share.pass(); // selects the frame; the prepared store is drawn whole later
    share.pass();
    EXPECT_EQ(drawn(), 0) << "no time has passed";
    clock.ms += 301;
    share.pass();
    EXPECT_EQ(drawn(), 1);
    ASSERT_EQ(share.addline(line.data(), nullptr, nullptr), 0);
    clock.ms += 100;
    share.pass();
    EXPECT_EQ(drawn(), 1);
    ASSERT_EQ(share.addline(line.data(), nullptr, nullptr), 0);
    share.pass();
    EXPECT_EQ(drawn(), 3) << "complete: drawn at once, and whole";
    // Each draw of new lines says how much is stored; the complete frame says no share.
    const std::string log = ZuiTest::glLog(viewerWindow());
    const size_t part = log.find("DRAWPIXELS 4x1 at=0,0 zoom=1,1 fmt=RGBA crc=fdaac107\n");
    ASSERT_NE(part, std::string::npos) << log;
    const size_t whole = log.find("DRAWPIXELS 4x3 ", part);
    ASSERT_NE(whole, std::string::npos) << log;
    EXPECT_NE(log.substr(part, whole - part).find("\"  4x3 - 0001 1:1 - 33%\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"  4x3 - 0001 1:1\"\n", whole), std::string::npos) << log;
    EXPECT_EQ(log.find("DRAWPIXELS", whole + 1), std::string::npos) << log;
    while (winget()) winclose(winget());
}

} // namespace
