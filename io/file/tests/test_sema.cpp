// Tests of the libzuio lock: its start state, trylock, and release by a thread other than
// the one that took it (which the memory pipe's wake-ups rely on).
#include "FLsema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

TEST(FLsema, StartsFreeOrHeldByCount) {
    FLsema free1;
    EXPECT_EQ(free1.trylock(), 0);
    EXPECT_EQ(free1.trylock(), EBUSY);
    EXPECT_EQ(free1.unlock(), 0);
    EXPECT_EQ(free1.trylock(), 0);

    FLsema held(0);
    EXPECT_EQ(held.trylock(), EBUSY);
    EXPECT_EQ(held.unlock(), 0);
    EXPECT_EQ(held.lock(), 0);
    EXPECT_EQ(held.poll(), 0);
}

// By unlock, and by wake (which signals the waiter once the lock's own mutex is released).
TEST(FLsema, AnotherThreadReleasesIt) {
    for (const bool byWake : {false, true}) {
        SCOPED_TRACE(byWake ? "wake" : "unlock");
        FLsema signal(0);
        std::atomic<int> stage{0};
        std::thread waiter([&] {
            stage = 1;
            signal.lock(); // blocks until the main thread frees it
            stage = 2;
        });
        while (stage.load() != 1) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(stage.load(), 1);
        EXPECT_EQ(byWake ? signal.wake() : signal.unlock(), 0);
        waiter.join();
        EXPECT_EQ(stage.load(), 2);
        // Now held by the finished waiter's lock; this thread frees it again, and freeing a
        // free lock leaves it free, once.
        EXPECT_EQ(signal.trylock(), EBUSY);
        EXPECT_EQ(byWake ? signal.wake() : signal.unlock(), 0);
        EXPECT_EQ(byWake ? signal.wake() : signal.unlock(), 0);
        EXPECT_EQ(signal.trylock(), 0);
        EXPECT_EQ(signal.trylock(), EBUSY);
    }
}

TEST(FLsema, GuardsACounterAcrossThreads) {
    FLsema lock;
    long counter = 0;
    std::thread workers[4];
    for (auto& t : workers)
        t = std::thread([&] {
            for (int i = 0; i < 20000; i++) {
                lock.lock();
                counter++;
                lock.unlock();
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(counter, 4 * 20000);
}

} // namespace
