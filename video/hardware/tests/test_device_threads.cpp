// A device's message queue fed by one thread while another takes it, the scripted device's
// reports from its own thread, answered by the receiving thread, and unique numbers taken
// on several threads at once.
#include "ZuiScriptedHardware.h"
#include "ZuiVHFactory.h"
#include "ZuiVHUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct NumberedMsg : ZuiVideoHardwareMsg {
    explicit NumberedMsg(int n) : n(n) {}
    int n;
};

TEST(DeviceMessageThreads, PostingWhileAcquiringLosesAndDoublesNothing) {
    ZuiNullHardware d;
    const int count = 20000;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < count; i++) d.postMessage(new NumberedMsg(i));
        done = true;
    });
    std::vector<int> seen;
    for (;;) {
        const bool last = done.load();
        ZuiVideoHardwareMsg* list = d.acquireMessages();
        for (ZuiVideoHardwareMsg* m = list; m; m = m->next)
            seen.push_back(static_cast<NumberedMsg*>(m)->n);
        ZuiVideoHardware::deleteMessages(list);
        if (last) break;
    }
    poster.join();
    ASSERT_EQ(int(seen.size()), count);
    for (int i = 0; i < count; i++) ASSERT_EQ(seen[size_t(i)], i);
}

// The receiver of the deck control's kind: the callback only queues (state, id), and the
// receiving thread reads the state and answers each id.
struct Receiver {
    std::mutex lock;
    std::deque<std::pair<ZuiVideoHardwareState*, int>> queue;
    static void callback(void* param, ZuiVideoHardwareState* state, int id) {
        Receiver* r = static_cast<Receiver*>(param);
        std::lock_guard<std::mutex> g(r->lock);
        r->queue.emplace_back(state, id);
    }
};

TEST(DeviceMessageThreads, ScriptedReportsWaitForEachAnswer) {
    ZuiScriptedHardware d;
    Receiver receiver;
    d.setMessageCallback(Receiver::callback, &receiver);
    d.report(
        {{0, 1, 100, {1, 0, 0, 0}}, {1, 2, 101, {0, 1, 0, 0}}, {2, 1u << 24, 102, {0, 0, 0, 1}}});

    std::vector<int> timecodes;
    std::vector<uint32_t> status;
    while (timecodes.size() < 3) {
        std::pair<ZuiVideoHardwareState*, int> m(nullptr, -1);
        {
            std::lock_guard<std::mutex> g(receiver.lock);
            if (receiver.queue.empty()) continue;
            m = receiver.queue.front();
            receiver.queue.pop_front();
            // The device waits for the answer: nothing else is queued meanwhile.
            EXPECT_TRUE(receiver.queue.empty());
        }
        timecodes.push_back(m.first->timecode);
        status.push_back(m.first->vtrStatus);
        d.notifyMessageCallbackProcessed(m.second);
    }
    EXPECT_TRUE(d.waitReports());
    EXPECT_EQ(timecodes, (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(status, (std::vector<uint32_t>{1, 2, 1u << 24}));
    EXPECT_EQ(d.processedIds(), (std::vector<int>{0, 1, 2}));

    // Every report is on the queue too.
    std::vector<int> queued;
    ZuiVideoHardwareMsg* list = d.acquireMessages();
    for (ZuiVideoHardwareMsg* m = list; m; m = m->next)
        queued.push_back(static_cast<ZuiScriptedHardware::Message*>(m)->id);
    ZuiVideoHardware::deleteMessages(list);
    EXPECT_EQ(queued, (std::vector<int>{0, 1, 2}));

    // An unanswered report is given up after the patience; a cleared callback hears nothing.
    d.report({{7, 0, 0, {0, 0, 0, 0}}}, 0.05);
    EXPECT_FALSE(d.waitReports());
    d.setMessageCallback(nullptr, nullptr);
    {
        std::lock_guard<std::mutex> g(receiver.lock);
        receiver.queue.clear();
    }
    d.report({{8, 0, 0, {0, 0, 0, 0}}});
    EXPECT_TRUE(d.waitReports());
    EXPECT_TRUE(receiver.queue.empty());
}

TEST(VHUtilsThreads, UniqueNumbersNeverRepeat) {
    const int threads = 4, each = 20000;
    std::vector<std::vector<uint64_t>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&taken, t] {
            for (int i = 0; i < each; i++) taken[size_t(t)].push_back(ZuiVHUtils::getUID());
        });
    for (std::thread& w : workers) w.join();
    std::vector<uint64_t> all;
    for (const auto& v : taken) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

} // namespace
