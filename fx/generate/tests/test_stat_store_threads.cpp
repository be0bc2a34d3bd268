// The statistics store of Stat: its bound and least-recently-used eviction, the recency list,
// the look-up and store steps with the change counter between them, and evaluations that
// compute one identity at once on several threads.
#include "ZuiStat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Identities of their own for each test: the store is one for the whole process.
ZuiName storeId(const char* test, int k) {
    return ZuiName((std::string("StoreTest.") + test + "." + std::to_string(k)).c_str());
}

// A miss followed by the store step, as a node's evaluation does; true when filed.
bool missAndStore(const ZuiName& id, float red) {
    ZuiBPixel found;
    uint64_t sync = 0;
    if (ZuiStat::lookUp(id, found, sync)) return false;
    ZuiStat::StatData* d = new ZuiStat::StatData;
    d->dataId = id;
    d->pixel.r = red;
    return ZuiStat::store(d, sync);
}

bool isStored(const ZuiName& id) {
    return ZuiStat::storeEntries(id) == 1;
}

TEST(StatStore, KeepsTheLastFiveThousandAndForgetsTheOldestFirst) {
    for (int k = 0; k < 5001; k++) ASSERT_TRUE(missAndStore(storeId("bound", k), float(k)));
    EXPECT_EQ(ZuiStat::storeSize(), ZuiStat::storeLimit);
    EXPECT_EQ(ZuiStat::storeEntries(storeId("bound", 0)), 0);
    ASSERT_NE(ZuiStat::oldest(), nullptr);
    EXPECT_EQ(ZuiStat::oldest()->dataId, storeId("bound", 1));
    EXPECT_EQ(ZuiStat::newest()->dataId, storeId("bound", 5000));
    ZuiBPixel p;
    uint64_t sync;
    ASSERT_TRUE(ZuiStat::lookUp(storeId("bound", 4321), p, sync));
    EXPECT_EQ(p.r, 4321.0f);
}

TEST(StatStore, AResultFoundBecomesTheNewestAndOutlivesTheOldestUnfound) {
    for (int k = 0; k < ZuiStat::storeLimit; k++) ASSERT_TRUE(missAndStore(storeId("lru", k), 0));
    // The store now holds exactly these, the first the oldest.
    EXPECT_EQ(ZuiStat::oldest()->dataId, storeId("lru", 0));
    ZuiBPixel p;
    uint64_t sync;
    ASSERT_TRUE(ZuiStat::lookUp(storeId("lru", 0), p, sync));
    EXPECT_EQ(ZuiStat::newest()->dataId, storeId("lru", 0));
    EXPECT_EQ(ZuiStat::oldest()->dataId, storeId("lru", 1));

    ASSERT_TRUE(missAndStore(storeId("lru", -1), 0));
    EXPECT_TRUE(isStored(storeId("lru", 0)));
    EXPECT_FALSE(isStored(storeId("lru", 1)));
    EXPECT_EQ(ZuiStat::oldest()->dataId, storeId("lru", 2));
    EXPECT_EQ(ZuiStat::storeSize(), ZuiStat::storeLimit);
}

