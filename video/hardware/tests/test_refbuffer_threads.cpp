// Handles of one frame block made and dropped on several threads at once keep an exact
// count, and pool blocks taken and given back on several threads are never handed out twice.
#include "ZuiRefBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

TEST(RefBufferThreads, HandleCountStaysExact) {
    ZuiRefBuffer* block = new ZuiRefBuffer(4096, 64, true, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([block] {
            for (int round = 0; round < 200; round++) {
                ZuiRefBuffer* handles[8];
                for (ZuiRefBuffer*& h : handles) h = block->clone();
                for (ZuiRefBuffer* h : handles) delete h;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(1, block->referenceCount());
    delete block;
}

TEST(RefBufferThreads, PoolBlocksAreHandedOutOnce) {
    ZuiVHMemPool::BufferRequest request{16, 1000};
    ZuiPArray<ZuiVHMemPool::BufferRequest> requests;
    requests.append(&request);
    ASSERT_TRUE(ZuiVHMemMgr::getInstance()->initializePool(requests));
    std::vector<std::vector<void*>> taken(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([t, &taken] {
            for (int round = 0; round < 100; round++) {
                ZuiRefBuffer a(1000, false), b(1000, false);
                if (round == 99) {
                    taken[size_t(t)].push_back(a.getBuffer());
                    taken[size_t(t)].push_back(b.getBuffer());
                    // Hold them until every thread has taken its last two.
                    static std::atomic<int> holding{0};
                    holding++;
                    while (holding.load() < 8) std::this_thread::yield();
                }
            }
        });
    for (std::thread& t : threads) t.join();
    std::set<void*> distinct;
    for (const auto& v : taken)
        for (void* p : v) {
            EXPECT_NE(nullptr, p);
            distinct.insert(p);
        }
    EXPECT_EQ(16u, distinct.size());
    ZuiVHMemMgr::getInstance()->freePool();
}
