// The document lock: another thread waits for it, the thread that holds it asking again is
// refused with a message instead of waiting for ever, and only the holder releases it.
#include "ZuiScript.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

} // namespace