TEST(StatStore, TheStoreStepLooksAgainOnlyWhenTheStoreChangedSinceTheLookUp) {
    // Nothing changed: the record is filed without a second search.
    ZuiBPixel p;
    uint64_t sync = 0;
    const ZuiName quiet = storeId("sync", 0);
    ASSERT_FALSE(ZuiStat::lookUp(quiet, p, sync));
    EXPECT_EQ(sync, ZuiStat::storeChanges());
    uint64_t searches = ZuiStat::storeSearches();
    ZuiStat::StatData* d = new ZuiStat::StatData;
    d->dataId = quiet;
    EXPECT_TRUE(ZuiStat::store(d, sync));
    EXPECT_EQ(ZuiStat::storeSearches(), searches);
    // Filing counts a change (and so does an eviction once the store is full).
    EXPECT_GT(ZuiStat::storeChanges(), sync);

    // Two evaluations miss one identity; the first files it, the second's store step sees
    // the change, finds the identity and frees its own record.
    const ZuiName twice = storeId("sync", 1);
    uint64_t first = 0, second = 0;
    ASSERT_FALSE(ZuiStat::lookUp(twice, p, first));
    ASSERT_FALSE(ZuiStat::lookUp(twice, p, second));
    ZuiStat::StatData* a = new ZuiStat::StatData;
    a->dataId = twice;
    a->pixel.g = 1;
    ZuiStat::StatData* b = new ZuiStat::StatData;
    b->dataId = twice;
    b->pixel.g = 2;
    EXPECT_TRUE(ZuiStat::store(a, first));
    searches = ZuiStat::storeSearches();
    EXPECT_FALSE(ZuiStat::store(b, second));
    EXPECT_EQ(ZuiStat::storeSearches(), searches + 1);
    EXPECT_EQ(ZuiStat::storeEntries(twice), 1);
    ASSERT_TRUE(ZuiStat::lookUp(twice, p, first));
    EXPECT_EQ(p.g, 1.0f);

    // A change in between that is not this identity: looked up again, then filed.
    const ZuiName other = storeId("sync", 2);
    ASSERT_FALSE(ZuiStat::lookUp(other, p, first));
    ASSERT_TRUE(missAndStore(storeId("sync", 3), 0));
    searches = ZuiStat::storeSearches();
    ZuiStat::StatData* c = new ZuiStat::StatData;
    c->dataId = other;
    EXPECT_TRUE(ZuiStat::store(c, first));
    EXPECT_EQ(ZuiStat::storeSearches(), searches + 1);
    EXPECT_EQ(ZuiStat::storeEntries(other), 1);
}

TEST(StatStore, IdentitiesAreInternedNames) {
    const std::string text = "StoreTest.interned.same text";
    ASSERT_TRUE(missAndStore(ZuiName(text.c_str()), 0.5f));
    // Another buffer with the same characters is the same key.
    const std::string copy(text.begin(), text.end());
    ZuiBPixel p;
    uint64_t sync;
    ASSERT_TRUE(ZuiStat::lookUp(ZuiName(copy.c_str()), p, sync));
    EXPECT_EQ(p.r, 0.5f);
    EXPECT_FALSE(missAndStore(ZuiName(copy.c_str()), 0.25f));
}

TEST(StatStore, RecencyListLinksAndUnlinks) {
    ZuiStat::RecencyList list;
    ZuiStat::StatData one, two, three;
    list.insert(&one);
    EXPECT_EQ(list.head, &one);
    EXPECT_EQ(list.tail, &one);
    list.remove(&one);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);

    list.insert(&one);
    list.insert(&two);
    list.insert(&three);
    EXPECT_EQ(list.head, &three);
    EXPECT_EQ(list.tail, &one);
    EXPECT_EQ(three.older, &two);
    EXPECT_EQ(one.newer, &two);
    // Out of the middle, then the newest made newest again.
    list.remove(&two);
    EXPECT_EQ(three.older, &one);
    EXPECT_EQ(one.newer, &three);
    list.remove(&three);
    list.insert(&three);
    EXPECT_EQ(list.head, &three);
    EXPECT_EQ(list.tail, &one);
    EXPECT_EQ(three.newer, nullptr);
}

TEST(StatStore, ConcurrentMissesOfOneIdentityLeaveOneRecord) {
    const int threads = 8, ids = 40, rounds = 25;
    std::atomic<int> filed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int r = 0; r < rounds; r++)
                for (int k = 0; k < ids; k++) {
                    const ZuiName id = storeId("race", r * ids + k);
                    if (missAndStore(id, float(t))) filed++;
                    // Every reader is also a user: it changes the order under the others.
                    ZuiBPixel p;
                    uint64_t sync;
                    ZuiStat::lookUp(storeId("race", k), p, sync);
                }
        });
    go = true;
    for (std::thread& th : pool) th.join();
    EXPECT_EQ(filed.load(), ids * rounds);
    for (int k = 0; k < ids * rounds; k++) EXPECT_EQ(ZuiStat::storeEntries(storeId("race", k)), 1);
    EXPECT_LE(ZuiStat::storeSize(), ZuiStat::storeLimit);
}

} // namespace
