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
    std::thread other([&] {
        EXPECT_FALSE(doc->lockedByThisThread());
        EXPECT_EQ(doc->lock(), 0);
        locked = true;
        doc->unlock();
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

TEST(ScriptLock, AWaitingThreadSleeps) {
    ZuiScript* doc = new ZuiScript;
    ASSERT_EQ(doc->lock(), 0);
    std::atomic<long> tid{0};
    std::thread waiter([&] {
        tid = syscall(SYS_gettid);
        EXPECT_EQ(doc->lock(), 0);
        doc->unlock();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool asleep = false;
    while (!asleep && std::chrono::steady_clock::now() < deadline) {
        if (tid) asleep = asleepInFutex(tid);
        if (!asleep) std::this_thread::yield();
    }
    EXPECT_TRUE(asleep) << "the waiting thread spins";
    doc->unlock();
    waiter.join();
    delete doc;
}

} // namespace
