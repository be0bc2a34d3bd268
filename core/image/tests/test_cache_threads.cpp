// Tests of tiled caches used by several workers of the pool at once, under a memory limit
// small enough that tiles keep going out to the swap file and coming back: what a worker
// reads is always what was written, pinned tiles are never taken away, and the accounting
// comes back to where it started. And one thread held in the middle of writing a tile out to
// a swap file, or of reading one back, holds up no other thread that allocates from the
// cache pool. Also run under ThreadSanitizer.
#include "ZuiCache.h"
#include "ZuiThread.h"
#include "gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

const int nWorkers = 4;
// The tiles of the cache under test (set by each test before it forks).
int nTiles = 48;

uint8_t patternByte(int tile, int round, size_t i) {
    return uint8_t(tile * 13 + round * 101 + i * 7);
}

struct Shared {
    ZuiCache* cache;
    int round;
    std::atomic<int> mismatches{0};
    std::atomic<int> missing{0};
};

void check(Shared* s, int tile, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < s->cache->getTileBytes(); i++)
        if (p[i] != patternByte(tile, s->round, i)) {
            s->mismatches++;
            return;
        }
}

// Each worker writes the tiles whose number it owns, a few at a time, pinning several at
// once, while the others do the same.
void writeOwn(ZuiThread* self, void* arg) {
    Shared* s = static_cast<Shared*>(arg);
    ZuiCache& c = *s->cache;
    for (int t = int(self->index); t < nTiles; t += int(self->count)) {
        uint8_t* p = static_cast<uint8_t*>(c.wPin(t, 1));
        for (size_t i = 0; i < c.getTileBytes(); i++) p[i] = patternByte(t, s->round, i);
        // a second pin of the same tile while the first is held
        if (c.rPin(t, 1) != p) s->mismatches++;
        void* scratch = ZuiCache::c_malloc(c.getTileBytes()); // pressure on the pool
        check(s, t, p);
        ZuiCache::c_free(scratch);
        c.unpin(t, 1);
        c.unpin(t, 1);
    }
}

// Every worker reads every tile, in its own order, so the same tile is pinned by several
// workers at once and swapped in by one of them.
void readAll(ZuiThread* self, void* arg) {
    Shared* s = static_cast<Shared*>(arg);
    ZuiCache& c = *s->cache;
    for (int k = 0; k < 3 * nTiles; k++) {
        const int t = int((k * 7 + self->index * 11) % nTiles);
        const void* p = c.rPin(t, 1);
        if (!p) {
            s->missing++;
            continue;
        }
        void* scratch = ZuiCache::c_malloc(c.getTileBytes() / 2);
        check(s, t, p);
        ZuiCache::c_free(scratch);
        c.unpin(t, 1);
    }
}

// Each worker changes part of its own tiles and clears some of them.
void updateOwn(ZuiThread* self, void* arg) {
    Shared* s = static_cast<Shared*>(arg);
    ZuiCache& c = *s->cache;
    for (int t = int(self->index); t < nTiles; t += int(self->count)) {
        if (t % 5 == 0) {
            c.clear(t);
            continue;
        }
        uint8_t* p = static_cast<uint8_t*>(c.uPin(t, 1));
        if (!p) {
            s->missing++;
            continue;
        }
        // the first half keeps the earlier round's bytes, the second half takes this round's
        for (size_t i = c.getTileBytes() / 2; i < c.getTileBytes(); i++)
            p[i] = patternByte(t, s->round, i);
        c.unpin(t, 1);
    }
}

