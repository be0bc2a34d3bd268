// Messages queued from other threads: four threads queue 10,000 messages each while the UI
// thread sleeps in waitNext and drains; each message arrives once, in its thread's order.
#include "zuui_test.h"

#include <gtest/gtest.h>

#include "ZuiSys.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int queueThreads = 4, perThread = 10000;

class SequenceCounter : public ZuiWidget {
public:
    int event(ZuiMsg* msg) override {
        if (msg->type != ZuiMsg::Device) return 0;
        // id: the thread; code: its sequence number.
        if (msg->code != next[msg->id]) disorder++;
        next[msg->id] = msg->code + 1;
        received++;
        return 1;
    }
    int next[queueThreads] = {};
    int received = 0;
    int disorder = 0;
};

class QueueThreads : public ZuiTest::Fixture {};

TEST_F(QueueThreads, EveryMessageArrivesOnceInItsThreadsOrder) {
    SequenceCounter* counter = new SequenceCounter;
    std::vector<std::thread> threads;
    for (int t = 0; t < queueThreads; t++)
        threads.emplace_back([this, counter, t] {
            for (int i = 0; i < perThread; i++) {
                ZuiMsg* m = new ZuiMsg(ZuiMsg::Device, nullptr);
                m->widget = counter;
                m->id = t;
                m->code = i;
                src()->queue(m);
                src()->asyncMsg();
            }
        });
    while (counter->received < queueThreads * perThread) {
        src()->waitNext(5000);
        src()->update();
    }
    for (std::thread& t : threads) t.join();
    src()->update();
    EXPECT_EQ(counter->received, queueThreads * perThread);
    EXPECT_EQ(counter->disorder, 0);
    for (int t = 0; t < queueThreads; t++) EXPECT_EQ(counter->next[t], perThread);
}

// A message queued from another thread while the UI thread sleeps on a request delayed by
// minutes wakes it at once, instead of after the delay or the wait's time-out.
TEST_F(QueueThreads, AMessageQueuedBehindADelayedRequestWakesTheUiThread) {
    SequenceCounter* counter = new SequenceCounter;
    src()->nq(0, counter, 600000);
    src()->waitNext(0); // takes the wake-up of the request
    std::thread poster([this, counter] {
        // Queued once the UI thread is asleep in the wait below.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ZuiMsg* m = new ZuiMsg(ZuiMsg::Device, nullptr);
        m->widget = counter;
        src()->queue(m);
    });
    const auto start = std::chrono::steady_clock::now();
    src()->waitNext(20000);
    const auto waited = std::chrono::steady_clock::now() - start;
    poster.join();
    EXPECT_LT(waited, std::chrono::seconds(10));
    src()->update();
    EXPECT_EQ(counter->received, 1);
}

// The driver's waitfor sleeps until the tree holds the text, which here comes from a
// message another thread queues later; a text that never comes fails the line in its time.
class RenamedOnMessage : public ZuiWidget {
public:
    int event(ZuiMsg* msg) override {
        if (msg->type != ZuiMsg::Device) return 0;
        setName("arrived from the other thread");
        return 1;
    }
};

TEST(DriverWaitfor, WaitsForAnotherThreadsChangeThenFailsOnTime) {
    char dir[] = "/tmp/zuuiwaitforXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string driver = std::string(dir) + "/driver";
    std::ofstream(driver) << "waitfor tree \"arrived from the other thread\"\n"
                             "waitfor within=20 log never logged\n";
    setenv("ZUUI_BACKEND", "headless", 1);
    setenv("ZUUI_DRIVER", driver.c_str(), 1);
    ZuiEvSrc* src = new ZuiEvSrc(nullptr);
    ZuiWin* win = new ZuiWin;
    RenamedOnMessage* target = new RenamedOnMessage;
    win->addChild(target);
    std::thread poster([src, target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ZuiMsg* m = new ZuiMsg(ZuiMsg::Device, nullptr);
        m->widget = target;
        src->queue(m);
    });
    const int errors = ZuiSys::errorCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(src->run(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    poster.join();
    EXPECT_STREQ(target->getWidgetName().text(), "arrived from the other thread");
    EXPECT_EQ(err, "zuui: driver line 2: no log line with never logged in 20 ms\n");
    ZuiSys::setErrorCount(errors);
    unsetenv("ZUUI_DRIVER");
    ZuiTest::deleteWidgets();
    delete src;
    unlink(driver.c_str());
    rmdir(dir);
}

} // namespace
