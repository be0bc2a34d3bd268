// Frame memory: aligned shared blocks, the pool of fixed-size blocks and the memory manager.
#include "ZuiRefBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A pool made from (count, size) requests; the manager's pool is freed after each test.
class RefBufferPool : public ::testing::Test {
protected:
    void TearDown() override { ZuiVHMemMgr::getInstance()->freePool(); }
    static bool makePool(std::initializer_list<ZuiVHMemPool::BufferRequest> requests) {
        ZuiPArray<ZuiVHMemPool::BufferRequest> list;
        std::vector<ZuiVHMemPool::BufferRequest> store(requests);
        for (auto& r : store) list.append(&r);
        return ZuiVHMemMgr::getInstance()->initializePool(list);
    }
};

} // namespace

TEST(RefBuffer, SizesAlignmentAndSharing) {
    const struct {
        int size, alignment;
        bool round, memory;
        int aligned;
    } rows[] = {{1000, 256, true, true, 1024},   {1000, 256, false, true, 1000},
                {1000, 0, true, true, 1000},     {1000, -8, true, true, 1000},
                {1024, 512, true, true, 1024},   {1, 4096, true, true, 4096},
                {0, 256, true, false, 0},        {-5, 256, true, false, -5}};
    for (const auto& r : rows) {
        ZuiRefBuffer b(r.size, r.alignment, r.round, true);
        EXPECT_EQ(r.memory, b.getBuffer() != nullptr) << r.size << " " << r.alignment;
        EXPECT_EQ(r.size, b.getBufferSize());
        EXPECT_EQ(r.aligned, b.getBufferSizeAligned()) << r.size << " " << r.alignment;
        EXPECT_TRUE(b.isAllocatedWithNew());
        if (r.memory && r.alignment > 0) {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b.getBuffer()) % unsigned(r.alignment));
        }
        if (r.memory) std::memset(b.getBuffer(), 0x5a, size_t(r.aligned)); // all of it usable
    }

    ZuiRefBuffer* a = new ZuiRefBuffer(64, 16, true, true);
    std::memset(a->getBuffer(), 7, 64);
    ZuiRefBuffer* b = a->clone();
    EXPECT_EQ(a->getBuffer(), b->getBuffer());
    EXPECT_EQ(2, a->referenceCount());
    ZuiRefBuffer* c = a->copy(true);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(a->getBuffer(), c->getBuffer());
    EXPECT_EQ(0, std::memcmp(a->getBuffer(), c->getBuffer(), 64));
    EXPECT_EQ(64, c->getBufferSizeAligned());
    EXPECT_EQ(1, c->referenceCount());
    delete a; // the block stays with b
    EXPECT_EQ(1, b->referenceCount());
    EXPECT_EQ(7, static_cast<unsigned char*>(b->getBuffer())[63]);
    delete b;
    delete c;

    // A pool buffer without a pool has no memory, and neither has its copy.
    ZuiRefBuffer none(100, 0, false, false);
    EXPECT_EQ(nullptr, none.getBuffer());
    EXPECT_EQ(nullptr, none.copy(false));
}

TEST_F(RefBufferPool, BucketsAndBlocks) {
    ZuiPArray<ZuiVHMemPool::BufferRequest> requests;
    ZuiVHMemPool::BufferRequest r1{2, 100000}, r2{1, 300000};
    requests.append(&r1);
    requests.append(&r2);
    ZuiVHMemPool pool(requests);
    ASSERT_TRUE(pool.isInitialized());
    EXPECT_EQ(nullptr, pool.alloc(150000)); // 300000 exceeds it by more than 99999
    void* big = pool.alloc(250000);
    ASSERT_NE(nullptr, big);
    std::memset(big, 1, 300000);
    EXPECT_EQ(nullptr, pool.alloc(250000)); // its bucket's one block is in use
    void* small1 = pool.alloc(100000);
    void* small2 = pool.alloc(99000);
    ASSERT_NE(nullptr, small1);
    ASSERT_NE(nullptr, small2);
    // The exact bucket is full: the larger one is not tried.
    EXPECT_EQ(nullptr, pool.alloc(100000));
    int foreign;
    pool.free(&foreign); // ignored
    pool.free(small1);
    EXPECT_NE(nullptr, pool.alloc(100000));
    pool.free(big);
    EXPECT_NE(nullptr, pool.alloc(300000));

    // A block that cannot be allocated leaves no pool.
    ZuiVHMemPool::BufferRequest bad{1, 0};
    requests.append(&bad);
    ZuiVHMemPool broken(requests);
    EXPECT_FALSE(broken.isInitialized());
    EXPECT_EQ(nullptr, broken.alloc(100000));
}

TEST_F(RefBufferPool, ManagerBuffers) {
    ZuiVHMemMgr* mgr = ZuiVHMemMgr::getInstance();
    EXPECT_EQ(134217728, mgr->getReserve());
    EXPECT_TRUE(mgr->isMemoryLow());
    EXPECT_LT(mgr->getMemMgrAvailMem(), 0);
    EXPECT_EQ(nullptr, mgr->allocateBuffer(1000, 256, true)); // no pool

    // 1000 bytes aligned to 256 with rounding take 1000 + 512 bytes of the pool.
    ASSERT_TRUE(makePool({{3, 1512}}));
    ZuiRefBuffer* b = mgr->allocateBuffer(1000, 256, true);
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(b->isAllocatedWithNew());
    EXPECT_EQ(1024, b->getBufferSizeAligned());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b->getBuffer()) % 256);
    ZuiPArray<ZuiRefBuffer> more;
    EXPECT_EQ(2, mgr->allocateBuffers(1000, 256, true, 5, &more));
    EXPECT_EQ(nullptr, mgr->allocateBuffer(1000, 256, true)); // all three in use
    delete b; // its block goes back to the pool
    ZuiRefBuffer* again = mgr->allocateBuffer(1000, 256, true);
    EXPECT_NE(nullptr, again);
    delete again;
    for (ZuiRefBuffer* m : more) delete m;

    // A buffer outliving its pool keeps its memory, and giving it back later touches
    // nothing of the next pool: that pool's one block stays with the buffer holding it.
    ASSERT_TRUE(makePool({{1, 1000}}));
    ZuiRefBuffer* old = mgr->allocateBuffer(1000, 0, false);
    ASSERT_NE(nullptr, old);
    ASSERT_TRUE(makePool({{1, 1000}}));
    ZuiRefBuffer* current = mgr->allocateBuffer(1000, 0, false);
    ASSERT_NE(nullptr, current);
    std::memset(old->getBuffer(), 0x5a, 1000);
    std::memset(current->getBuffer(), 0xa5, 1000);
    delete old;
    EXPECT_EQ(nullptr, mgr->allocateBuffer(1000, 0, false)); // the one block is still in use
    EXPECT_EQ(0xa5, static_cast<unsigned char*>(current->getBuffer())[999]);
    delete current;
    ZuiRefBuffer* last = mgr->allocateBuffer(1000, 0, false);
    EXPECT_NE(nullptr, last);
    delete last;

    // A pool that cannot be made replaces none.
    EXPECT_FALSE(makePool({{2, 4096}, {1, -1}}));
    EXPECT_FALSE(mgr->hasPool());
    EXPECT_EQ(nullptr, mgr->alloc(4096));
}