// A cache of `tiles` tiles of `tileWidth` x `tileHeight` elements of `elemSize` bytes, room
// for a quarter of them: the workers write, read and change tiles that keep going out to the
// swap file and coming back.
void pinSwapAndReadBack(int tiles, int elemSize, int tileWidth, int tileHeight) {
    nTiles = tiles;
    // A pool ended by an earlier test runs on the caller until the wanted count changes.
    ZuiThread::setOnlineProcessors(nWorkers);
    ZuiThread::setMaxThread(1);
    ZuiThread::m_fork([](ZuiThread*, void*) {}, nullptr);
    ZuiThread::setMaxThread(nWorkers);
    const size_t limit = ZuiCache::getMemoryLimit();
    const size_t used = ZuiCache::cacheInUse(), swap = ZuiCache::swapInUse();
    {
        ZuiCache cache(tileWidth, nTiles * tileHeight, elemSize, tileWidth, tileHeight);
        // Room for about a quarter of the tiles besides what is in use now.
        ZuiCache::setMemoryLimit(ZuiCache::cacheInUse() +
                                 size_t(nTiles / 4) * ZuiCache::blockSizeFor(cache.getTileBytes()));
        Shared s;
        s.cache = &cache;
        s.round = 1;
        ZuiThread::m_fork(&writeOwn, &s);
        ASSERT_EQ(ZuiThread::m_size(), unsigned(nWorkers));
        EXPECT_EQ(s.mismatches.load(), 0);
        EXPECT_GT(ZuiCache::swapInUse(), swap) << "tiles went out to the swap file";

        ZuiThread::m_fork(&readAll, &s);
        EXPECT_EQ(s.mismatches.load(), 0);
        EXPECT_EQ(s.missing.load(), 0);

        s.round = 2;
        ZuiThread::m_fork(&updateOwn, &s);
        EXPECT_EQ(s.missing.load(), 0);
        for (int t = 0; t < nTiles; t++) {
            const uint8_t* p = static_cast<const uint8_t*>(cache.rPin(t, 1));
            if (t % 5 == 0) {
                EXPECT_EQ(p, nullptr) << "cleared tile " << t;
                continue;
            }
            ASSERT_NE(p, nullptr) << t;
            const size_t half = cache.getTileBytes() / 2;
            for (size_t i = 0; i < cache.getTileBytes(); i++)
                ASSERT_EQ(p[i], patternByte(t, i < half ? 1 : 2, i))
                    << "tile " << t << " byte " << i;
            cache.unpin(t, 1);
            EXPECT_EQ(cache.getPinCount(t), 0);
        }
        ZuiCache::setMemoryLimit(limit);
    }
    EXPECT_EQ(ZuiCache::cacheInUse(), used);
    EXPECT_EQ(ZuiCache::swapInUse(), swap);
    EXPECT_EQ(ZuiCache::lruCount(), 0);
    ZuiThread::m_kill();
}

TEST(CacheThreads, WorkersPinSwapAndReadBackTheSameBytes) {
    pinSwapAndReadBack(48, 16, 64, 4); // tiles of 4 KB
}

// Tiles the size of a warp's band of cells, which the pool cuts from its huge-page regions.
TEST(CacheThreads, WorkersPinSwapAndReadBackBandSizedTiles) {
    pinSwapAndReadBack(16, 16, 256, 257); // tiles of 1028 KB
}

// -----------------------------------------------------------------------------------------
// Swap input and output outside the locks

// Holds the first thread that reads (or writes) a tile in a swap file.
struct SwapGate {
    explicit SwapGate(bool onWrite) : onWrite(onWrite) {}
    const bool onWrite;
    Gate gate;
};

void holdSwap(bool write, void* arg) {
    SwapGate* g = static_cast<SwapGate*>(arg);
    if (write == g->onWrite) g->gate.pass();
}

// Writes a tile with a pattern of its seed and leaves it unpinned, dirty, on the list.
void writeTile(ZuiCache& c, int tile, int seed) {
    uint8_t* p = static_cast<uint8_t*>(c.wPin(tile, 1));
    for (size_t i = 0; i < c.getTileBytes(); i++) p[i] = patternByte(tile, seed, i);
    c.unpin(tile, 1);
}

bool holdsTile(ZuiCache& c, int tile, int seed) {
    const uint8_t* p = static_cast<const uint8_t*>(c.rPin(tile, 1));
    if (!p) return false;
    bool same = true;
    for (size_t i = 0; i < c.getTileBytes() && same; i++) same = p[i] == patternByte(tile, seed, i);
    c.unpin(tile, 1);
    return same;
}

class CacheSwapLocks : public ::testing::Test {
protected:
    void SetUp() override { m_limit = ZuiCache::getMemoryLimit(); }
    void TearDown() override {
        ZuiCache::setSwapHook(nullptr, nullptr);
        ZuiCache::setMemoryLimit(m_limit);
        EXPECT_EQ(ZuiCache::lruCount(), 0);
    }
    size_t m_limit = 0;
};

