// Tests of libzuio's allocators: where FLmem's elements come from and how it counts, the
// size classes of FLamem and when a resized block moves, the growable arrays on top of them,
// the page pool, the statistics texts, and several threads sharing the class-wide
// allocators.
#include "FLarray.h"
#include "FLmem.h"
#include "FLmpool.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifdef ZU_POOL_PASSTHROUGH
#define SKIP_IN_PASSTHROUGH() GTEST_SKIP() << "blocks go straight to malloc in this build"
#else
#define SKIP_IN_PASSTHROUGH() (void)0
#endif

intptr_t distance(const void* a, const void* b) {
    return static_cast<const char*>(b) - static_cast<const char*>(a);
}

TEST(FLmem, ElementsComeFromPagesInAddressOrder) {
    SKIP_IN_PASSTHROUGH();
    FLmem mem(12, 4); // element size rounds up to 16
    void* e[5];
    for (auto& p : e) p = mem.alloc(10); // 10 rounds to 16 as well
    for (int i = 1; i < 4; i++) EXPECT_EQ(distance(e[i - 1], e[i]), 16);
    int s[4];
    mem.stats(s);
    EXPECT_EQ(s[0], 16);
    EXPECT_EQ(s[1], 64);
    EXPECT_EQ(s[2], 2 * (64 + 8)); // the fifth element needed a second page
    EXPECT_EQ(s[3], 0);

    // A freed element is the next one handed out.
    mem.free(e[2], 16);
    EXPECT_EQ(mem.alloc(16), e[2]);
    mem.reset();
    mem.stats(s);
    EXPECT_EQ(s[2], 0);
}

TEST(FLmem, OtherSizesGoToMallocAndAreCounted) {
    FLmem mem(16, 8);
    void* big = mem.alloc(100); // 104 bytes once rounded
    void* small = mem.alloc(3); // 8 bytes
    ASSERT_TRUE(big && small);
    int s[4];
    mem.stats(s);
    EXPECT_EQ(s[3], 112);
    mem.free(big, 100);
    mem.stats(s);
    EXPECT_EQ(s[3], 8);
    mem.reset(); // leaves blocks of other sizes alone
    mem.free(small, 3);
    mem.stats(s);
    EXPECT_EQ(s[3], 0);
}

TEST(FLmem, StatsText) {
    SKIP_IN_PASSTHROUGH();
    FLmem mem(8, 4);
    void* p = mem.alloc(8);
    StderrCapture err;
    mem.stats(static_cast<const char*>(nullptr));
    mem.stats("xsymb");
    EXPECT_EQ(err.text(), "FLmem stats for class unknown:\n    element size   : 8\n"
                          "    page size      : 32\n    allocated mem  : 40\n"
                          "    external alloc : 0\n\n"
                          "FLmem stats for class xsymb:\n    element size   : 8\n"
                          "    page size      : 32\n    allocated mem  : 40\n"
                          "    external alloc : 0\n\n");
    mem.free(p, 8);
    mem.reset();
}

TEST(FLamem, BlockSizesAndClasses) {
    FLamem mem(4, 4, 4, 8);
    struct {
        unsigned n;
        size_t size;
    } const cases[] = {{1, 24}, {4, 24}, {5, 40}, {8, 40}, {13, 72}, {16, 72}, {17, 88}};
    for (auto& c : cases) EXPECT_EQ(mem.blk_size(c.n), c.size) << c.n << " elements";
    EXPECT_EQ(mem.alloc(0), nullptr);
    EXPECT_EQ(FLamem::blk_len(nullptr), 0u);
    void* p = mem.alloc(7);
    EXPECT_EQ(FLamem::blk_len(p), 7u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    mem.free(p);
    mem.free(nullptr);
}

TEST(FLamem, ReallocMovesOnlyWhenTheClassChanges) {
    FLamem mem(4, 4, 4, 8);
    float* p = static_cast<float*>(mem.alloc(3));
    for (int i = 0; i < 3; i++) p[i] = float(i + 1);
    float* q = static_cast<float*>(mem.realloc(p, 4));
    EXPECT_EQ(q, p);
    EXPECT_EQ(FLamem::blk_len(q), 4u);
    q[3] = 4;
    float* r = static_cast<float*>(mem.realloc(q, 5));
    EXPECT_NE(r, q);
    EXPECT_EQ(FLamem::blk_len(r), 5u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(r[i], float(i + 1));
    // Past the largest class the blocks come from malloc, and shrinking back copies the
    // common part.
    float* big = static_cast<float*>(mem.realloc(r, 40));
    EXPECT_EQ(big[3], 4.0f);
    float* back = static_cast<float*>(mem.realloc(big, 2));
    EXPECT_EQ(FLamem::blk_len(back), 2u);
    EXPECT_EQ(back[1], 2.0f);
    EXPECT_EQ(mem.realloc(back, 0), nullptr);
    float* fresh = static_cast<float*>(mem.realloc(nullptr, 2));
    EXPECT_EQ(FLamem::blk_len(fresh), 2u);
    mem.free(fresh);
}

TEST(FLamem, StatsText) {
    SKIP_IN_PASSTHROUGH();
    FLamem mem(4, 4, 4, 8);
    void* a = mem.alloc(1);
    void* b = mem.alloc(20);
    StderrCapture err;
    mem.stats(nullptr);
    EXPECT_EQ(err.text(), "FLamem stats for class unknown:\n    element size     : 4\n"
                          "    granularity      : 4\n    allocation lists : 4\n"
                          "    max fast array   : 16\n\n"
                          "    list 0 (range 1-4):\n    element size   : 24\n"
                          "    page size      : 192\n    allocated mem  : 200\n"
                          "    external alloc : 0\n\n"
                          "    list 1 (range 5-8):\n    element size   : 40\n"
                          "    page size      : 320\n    allocated mem  : 0\n"
                          "    external alloc : 0\n\n"
                          "    list 2 (range 9-12):\n    element size   : 56\n"
                          "    page size      : 448\n    allocated mem  : 0\n"
                          "    external alloc : 0\n\n"
                          "    list 3 (range 13-16):\n    element size   : 72\n"
                          "    page size      : 576\n    allocated mem  : 0\n"
                          "    external alloc : 0\n\n"
                          "    total memory     : 288\n    total external   : 0\n"
                          "    total non fast   : 88\n\n");
    mem.free(a);
    mem.free(b);
}

TEST(FLarray, GrowsEditsAndCopies) {
    FLarray<float> a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    for (int i = 0; i < 20; i++) ASSERT_EQ(a.append(float(i)), 0);
    ASSERT_EQ(a.count(), 20u);
    for (unsigned i = 0; i < 20; i++) EXPECT_EQ(a[i], float(i));

    a.remove(0);
    a.remove(18); // the last one
    a.remove(99); // past the end: nothing
    ASSERT_EQ(a.count(), 18u);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[17], 18.0f);

    FLarray<float> b(a);
    b[0] = -1;
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(b.count(), 18u);

    b.setcount(2);
    b.setcount(5); // new elements are zero
    EXPECT_EQ(b[1], 2.0f);
    EXPECT_EQ(b[4], 0.0f);
    b = a;
    EXPECT_EQ(b.count(), 18u);
    b.clear();
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.data(), nullptr);
}

