// The cumulative table of a kernel is built once even when two threads ask for its first
// integral at the same time; both get the same areas. (Its own executable, so that no
// earlier test has built the table already.)
#include "ILfkern.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ILfkernThreads, FirstIntegralFromTwoThreads) {
    for (const char* name : {"Quad", "Gauss", "Sinc10"}) {
        ILfkern* k = ILfkern::find(name);
        ASSERT_NE(k, nullptr);
        std::vector<float> a(64), b(64);
        auto run = [k](std::vector<float>* out) {
            for (int i = 0; i < 64; i++) (*out)[size_t(i)] = k->integral(-2.0f + i * 0.05f, 1.0f);
        };
        std::thread t1(run, &a), t2(run, &b);
        t1.join();
        t2.join();
        EXPECT_EQ(a, b) << name;
        EXPECT_NE(k->table, nullptr);
        EXPECT_GT(a[0], 0.0f) << name;
    }
}
