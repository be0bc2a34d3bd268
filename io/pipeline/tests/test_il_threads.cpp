// Tests of line operators used from several threads: the consumers of one fan-out pulled
// from threads of their own get exactly the lines of a one-thread run, each input line read
// once; the conversion tables are built once when two threads ask first; a tree renders one
// frame at a time whichever threads ask.
#include "ILtee.h"
#include "ILtree.h"
#include "il_kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A float source with depth and aux, and three consumers with their own regions.
struct Shared {
    ILtestsource* src;
    std::unique_ptr<ILtestsink> sinks[3];
    Shared() {
        src = new ILtestsource(64, 400, 4, 1, 2, 2);
        const ILroi regions[3] = {{0, 0, 64, 300}, {0, 100, 64, 300}, {10, 50, 20, 200}};
        for (int i = 0; i < 3; i++) {
            sinks[i].reset(new ILtestsink);
            sinks[i]->connect(src);
            sinks[i]->region = regions[i];
        }
    }
    ~Shared() {
        for (auto& s : sinks) s.reset();
        delete src;
    }
    std::vector<ILtestsink*> all() { return {sinks[0].get(), sinks[1].get(), sinks[2].get()}; }
};

TEST(ILthreads, ConversionTablesAreBuiltOnce) {
    const float* c[2];
    const float* s[2];
    std::thread one([&] {
        c[0] = ILfx::chartofloat();
        s[0] = ILfx::shorttofloat();
    });
    std::thread two([&] {
        s[1] = ILfx::shorttofloat();
        c[1] = ILfx::chartofloat();
    });
    one.join();
    two.join();
    EXPECT_EQ(c[0], c[1]);
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(c[0][51], 0.2f);
    EXPECT_EQ(s[1][65535], 1.0f);
}

TEST(ILthreads, ConsumersOfOneTeeInThreads) {
    Shared single, threaded;
    for (unsigned long pass = 1; pass <= 4; pass++) {
        ASSERT_EQ(ILtestframe(single.all(), pass), 0);
        ASSERT_EQ(ILtestinit(threaded.all(), pass), 0);
        int results[3] = {-1, -1, -1};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; i++)
            threads.emplace_back([&, i] {
                ILtestsink& s = *threaded.sinks[i];
                int rc = 0;
                for (int y = 0; y < s.desc.roi.h && rc == 0; y++) rc = s.pull();
                results[i] = rc == 0 ? s.flush() : rc;
            });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(results[i], 0);
            ASSERT_EQ(threaded.sinks[i]->lines.size(), single.sinks[i]->lines.size());
            for (size_t y = 0; y < threaded.sinks[i]->lines.size(); y++)
                EXPECT_EQ(threaded.sinks[i]->lines[y], single.sinks[i]->lines[y])
                    << "consumer " << i << " line " << y;
        }
        EXPECT_EQ(threaded.src->read.size(), 400u * pass);
        EXPECT_EQ(threaded.src->read, single.src->read);
        EXPECT_EQ(threaded.src->flushes, int(pass));
        EXPECT_EQ(threaded.src->tee->wcount, 0);
    }
}

TEST(ILthreads, ATreeRendersOneFrameAtATime) {
    ILtree tree;
    auto* src = new ILtestsource(16, 50, 2);
    tree.append(src);
    auto* a = new ILtestsink;
    auto* b = new ILtestsink;
    tree.append(a);
    tree.add(b, "__input__");
    b->connect(src);
    int results[4] = {-1, -1, -1, -1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&, i] { results[i] = tree.exec(float(i), nullptr, nullptr, nullptr); });
    for (std::thread& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 0);
    EXPECT_EQ(tree.passcount, 4u);
    EXPECT_EQ(src->read.size(), 4u * 50);
    EXPECT_EQ(src->initfx, 4);
    EXPECT_EQ(src->flushes, 4);
}

} // namespace
