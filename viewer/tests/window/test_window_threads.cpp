// The display thread sleeps in poll() while it waits: a 200 ms wait with nothing queued
// costs almost no processor time, and a message queued from another thread ends it.
#include "ZuiViewerWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSeconds() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(ViewerWindowThreads, WaitingSleepsAndAQueuedMessageWakesIt) {
    setenv("ZUUI_BACKEND", "headless", 1);
    setenv("ZUUI_LINGER", "100000", 1);
    prefposition(0, 9, 0, 9);
    winopen("wait");
    ZuiEvSrc2* src = viewerEvSrc();
    short v = 0;
    EXPECT_EQ(qtest(), 40);
    EXPECT_EQ(qread(&v), 40);
    EXPECT_EQ(qread(&v), 39);
    src->waitNext(0); // takes the wake-up left by the messages already read
    const double before = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    src->waitNext(200);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
    EXPECT_LT(cpuSeconds() - before, 0.05) << "no spinning";
    std::thread other([src] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ZuiMsg* m = new ZuiMsg(ZuiMsg::KeyPress, nullptr);
        m->code = 'p';
        src->queue(m);
        src->asyncMsg();
    });
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(qread(&v), 15);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(5000));
    other.join();
    winclose(1);
    unsetenv("ZUUI_LINGER");
}

} // namespace