TEST(FLparray, HoldsFullWidthPointersAligned) {
    FLparray<std::string*> a;
    std::vector<std::string> texts(30);
    for (auto& t : texts) a.append(&t);
    ASSERT_EQ(a.count(), 30u);
    // Each element is a whole pointer, aligned to its size.
    EXPECT_EQ(FLarray<void*>::allocator()->blk_size(1), 4 * sizeof(void*) + 8);
    for (unsigned i = 0; i < a.count(); i++) EXPECT_EQ(a[i], &texts[i]);
    a.set(3, nullptr);
    a.remove(0);
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(a[0], &texts[1]);
    FLparray<std::string*> b;
    b.swap(a);
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(b.count(), 29u);
}

TEST(FLmpool, AllocationsAndPages) {
    SKIP_IN_PASSTHROUGH();
    FLmpool pool(100);
    char* a = static_cast<char*>(pool.alloc(1));
    char* b = static_cast<char*>(pool.alloc(1));
    EXPECT_EQ(distance(a, b), 8); // allocations keep a word's alignment
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    char* big = static_cast<char*>(pool.alloc(200)); // a page of its own
    char* c = static_cast<char*>(pool.alloc(8));
    EXPECT_EQ(distance(big, c), 200);

    pool.dealloc(8); // undoes c
    EXPECT_EQ(pool.alloc(8), c);

    // After reset the same pages are used again, first to last.
    pool.reset();
    EXPECT_EQ(pool.alloc(16), a);
    pool.collect(); // only recycled pages are freed; the chain in use stays

    StderrCapture err;
    pool.stats(nullptr);
    std::string t = err.text();
    EXPECT_NE(t.find("FLmpool stats for class unknown:\n    number of pages : 1\n"),
              std::string::npos)
        << t;
}

TEST(FLmpool, CallocClearsAndStatsCountWaste) {
    SKIP_IN_PASSTHROUGH();
    FLmpool pool(64);
    char* p = static_cast<char*>(pool.alloc(24));
    std::memset(p, 0x5a, 24);
    pool.reset();
    char* z = static_cast<char*>(pool.calloc(24));
    EXPECT_EQ(z, p);
    for (int i = 0; i < 24; i++) ASSERT_EQ(z[i], 0);
    pool.alloc(70); // 72 once rounded: past the 64 left, so a new page; the old one wastes 64
    StderrCapture err;
    pool.stats("XLstrings");
    // Pages are header (4 words) + page size + the request that made them.
    int first = int(4 * sizeof(void*)) + 64 + 24;
    int second = int(4 * sizeof(void*)) + 64 + 72;
    char expect[256];
    std::snprintf(
        expect, sizeof expect,
        "FLmpool stats for class XLstrings:\n    number of pages : 2\n"
        "    allocated mem   : %d\n    free mem        : %d\n    wasted mem      : %d\n\n",
        first + second, 64 + 72 - 72, 64 + 24 - 24);
    EXPECT_EQ(err.text(), expect);
}

TEST(FLarray, ThreadsShareTheClassAllocators) {
    auto work = [](int seed) {
        for (int round = 0; round < 200; round++) {
            FLarray<float> f;
            FLparray<int*> p;
            for (int i = 0; i < 24; i++) {
                f.append(float(seed + i));
                p.append(reinterpret_cast<int*>(intptr_t(seed * 1000 + i)));
            }
            for (int i = 0; i < 24; i++) {
                if (f[i] != float(seed + i) ||
                    p[i] != reinterpret_cast<int*>(intptr_t(seed * 1000 + i)))
                    return false;
            }
        }
        return true;
    };
    bool ok[4];
    std::thread t[4];
    for (int i = 0; i < 4; i++) t[i] = std::thread([&, i] { ok[i] = work(i + 1); });
    for (auto& th : t) th.join();
    for (bool b : ok) EXPECT_TRUE(b);
}

} // namespace
