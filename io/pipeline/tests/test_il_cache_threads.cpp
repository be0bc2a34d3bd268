// The line cache's totals stay right when stores are made and destroyed in eight threads,
// some in memory and some in files.
#include "ILcache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ILcacheThreads, TotalsWithEightThreads) {
    ILcache::setcachesize(64 * 1024);
    const int64_t mem0 = ILcache::memorytotal(), file0 = ILcache::filetotal();
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; t++)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; i++) {
                ILcache c(int64_t(1000 + (i % 7) * 3000 + t));
                uint32_t v = uint32_t(i * 8 + t), back = 0;
                if (c.write(&v, 4, 100) != 0 || c.read(&back, 4, 100) != 0 || back != v)
                    failures[size_t(t)]++;
            }
        });
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    EXPECT_EQ(ILcache::memorytotal(), mem0);
    EXPECT_EQ(ILcache::filetotal(), file0);
}
