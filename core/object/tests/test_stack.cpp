// Segments of stack for deep evaluations: a recursion far deeper than its thread's stack
// goes on in segments of the same thread (the segments of several threads at once), the
// interpreter's limit follows the stack in use, and an exception thrown on a segment comes
// out on the caller's stack.
#include "ZuiStack.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// n levels of recursion, each with a frame of about 300 bytes, moving to a segment where the
// stack runs low, as the plug evaluation does. The sum of the levels' values; -1 when no
// segment could be had.
__attribute__((noinline)) long deep(int n) {
    volatile unsigned char pad[256];
    std::memset(const_cast<unsigned char*>(pad), n & 0xff, sizeof pad);
    if (n == 0) return 0;
    long below = 0;
    if (ZuiStack::low()) {
        if (ZuiStack::onSegment([&] { below = deep(n - 1); }) != 0) return -1;
    } else {
        below = deep(n - 1);
    }
    return below < 0 ? below : below + pad[n % 256];
}

long expected(int n) {
    long s = 0;
    for (int i = 1; i <= n; i++) s += i & 0xff;
    return s;
}

// 40,000 levels of about 300 bytes (some 12 MB) on threads of 2 MB, four at once.
TEST(Stack, ARecursionDeeperThanItsThreadsStackGoesOnInSegments) {
    const int n = 40000;
    std::vector<long> sums(4, 0);
    std::vector<std::thread> runners;
    for (long& sum : sums)
        runners.emplace_back([&sum] {
            onThreadWithStack(size_t(2) << 20, [](void* p) { *static_cast<long*>(p) = deep(n); }, &sum);
        });
    for (std::thread& t : runners) t.join();
    for (long sum : sums) EXPECT_EQ(sum, expected(n));
}

// On a segment the interpreter's limit is the segment's, the thread the same; back on the
// thread's stack the limit is the thread's again; an exception crosses back.
TEST(Stack, TheLimitFollowsTheStackAndExceptionsComeBack) {
    const char* outside = ZuiStack::limit(4096);
    ASSERT_NE(outside, nullptr);
    const pthread_t self = pthread_self();
    const char* inside = nullptr;
    const char* nested = nullptr;
    bool sameThread = false, lowInside = true;
    ASSERT_EQ(ZuiStack::onSegment([&] {
                  inside = ZuiStack::limit(4096);
                  sameThread = pthread_equal(self, pthread_self()) != 0;
                  lowInside = ZuiStack::low();
                  ZuiStack::onSegment([&] { nested = ZuiStack::limit(4096); });
                  // Frames of this segment lie above its limit.
                  char here;
                  EXPECT_GT(&here, inside);
              }),
              0);
    EXPECT_NE(inside, outside);
    EXPECT_NE(nested, inside);
    EXPECT_NE(nested, nullptr);
    EXPECT_TRUE(sameThread);
    EXPECT_FALSE(lowInside);
    EXPECT_EQ(ZuiStack::limit(4096), outside);
    EXPECT_THROW(ZuiStack::onSegment([] { throw std::runtime_error("thrown on a segment"); }),
                 std::runtime_error);
    EXPECT_EQ(ZuiStack::limit(4096), outside);
}

} // namespace
