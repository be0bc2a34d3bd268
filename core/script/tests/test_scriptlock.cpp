// The document lock: another thread waits for it, the thread that holds it asking again is
// refused with a message instead of waiting for ever, and only the holder releases it. The
// lock is held through whole renders and loads, so a thread waiting for it sleeps in the
// kernel rather than spinning.
#include "ZuiScript.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Whether a thread of this process is asleep in a futex wait, as the kernel reports it: its
// state is S and the system call it is blocked in is futex.
bool asleepInFutex(long tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')'); // the command name may hold anything
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
        return false;
    std::ifstream sys(task + "/syscall");
    long number = -1;
    return sys >> number && number == SYS_futex;
}

// Waits, up to ten seconds, until the thread whose id `tid` comes to hold is asleep in a futex
// wait; whether it got there.
bool waitUntilAsleep(const std::atomic<long>& tid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (long t = tid.load(); t && asleepInFutex(t)) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(ScriptLock, ReentryIsRefusedAndOthersWait) {
    ZuiScript* doc = new ZuiScript;
    ASSERT_EQ(doc->lock(), 0);
    EXPECT_TRUE(doc->lockedByThisThread());
    {
        MessageCapture cap;
        EXPECT_EQ(doc->lock(), -1);
        EXPECT_NE(cap.text().find("error: "), std::string::npos);
        EXPECT_NE(cap.text().find("already locked"), std::string::npos);
    }

    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::atomic<long> tid{0};
    std::thread other([&] {
        tid = syscall(SYS_gettid);
        EXPECT_FALSE(doc->lockedByThisThread());
        EXPECT_EQ(doc->lock(), 0);
        locked = true;
        doc->unlock();
        released = true;
    });
    // The other thread has reached the lock once it sleeps waiting for it.
    EXPECT_TRUE(waitUntilAsleep(tid)) << "the other thread never waited";
    EXPECT_FALSE(locked) << "the other thread waits while the lock is held";
    doc->unlock();
    other.join();
    EXPECT_TRUE(locked);
    EXPECT_TRUE(released);
    EXPECT_FALSE(doc->lockedByThisThread());

    // Released by a thread that does not hold it: refused.
    ASSERT_EQ(doc->lock(), 0);
    {
        MessageCapture cap;
        std::thread stranger([&] { doc->unlock(); });
        stranger.join();
        EXPECT_NE(cap.text().find("does not hold it"), std::string::npos);
    }
    EXPECT_TRUE(doc->lockedByThisThread());
    doc->unlock();
    delete doc;
}

TEST(ScriptLock, AWaitingThreadSleeps) {
    ZuiScript* doc = new ZuiScript;
    ASSERT_EQ(doc->lock(), 0);
    std::atomic<long> tid{0};
    std::thread waiter([&] {
        tid = syscall(SYS_gettid);
        EXPECT_EQ(doc->lock(), 0);
        doc->unlock();
    });
    EXPECT_TRUE(waitUntilAsleep(tid)) << "the waiting thread spins";
    doc->unlock();
    waiter.join();
    delete doc;
}

} // namespace