TEST_F(CacheSwapLocks, AllocationGoesOnWhileAnotherThreadWritesATileOut) {
    ZuiCache c(64, 8, 16, 64, 4);     // two tiles of 4 KB
    ZuiCache other(64, 4, 16, 64, 4); // one
    writeTile(c, 0, 1);
    writeTile(c, 1, 2);
    SwapGate g(true);
    ZuiCache::setSwapHook(holdSwap, &g);
    // Room for what is in use: every further block evicts as much.
    ZuiCache::setMemoryLimit(ZuiCache::cacheInUse());

    Event writerDone, allocatorDone;
    std::thread writer([&] {
        ZuiCache::c_free(ZuiCache::c_malloc(c.getTileBytes())); // writes tile 0 out
        writerDone.set();
    });
    ASSERT_TRUE(g.gate.waitArrived()) << "no tile went out";
    std::thread allocator([&] {
        // Over the limit as well: it passes over the tile being written and evicts others.
        uint8_t* p = static_cast<uint8_t*>(other.wPin(0, 1));
        for (size_t i = 0; i < other.getTileBytes(); i++) p[i] = patternByte(0, 3, i);
        other.unpin(0, 1);
        ZuiCache::c_free(ZuiCache::c_malloc(100));
        allocatorDone.set();
    });
    EXPECT_TRUE(allocatorDone.wait()) << "held up by another thread's swap write";
    EXPECT_FALSE(writerDone.isSet());
    g.gate.open();
    writer.join();
    allocator.join();

    EXPECT_FALSE(c.inMemory(0));
    EXPECT_FALSE(c.inMemory(1));
    ZuiCache::setMemoryLimit(m_limit);
    EXPECT_TRUE(holdsTile(c, 0, 1));
    EXPECT_TRUE(holdsTile(c, 1, 2));
    EXPECT_TRUE(holdsTile(other, 0, 3));
}

TEST_F(CacheSwapLocks, AllocationGoesOnWhileAnotherThreadReadsATileBack) {
    ZuiCache c(64, 8, 16, 64, 4); // two tiles of 4 KB sharing one swap file
    writeTile(c, 0, 1);
    ZuiCache::setMemoryLimit(0);
    ZuiCache::c_free(ZuiCache::c_malloc(1)); // tile 0 goes out
    ASSERT_FALSE(c.inMemory(0));
    ZuiCache::setMemoryLimit(m_limit);
    writeTile(c, 1, 2);
    SwapGate g(false);
    ZuiCache::setSwapHook(holdSwap, &g);

    Event readerDone, allocatorDone;
    bool readBack = false;
    std::thread reader([&] {
        readBack = holdsTile(c, 0, 1);
        readerDone.set();
    });
    ASSERT_TRUE(g.gate.waitArrived()) << "no tile was read back";
    ZuiCache::setMemoryLimit(ZuiCache::cacheInUse());
    std::thread allocator([&] {
        ZuiCache::c_free(ZuiCache::c_malloc(c.getTileBytes())); // writes tile 1 out
        allocatorDone.set();
    });
    const bool finished = allocatorDone.wait();
    EXPECT_TRUE(finished) << "held up by another thread's swap read";
    EXPECT_FALSE(readerDone.isSet());
    if (finished) {
        EXPECT_FALSE(c.inMemory(1)) << "written out to the file being read";
    }
    g.gate.open();
    reader.join();
    allocator.join();

    EXPECT_TRUE(readBack);
    ZuiCache::setMemoryLimit(m_limit);
    EXPECT_TRUE(holdsTile(c, 1, 2));
}

TEST_F(CacheSwapLocks, ACacheGoesOnceTheWriteOfItsTileHasEnded) {
    const size_t used = ZuiCache::cacheInUse(), swap = ZuiCache::swapInUse();
    ZuiCache* c = new ZuiCache(64, 8, 16, 64, 4); // two tiles of 4 KB
    writeTile(*c, 0, 1);
    writeTile(*c, 1, 2);
    SwapGate g(true);
    ZuiCache::setSwapHook(holdSwap, &g);
    ZuiCache::setMemoryLimit(ZuiCache::cacheInUse());
    std::thread writer([&] { ZuiCache::c_free(ZuiCache::c_malloc(100)); }); // writes tile 0 out
    ASSERT_TRUE(g.gate.waitArrived());
    ASSERT_EQ(ZuiCache::lruCount(), 2) << "a tile being written out stays on the list";

    Event destroyed;
    std::thread destroyer([&] {
        delete c;
        destroyed.set();
    });
    // The destructor takes the tiles off the list before it waits for the write.
    const auto deadline = std::chrono::steady_clock::now() + kHeldUpDeadline;
    while (ZuiCache::lruCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(ZuiCache::lruCount(), 0);
    EXPECT_FALSE(destroyed.isSet()) << "destroyed while one of its tiles is written out";
    g.gate.open();
    writer.join();
    destroyer.join();
    EXPECT_EQ(ZuiCache::cacheInUse(), used);
    EXPECT_EQ(ZuiCache::swapInUse(), swap);
}

} // namespace
