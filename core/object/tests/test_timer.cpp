// Tests of the named stopwatches (adding intervals, reset, the reports) and of the debug
// channels.
#include "ZuiTimer.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Timed intervals are checked against the same interval measured by the test's own clock
// around them (the timer's reading lies between the inner and the outer measurement), so the
// checks hold however long a loaded machine makes a sleep last. The timer reads clock ticks,
// which the kernel derives from its own coarser or finer ticks: an interval may be off by up
// to two of them either way.
const double tick = 2.0 / double(sysconf(_SC_CLK_TCK));

const double unitsPerSecond = double(uint64_t(1) << 34);

TEST(Timer, RealTimeAddsIntervals) {
    ZuiTimer t(ZuiName("intervals"), 0);
    EXPECT_EQ(t.real(), 0.0);
    double outer0 = now();
    t.start();
    double inner0 = now();
    sleepMs(50);
    double inner1 = now();
    t.stop();
    double outer1 = now();
    double first = t.real();
    EXPECT_GE(first, inner1 - inner0 - tick);
    EXPECT_LE(first, outer1 - outer0 + tick);
    sleepMs(30); // not counted: stopped
    EXPECT_EQ(t.real(), first);
    outer0 = now();
    t.start();
    inner0 = now();
    sleepMs(30);
    inner1 = now();
    double running = t.real(); // the sum plus the running interval
    outer1 = now();
    EXPECT_GE(running, first + (inner1 - inner0) - tick);
    EXPECT_LE(running, first + (outer1 - outer0) + tick);
    t.stop();
    EXPECT_GE(t.real(), running);
}

TEST(Timer, StartNowStartsAtConstruction) {
    ZuiTimer t(ZuiName("now"), 1);
    sleepMs(30);
    EXPECT_GT(t.real(), 0.0);
    EXPECT_EQ(t.getName(), ZuiName("now"));
}

TEST(Timer, ResetOnARunningTimerClearsTheSumAndTheRunningMark) {
    ZuiTimer t(ZuiName("reset"), 1);
    sleepMs(30);
    t.stop();
    t.start();
    sleepMs(20);
    ASSERT_GT(t.real(), 0.0);
    t.reset();
    EXPECT_EQ(t.real(), 0.0);
    sleepMs(20);
    EXPECT_EQ(t.real(), 0.0); // not running any more
    double outer0 = now();
    t.start();
    sleepMs(30);
    double again = t.real();
    double outer1 = now();
    EXPECT_GT(again, 0.0);
    EXPECT_LE(again, outer1 - outer0 + tick);
}

TEST(Timer, ProcessTimerIsRunningFromLoad) {
    ZuiTimer& p = ZuiTimer::processTimer();
    EXPECT_EQ(p.getName(), ZuiName("0"));
    sleepMs(20);
    EXPECT_GT(p.real(), 0.0);
}

TEST(Timer, LoadtimeCountsProcessorTime) {
    ZuiTimer::Time before, after;
    before.loadtime();
    // Busy for 100 ms of processor time.
    clock_t start = clock();
    volatile unsigned spin = 0;
    while (clock() - start < CLOCKS_PER_SEC / 10) spin = spin + 1;
    after.loadtime();
    double cpu = double((after.user - before.user) + (after.sys - before.sys)) / unitsPerSecond;
    double real = double(after.real - before.real) / unitsPerSecond;
    EXPECT_GE(cpu, 0.07);
    EXPECT_LT(cpu, 2.0);
    EXPECT_GE(real, 0.07);
}

TEST(Timer, TimePrintWording) {
    ZuiTimer::Time t;
    t.real = uint64_t(3) << 33; // 1.5 s
    t.user = uint64_t(1) << 34; // 1 s
    t.sys = uint64_t(1) << 32;  // 0.25 s
    MessageCapture capture;
    t.print();
    EXPECT_EQ(capture.text(), "info: real time:\t1.5 secs.\n"
                              "info: user time:\t1 secs.\n"
                              "info: sys  time:\t0.25 secs.\n");
}

TEST(Timer, StatReportsTheNameAndTheThreeTimes) {
    double outer0 = now();
    ZuiTimer t(ZuiName("render pass"), 1);
    double inner0 = now();
    sleepMs(30);
    double inner1 = now();
    t.stop();
    double outer1 = now();
    MessageCapture capture;
    t.stat();
    std::string text = capture.text();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("info: Timer render pass:\n"
                                            "info: real time:\t([0-9.e+-]+) secs\\.\n"
                                            "info: user time:\t([0-9.e+-]+) secs\\.\n"
                                            "info: sys  time:\t([0-9.e+-]+) secs\\.\n")))
        << text;
    double real = atof(m[1].str().c_str());
    EXPECT_GE(real, inner1 - inner0 - tick);
    EXPECT_LE(real, outer1 - outer0 + tick);
    EXPECT_NEAR(real, t.real(), 1e-5);
}

TEST(Debug, PrintWritesOnlyWhenTheChannelIsOn) {
    MessageCapture capture;
    ZuiDebug::print(3, "x=%d\n", 5);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(ZuiDebug::setFlag(3, 1), 0);
    ZuiDebug::print(3, "x=%d\n", 5);
    ZuiDebug::print(4, "other=%d\n", 6); // another channel stays off
    EXPECT_EQ(capture.text(), "debug: D3: x=5\n");
    EXPECT_EQ(ZuiDebug::setFlag(3, 0), 1);
    ZuiDebug::print(3, "x=%d\n", 7);
    EXPECT_EQ(capture.text(), "debug: D3: x=5\n");
}

TEST(Debug, SetFlagAnswersThePreviousState) {
    struct Step {
        ZuiDbgId id;
        int on;
        int previous; // what setFlag answers
        int after;    // what getFlag answers then
    };
    const Step steps[] = {
        // clang-format off
        {10, 1, 0, 1},
        {10, 7, 1, 1},
        {10, 0, 1, 0},
        {10, 0, 0, 0},
        {255, -1, 0, 1},
        {255, 0, 1, 0},
        {0, 1, 0, 1},
        {0, 0, 1, 0},
        {256, 1, 0, 0},
        {256, 1, 0, 0},
        {100000, 1, 0, 0},
    }; // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE("channel " + std::to_string(s.id) + " set to " + std::to_string(s.on));
        EXPECT_EQ(ZuiDebug::setFlag(s.id, s.on), s.previous);
        EXPECT_EQ(ZuiDebug::getFlag(s.id), s.after);
    }
    // A channel out of range never prints.
    MessageCapture capture;
    ZuiDebug::print(256, "nothing\n");
    EXPECT_EQ(capture.text(), "");
}

} // namespace
