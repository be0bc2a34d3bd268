// Tests of the memory manager: the accounting of the three pools, the cache pool's limit and
// the setting that sets it, the large blocks kept for reuse, tiled caches (geometry, pins, the
// least-recently-used order of eviction, markers and flushing), the swap file (unlinked, slots
// reused, contents read back) with its failures, and the statistics line.
#include "ZuiCache.h"
#include "ZuiCacheNode.h"
#include "ZuiGlobals.h"
#include "ZuiPAlloc.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const size_t MiB = size_t(1) << 20;

// Keeps the limit and the setting as the test found them.
class Cache : public ::testing::Test {
protected:
    void SetUp() override { m_limit = ZuiCache::getMemoryLimit(); }
    void TearDown() override {
        ZuiCache::setMemoryLimit(m_limit);
        EXPECT_EQ(ZuiCache::lruCount(), 0) << "every test destroys its caches";
    }

    // Fills a pinned tile with a pattern of its own.
    static void fillTile(ZuiCache& c, void* data, int seed) {
        uint8_t* p = static_cast<uint8_t*>(data);
        for (size_t i = 0; i < c.getTileBytes(); i++) p[i] = uint8_t(seed * 31 + i * 7);
    }
    static bool holds(ZuiCache& c, const void* data, int seed) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < c.getTileBytes(); i++)
            if (p[i] != uint8_t(seed * 31 + i * 7)) return false;
        return true;
    }
    // Writes a tile with its pattern and leaves it unpinned on the list.
    static void write(ZuiCache& c, int tile, int seed) {
        void* d = c.wPin(tile, 1);
        ASSERT_NE(d, nullptr);
        fillTile(c, d, seed);
        c.unpin(tile, 1);
    }
    // Makes the cache pool evict every unpinned tile.
    static void squeeze() {
        ZuiCache::setMemoryLimit(0);
        ZuiCache::c_free(ZuiCache::c_malloc(1));
    }

    size_t m_limit = 0;
};

// -----------------------------------------------------------------------------------------
// Pools

TEST_F(Cache, BlocksAreCountedWithTheirHeader) {
    struct Case {
        size_t request, block;
    } cases[] = {{0, 8}, {1, 16}, {8, 16}, {9, 24}, {100, 112}};
    for (const Case& c : cases) {
        const size_t before = ZuiCache::cacheInUse();
        void* p = ZuiCache::c_malloc(c.request);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(ZuiCache::cacheInUse(), before + c.block) << c.request;
        EXPECT_EQ(ZuiCache::blockSize(p), c.block);
        EXPECT_GE(ZuiCache::cachePeak(), before + c.block);
        ZuiCache::c_free(p);
        EXPECT_EQ(ZuiCache::cacheInUse(), before);
    }
    ZuiCache::c_free(nullptr); // nothing to free
}

TEST_F(Cache, ReallocCountsTheChangeOnly) {
    const size_t before = ZuiCache::cacheInUse();
    char* p = static_cast<char*>(ZuiCache::c_realloc(nullptr, 10)); // a new block of 24
    EXPECT_EQ(ZuiCache::cacheInUse(), before + 24);
    strcpy(p, "keep me");
    EXPECT_EQ(ZuiCache::c_realloc(p, 16), p) << "the same block size: the same block";
    EXPECT_EQ(ZuiCache::cacheInUse(), before + 24);
    p = static_cast<char*>(ZuiCache::c_realloc(p, 1000));
    EXPECT_EQ(ZuiCache::cacheInUse(), before + 1008);
    EXPECT_STREQ(p, "keep me");
    p = static_cast<char*>(ZuiCache::c_realloc(p, 8));
    EXPECT_EQ(ZuiCache::cacheInUse(), before + 16);
    EXPECT_STREQ(p, "keep me");
    ZuiCache::c_free(p);
    EXPECT_EQ(ZuiCache::cacheInUse(), before);

    unsigned char* z = static_cast<unsigned char*>(ZuiCache::c_calloc(3, 5));
    EXPECT_EQ(ZuiCache::blockSize(z), 24u);
    for (int i = 0; i < 15; i++) EXPECT_EQ(z[i], 0);
    ZuiCache::c_free(z);
}

// Large freed blocks are kept for the next allocation of their size, within the bound, and
// given back when the pool needs room or is purged; small ones go back to the C allocator.
// The sanitizer builds keep nothing, so that every use after a free is seen.
TEST_F(Cache, LargeFreedBlocksAreKeptForReuseWithinABound) {
#ifdef ZU_POOL_PASSTHROUGH
    const bool keeps = false;
#else
    const bool keeps = true;
#endif
    ZuiCache::setMemoryLimit(256 * MiB); // also releases what earlier tests left kept
    ASSERT_EQ(ZuiCache::cacheKept(), 0u);
    const size_t large = ZuiCache::keptMinimum, block = ZuiCache::blockSizeFor(large);
    const size_t inUse = ZuiCache::cacheInUse();

    void* small = ZuiCache::c_malloc(ZuiCache::keptMinimum / 2);
    ZuiCache::c_free(small);
    EXPECT_EQ(ZuiCache::cacheKept(), 0u) << "a small block is freed";

    void* a = ZuiCache::c_malloc(large);
    ZuiCache::c_free(a);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse) << "a kept block counts as free";
    EXPECT_EQ(ZuiCache::cacheKept(), keeps ? block : 0u);
    void* other = ZuiCache::c_malloc(large + 64);
    EXPECT_NE(other, a) << "another size does not take it";
    void* again = ZuiCache::c_malloc(large);
    if (keeps) {
        EXPECT_EQ(again, a) << "the same size takes it back";
    }
    EXPECT_EQ(ZuiCache::cacheKept(), 0u);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse + block + ZuiCache::blockSizeFor(large + 64));
    ZuiCache::c_free(again);
    ZuiCache::c_free(other);

    // Bounded: of blocks freed past the bound, none is kept.
    const size_t big = 4 * MiB, bigBlock = ZuiCache::blockSizeFor(big);
    const size_t fit = (ZuiCache::keptLimit - ZuiCache::cacheKept()) / bigBlock;
    std::vector<void*> blocks;
    for (size_t i = 0; i < fit + 3; i++) blocks.push_back(ZuiCache::c_malloc(big));
    const size_t before = ZuiCache::cacheKept();
    for (void* b : blocks) ZuiCache::c_free(b);
    EXPECT_EQ(ZuiCache::cacheKept(), keeps ? before + fit * bigBlock : 0u);
    EXPECT_LE(ZuiCache::cacheKept(), ZuiCache::keptLimit);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse);

    // Released when the limit changes, before the pool passes its limit, and by a purge.
    ZuiCache::setMemoryLimit(ZuiCache::cacheInUse() + 2 * MiB);
    EXPECT_EQ(ZuiCache::cacheKept(), 0u) << "a new limit: released";
    ZuiCache::c_free(ZuiCache::c_malloc(large));
    EXPECT_EQ(ZuiCache::cacheKept(), keeps ? block : 0u) << "room enough: kept";
    void* pressing = ZuiCache::c_malloc(2 * MiB);
    EXPECT_EQ(ZuiCache::cacheKept(), 0u) << "the limit passed: released";
    ZuiCache::c_free(pressing);
    EXPECT_EQ(ZuiCache::cacheKept(), keeps ? ZuiCache::blockSizeFor(2 * MiB) : 0u);
    ZuiCache::releaseKept();
    EXPECT_EQ(ZuiCache::cacheKept(), 0u);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse);
}

// The flags of the mapping that holds `p`, as /proc/self/smaps lists them ("" when none does).
std::string mappingFlags(const void* p) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return "";
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    std::string flags;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from, to;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

bool mapped(const void* p) {
    // msync answers ENOMEM for an address that no mapping holds.
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(4095));
    return msync(page, 4096, MS_ASYNC) == 0;
}

// A block too large for the pool's regions (a frame of 4K at 16 bits) is the C allocator's, in
// small pages. Once the pool has chosen its page size, a writer's streamed buffer of a size
// not seen before is a mapping of its own, and every slab of it asks for huge pages exactly
// when the pool chose them. Each block keeps its bytes.
TEST_F(Cache, BlocksAskForHugePagesOnlyAsThePoolChose) {
    // Every slab of [p, p + size) asks for huge pages, or none does.
    const auto expectPages = [](const unsigned char* p, size_t size, bool huge) {
        for (size_t at = 0; at < size; at += ZuiCache::slabBytes)
            EXPECT_EQ(mappingFlags(p + at).find(" hg") != std::string::npos, huge)
                << size << " at " << at << ": " << mappingFlags(p + at);
    };
    // The pool chooses in the first mapping of two slabs or more, if none did before.
    munmap(ZuiCache::mapApart(2 * ZuiCache::slabBytes), 2 * ZuiCache::slabBytes);
    const struct {
        size_t size;
        bool streamed;
        bool mayBeHuge;
    } cases[] = {
        {40 * MiB + 100, false, false}, {3 * MiB + 100, false, true}, {6 * MiB + 4200, true, true}};
    for (const auto& c : cases) {
        unsigned char* a = static_cast<unsigned char*>(
            c.streamed ? ZuiCache::c_mallocStreamed(c.size) : ZuiCache::c_malloc(c.size));
        std::memset(a, 0x5a, c.size);
#ifdef ZU_POOL_PASSTHROUGH
        // The sanitizer builds leave every block to the C allocator.
        const bool huge = false;
#else
        const bool huge = c.mayBeHuge && ZuiCache::regionsUseHugePages();
#endif
        // A region made before the choice keeps small pages: only a fresh mapping is checked.
        if (c.streamed || !c.mayBeHuge) expectPages(a, c.size, huge);
        EXPECT_EQ(a[0], 0x5a);
        EXPECT_EQ(a[c.size - 1], 0x5a);
        if (c.streamed)
            ZuiCache::c_freeStreamed(a);
        else
            ZuiCache::c_free(a);
    }
    ZuiCache::releaseKept();
    // Memory mapped apart from the pools (the flipbook's frames) takes the same pages, aligned
    // to a slab, and goes back to the system whole.
    const size_t apart = 5 * MiB + 300;
    unsigned char* m = static_cast<unsigned char*>(ZuiCache::mapApart(apart));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % ZuiCache::slabBytes, 0u);
    std::memset(m, 0x3c, apart);
    expectPages(m, apart, ZuiCache::regionsUseHugePages());
    EXPECT_EQ(m[apart - 1], 0x3c);
    munmap(m, apart);
    EXPECT_FALSE(mapped(m));
    EXPECT_FALSE(mapped(m + apart - 1));
}

// Blocks from 256 KB to nearly 32 MB (a warp's bands of cells, a 2K frame): cut from the
// pool's regions, at places that differ in their low bits, their
// bytes their own however they are freed, kept, taken again and resized; regions whose blocks
// are all gone stay mapped, two of them, until the kept blocks are released, and then all but
// one are unmapped. The sanitizer builds leave every
// block to the C allocator.
TEST_F(Cache, MiddleSizedBlocksComeFromRegions) {
#ifdef ZU_POOL_PASSTHROUGH
    GTEST_SKIP() << "the sanitizer's allocator places the blocks";
#endif
    ZuiCache::setMemoryLimit(256 * MiB); // also releases what earlier tests left kept
    const size_t inUse = ZuiCache::cacheInUse();
    const size_t slot = size_t(64) << 10;
    struct Block {
        unsigned char* p;
        size_t size;
        int seed;
    };
    // More than a region holds: twenty bands of a 2K 16-bit warp, then larger blocks, and one
    // too small for a region (the C allocator's).
    std::vector<Block> blocks;
    for (int i = 0; i < 20; i++) blocks.push_back({nullptr, 1066000, i});
    for (size_t size : {2 * MiB, 3 * MiB + 100, 25 * MiB, MiB / 4 - 64})
        blocks.push_back({nullptr, size, int(blocks.size())});
    // A byte every 4093 and the last: what a block holds up to `n`.
    auto fill = [](const Block& b) {
        for (size_t k = 0; k < b.size; k += 4093) b.p[k] = static_cast<unsigned char>(b.seed + k);
        b.p[b.size - 1] = static_cast<unsigned char>(b.seed * 7);
    };
    auto holds = [](const Block& b, size_t n) {
        for (size_t k = 0; k < n && k < b.size - 1; k += 4093)
            if (b.p[k] != static_cast<unsigned char>(b.seed + k)) return false;
        return n < b.size || b.p[b.size - 1] == static_cast<unsigned char>(b.seed * 7);
    };
    size_t total = 0;
    std::set<uintptr_t> offsets; // the blocks' places within a slot
    for (size_t i = 0; i < blocks.size(); i++) {
        Block& b = blocks[i];
        b.p = static_cast<unsigned char*>(ZuiCache::c_malloc(b.size));
        if (i < 23) offsets.insert(reinterpret_cast<uintptr_t>(b.p) % slot);
        fill(b);
        total += ZuiCache::blockSizeFor(b.size);
    }
    EXPECT_EQ(ZuiCache::cacheInUse() - inUse, total);
    // Blocks that all began at the same place within their slots would share the same low
    // address bits, and rows at the same place in two of them the same cache sets.
    EXPECT_GE(offsets.size(), 16u);

    // Every other band freed and given back; blocks of another size take their room, and a
    // band and a large block change size. No block's bytes change meanwhile.
    for (size_t i = 0; i < 20; i += 2) ZuiCache::c_free(blocks[i].p);
    ZuiCache::releaseKept();
    for (size_t i = 0; i < 20; i += 2) {
        blocks[i] = {static_cast<unsigned char*>(ZuiCache::c_malloc(1500000 + i)), 1500000 + i,
                     int(100 + i)};
        fill(blocks[i]);
    }
    for (auto [i, size] : {std::pair<size_t, size_t>{1, 200000}, {21, 40 * MiB}}) {
        Block& b = blocks[i];
        b.p = static_cast<unsigned char*>(ZuiCache::c_realloc(b.p, size));
        EXPECT_TRUE(holds(b, size)) << "block " << i << " resized";
        b.size = size;
        fill(b);
    }
    for (size_t i = 0; i < blocks.size(); i++)
        EXPECT_TRUE(holds(blocks[i], blocks[i].size)) << "block " << i;

    // All gone: two emptied regions stay mapped for the next frame's blocks; released, the
    // blocks of one region are still mapped, the others' are not.
    for (const Block& b : blocks) ZuiCache::c_free(b.p);
    int kept = 0;
    for (const Block& b : blocks) kept += mapped(b.p);
    ZuiCache::releaseKept();
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse);
    int stay = 0, gone = 0;
    for (const Block& b : blocks) (mapped(b.p) ? stay : gone)++;
    EXPECT_GT(stay, 0);
    EXPECT_GT(gone, 0);
    EXPECT_GT(kept, stay);
}

// A writer's buffers: from 2 MB on, a mapping of their own, aligned to 2 MB, counted in the
// cache pool as any block; freed, kept whole
// for the next buffer of the same size (a few of them, within the pool's limit), and given
// back with the other kept blocks. Smaller ones are ordinary cache blocks. The sanitizer builds
// leave every block to the C allocator.
TEST_F(Cache, StreamedBlocksAreMappingsKeptForTheNextFile) {
#ifdef ZU_POOL_PASSTHROUGH
    const bool own = false;
#else
    const bool own = true;
#endif
    ZuiCache::setMemoryLimit(256 * MiB); // also releases what earlier tests left kept
    ASSERT_EQ(ZuiCache::cacheKept(), 0u);
    const size_t inUse = ZuiCache::cacheInUse();

    const size_t size = 6 * MiB + 100, block = ZuiCache::blockSizeFor(size);
    unsigned char* a = static_cast<unsigned char*>(ZuiCache::c_mallocStreamed(size));
    EXPECT_EQ(ZuiCache::blockSize(a), block);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse + block);
    std::memset(a, 0x5a, size);
    EXPECT_EQ(a[size - 1], 0x5a);
    if (own) {
        EXPECT_EQ((reinterpret_cast<uintptr_t>(a) - ZuiCache::headerSize) % ZuiCache::slabBytes,
                  0u);
    }
    ZuiCache::c_freeStreamed(a);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse) << "a kept block counts as free";
    EXPECT_EQ(ZuiCache::cacheKept(), own ? block : 0u);
    void* other = ZuiCache::c_mallocStreamed(size + MiB);
    EXPECT_NE(other, static_cast<void*>(a)) << "another size does not take it";
    void* again = ZuiCache::c_mallocStreamed(size);
    if (own) {
        EXPECT_EQ(again, static_cast<void*>(a)) << "the same size takes it back";
        EXPECT_EQ(static_cast<unsigned char*>(again)[size - 1], 0x5a) << "not cleared";
    }
    EXPECT_EQ(ZuiCache::cacheKept(), 0u);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse + block + ZuiCache::blockSizeFor(size + MiB));
    ZuiCache::c_freeStreamed(again);
    ZuiCache::c_freeStreamed(other);
    ZuiCache::releaseKept();
    EXPECT_EQ(ZuiCache::cacheKept(), 0u);
    if (own) {
        EXPECT_FALSE(mapped(a)) << "given back to the system";
    }

    // A few are kept; the rest are given back at once.
    std::vector<void*> blocks;
    for (int i = 0; i < 6; i++) blocks.push_back(ZuiCache::c_mallocStreamed(3 * MiB));
    for (void* b : blocks) ZuiCache::c_freeStreamed(b);
    const size_t kept = ZuiCache::cacheKept();
    if (own) {
        EXPECT_GT(kept, 0u);
        EXPECT_LT(kept, 6 * ZuiCache::blockSizeFor(3 * MiB));
        int held = 0;
        for (void* b : blocks) held += mapped(b);
        EXPECT_EQ(size_t(held) * ZuiCache::blockSizeFor(3 * MiB), kept);
    }
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse);

    // Given back when the limit changes and before the pool passes its limit.
    ZuiCache::setMemoryLimit(ZuiCache::cacheInUse() + 8 * MiB);
    EXPECT_EQ(ZuiCache::cacheKept(), 0u) << "a new limit: released";
    ZuiCache::c_freeStreamed(ZuiCache::c_mallocStreamed(size));
    EXPECT_EQ(ZuiCache::cacheKept(), own ? block : 0u) << "room enough: kept";
    void* pressing = ZuiCache::c_malloc(4 * MiB);
    EXPECT_EQ(ZuiCache::cacheKept(), 0u) << "the limit passed: released";
    ZuiCache::c_free(pressing);
    ZuiCache::releaseKept();

    // Small ones are cache blocks like any other.
    void* small = ZuiCache::c_mallocStreamed(64 * 1024);
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse + ZuiCache::blockSizeFor(64 * 1024));
    ZuiCache::c_freeStreamed(small);
    ZuiCache::releaseKept();
    EXPECT_EQ(ZuiCache::cacheInUse(), inUse);
}

// The working memory of a frame: blocks of a few megabytes taken together and given back
// together, frame after frame (a warp's band of cells beside a resampler's rows), are used
// again rather than faulted in anew each frame. In a fresh copy of the program: how the C
// allocator places a block depends on what the process freed before, and the other tests here
// free large blocks.
int faultsOfLaterFrames() {
    auto faults = [] {
        struct rusage r;
        getrusage(RUSAGE_SELF, &r);
        return long(r.ru_minflt);
    };
    const size_t sizes[] = {1 * MiB, 2 * MiB, 3 * MiB, 1 * MiB + 12345};
    long later = 0;
    for (int frame = 0; frame < 6; frame++) {
        const long before = faults();
        std::vector<unsigned char*> blocks;
        for (size_t n : sizes) {
            blocks.push_back(static_cast<unsigned char*>(ZuiCache::t_malloc(n)));
            std::memset(blocks.back(), frame + 1, n);
        }
        for (unsigned char* b : blocks) ZuiCache::t_free(b);
        if (frame >= 2) later += faults() - before;
    }
    // A frame's blocks span about 1,800 pages; a few faults may come from elsewhere.
    if (later > 100) std::fprintf(stderr, "%ld page faults in the last four frames\n", later);
    return later > 100 ? 1 : 0;
}

TEST(WorkingMemory, AFramesBlocksAreUsedAgainRatherThanFaultedInAnew) {
#if defined(ZU_POOL_PASSTHROUGH) || defined(ZU_TSAN)
    GTEST_SKIP() << "the sanitizer's allocator places the blocks";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(faultsOfLaterFrames()), testing::ExitedWithCode(0), "^$");
}

// Twice this wraps to 0; with rounding and the header, the other wraps to a tiny block.
const size_t halfOfAll = SIZE_MAX / 2 + 1;
const size_t nearAll = SIZE_MAX - 3;
ZuiPAlloc smallObjects = ZUI_PALLOC_INIT(24, 4, 0);

TEST_F(Cache, SizesPastTheLargestAreAllocationFailures) {
    // Products and sizes that fit are served, however odd.
    for (auto counts : {std::pair<size_t, size_t>{0, SIZE_MAX}, {SIZE_MAX, 0}, {1, 0}}) {
        void* p = ZuiCache::t_calloc(counts.first, counts.second);
        EXPECT_EQ(ZuiCache::blockSize(p), ZuiCache::blockSizeFor(0));
        ZuiCache::t_free(p);
    }

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void* (*call)();
    } cases[] = {
        {"c_calloc", [] { return ZuiCache::c_calloc(halfOfAll, 2); }},
        {"p_calloc", [] { return ZuiCache::p_calloc(2, halfOfAll); }},
        {"t_calloc", [] { return ZuiCache::t_calloc(SIZE_MAX / 3 + 1, 3); }},
        {"c_malloc", [] { return ZuiCache::c_malloc(nearAll); }},
        {"p_malloc", [] { return ZuiCache::p_malloc(SIZE_MAX); }},
        {"t_malloc", [] { return ZuiCache::t_malloc(SIZE_MAX - 8); }},
        {"c_realloc", [] { return ZuiCache::c_realloc(ZuiCache::c_malloc(16), nearAll); }},
        {"p_realloc", [] { return ZuiCache::p_realloc(ZuiCache::p_malloc(16), nearAll); }},
        {"t_realloc", [] { return ZuiCache::t_realloc(ZuiCache::t_malloc(16), nearAll); }},
        {"t_realloc of null", [] { return ZuiCache::t_realloc(nullptr, nearAll); }},
        {"block pool", [] { return pa_allocate(&smallObjects, nearAll); }},
        {"p_keep", [] { return ZuiCache::p_keep(nearAll); }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), "error: memory allocation failed")
            << c.what;
}

TEST_F(Cache, PlainAndTemporaryPoolsHaveTheirOwnCountsAndNoLimit) {
    const size_t cache = ZuiCache::cacheInUse(), plain = ZuiCache::plainInUse(),
                 temp = ZuiCache::tempInUse();
    ZuiCache c(4, 4, 1, 4, 4);
    write(c, 0, 1);
    ZuiCache::setMemoryLimit(0);
    void* p = ZuiCache::p_malloc(100);
    void* t = ZuiCache::t_calloc(10, 10);
    EXPECT_TRUE(c.inMemory(0)) << "only the cache pool pays for the limit";
    EXPECT_EQ(ZuiCache::plainInUse(), plain + 112);
    EXPECT_EQ(ZuiCache::tempInUse(), temp + 112);
    p = ZuiCache::p_realloc(p, 200);
    t = ZuiCache::t_realloc(t, 8);
    EXPECT_EQ(ZuiCache::plainInUse(), plain + 208);
    EXPECT_EQ(ZuiCache::tempInUse(), temp + 16);
    ZuiCache::p_free(p);
    ZuiCache::t_free(t);
    EXPECT_EQ(ZuiCache::plainInUse(), plain);
    EXPECT_EQ(ZuiCache::tempInUse(), temp);
    ZuiCache::setMemoryLimit(m_limit);
    c.clear(0);
    EXPECT_GT(ZuiCache::cacheInUse(), cache) << "the cache's own bookkeeping";
}

// Every pool's blocks keep their bytes and counts through resizes from small to tens of
// megabytes and back, and a fresh large block reads zero.
TEST_F(Cache, BlocksOfEverySizeKeepTheirBytesThroughResizes) {
    struct Pool {
        const char* name;
        void* (*alloc)(size_t);
        void* (*calloc)(size_t, size_t);
        void* (*realloc)(void*, size_t);
        void (*free)(void*);
        size_t (*inUse)();
    } pools[] = {
        {"cache", ZuiCache::c_malloc, ZuiCache::c_calloc, ZuiCache::c_realloc, ZuiCache::c_free,
         ZuiCache::cacheInUse},
        {"plain", ZuiCache::p_malloc, ZuiCache::p_calloc, ZuiCache::p_realloc, ZuiCache::p_free,
         ZuiCache::plainInUse},
        {"temp", ZuiCache::t_malloc, ZuiCache::t_calloc, ZuiCache::t_realloc, ZuiCache::t_free,
         ZuiCache::tempInUse},
    };
    const size_t huge = ZuiCache::slabBytes;
    const size_t sizes[] = {MiB,      huge - 16, huge - 8,    huge,     3 * huge + 5,
                            40 * MiB, 5 * huge,  huge + 4096, huge / 2, 100};
    auto byte = [](size_t i) { return uint8_t((i * 131) ^ (i >> 12)); };
    ZuiCache::setMemoryLimit(1024 * MiB);
    for (const Pool& pool : pools) {
        SCOPED_TRACE(pool.name);
        const size_t before = pool.inUse();
        uint8_t* p = static_cast<uint8_t*>(pool.alloc(sizes[0]));
        for (size_t i = 0; i < sizes[0]; i++) p[i] = byte(i);
        size_t held = sizes[0];
        for (size_t k = 1; k < std::size(sizes); k++) {
            const size_t n = sizes[k];
            p = static_cast<uint8_t*>(pool.realloc(p, n));
            EXPECT_EQ(pool.inUse(), before + ZuiCache::blockSizeFor(n)) << n;
            size_t wrong = 0;
            for (size_t i = 0; i < std::min(held, n); i++) wrong += p[i] != byte(i);
            EXPECT_EQ(wrong, 0u) << "bytes changed going from " << held << " to " << n;
            for (size_t i = held; i < n; i++) p[i] = byte(i);
            held = n;
        }
        pool.free(p);
        EXPECT_EQ(pool.inUse(), before);

        const size_t n = 3 * huge;
        const uint8_t* z = static_cast<const uint8_t*>(pool.calloc(n, 1));
        EXPECT_EQ(size_t(std::count(z, z + n, 0)), n);
        pool.free(const_cast<uint8_t*>(z));
    }
}

TEST_F(Cache, KeptMemoryIsCutInOrderFromAlignedRegions) {
    const size_t plain = ZuiCache::plainInUse();
    // Requests are rounded to 64 bytes and follow each other in one region.
    char* a = static_cast<char*>(ZuiCache::p_keep(100));
    char* b = static_cast<char*>(ZuiCache::p_keep(64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    EXPECT_EQ(ZuiCache::plainInUse(), plain + 128 + 64);
    EXPECT_EQ(b, a + 128);
    // A request larger than a region gets a region of its own, aligned to the region size,
    // and every byte of it can be written.
    const size_t large = ZuiCache::slabBytes + 1000;
    char* c = static_cast<char*>(ZuiCache::p_keep(large));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % ZuiCache::slabBytes, 0u);
    memset(c, 0x5A, large);
    EXPECT_EQ(c[large - 1], 0x5A);
    EXPECT_EQ(ZuiCache::plainInUse(), plain + 128 + 64 + ((large + 63) & ~size_t(63)));
    // What the region holds after the large request is cut next.
    char* d = static_cast<char*>(ZuiCache::p_keep(8));
    EXPECT_EQ(d, c + ((large + 63) & ~size_t(63)));
    d[0] = 1;
    a[0] = 1;
}

// Kept memory is backed by the system ahead of its first use, a stretch at a time, so that
// the blocks cut from it do not fault in page by page.
TEST_F(Cache, KeptMemoryIsBackedAheadOfItsFirstUse) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
#ifdef MADV_POPULATE_WRITE
    const bool canBack = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
#else
    const bool canBack = false;
#endif
    munmap(probe, page);
    if (!canBack) GTEST_SKIP() << "the system backs no memory on request";

    // A request larger than a region has a fresh region of its own, untouched so far.
    const size_t large = ZuiCache::slabBytes + 1000;
    char* c = static_cast<char*>(ZuiCache::p_keep(large));
    // Whether every page that [from, from + bytes) touches is in memory.
    auto resident = [page](const char* from, size_t bytes) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
        const size_t span = reinterpret_cast<uintptr_t>(from) + bytes - first;
        std::vector<unsigned char> in((span + page - 1) / page);
        if (mincore(reinterpret_cast<void*>(first), span, in.data()) != 0) return false;
        return std::all_of(in.begin(), in.end(), [](unsigned char v) { return (v & 1) != 0; });
    };
    // Every page of the block, and the page that the next request starts in, before either
    // is written.
    EXPECT_TRUE(resident(c, large + page));
    char* d = static_cast<char*>(ZuiCache::p_keep(64));
    EXPECT_EQ(d, c + ((large + 63) & ~size_t(63)));
    EXPECT_TRUE(resident(d, 64));
    memset(c, 0x5A, large);
    d[0] = 1;
}

// -----------------------------------------------------------------------------------------
// The setting

TEST_F(Cache, SettingSetsTheLimitInMegabytesClamped) {
    ZuiPlug* setting = ZuiGlobals::ref(ZuiName("cache.cacheMemory"), ZuiPlug::IntType, 0);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->asInt(), 64) << "the default";
    EXPECT_EQ(ZuiCache::getMemoryLimit(), 64 * MiB);

    ZuiCacheNode* node = ZuiCacheNode::instance();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->getName().text(), "cacheNode");
    ZuiPlug* plug = node->getPlug("cacheMemory");
    ASSERT_EQ(plug, node->getCacheMemory());
    EXPECT_TRUE(plug->isEquivalent(setting)) << "connected to the setting";
    EXPECT_TRUE(plug->getFlag(ZuiPlug::Notify));

    struct Case {
        int mb;
        size_t limit;
    } cases[] = {
        // clang-format off
        {128, 128 * MiB},
        {2000, 1024 * MiB},
        {-5, 0},
        {1024, 1024 * MiB},
        {0, 0},
        {64, 64 * MiB},
    }; // clang-format on
    for (const Case& c : cases) {
        setting->set(c.mb);
        EXPECT_EQ(ZuiCache::getMemoryLimit(), c.limit) << c.mb;
        EXPECT_TRUE(plug->getFlag(ZuiPlug::Notify));
    }
}

// -----------------------------------------------------------------------------------------
// Tiled caches

TEST_F(Cache, TileGeometry) {
    struct Case {
        int w, h, e, tw, th;
        int tileW, tileH, across, down;
    } cases[] = {
        // clang-format off
        {100, 50, 4, 0, 0, 1, 1, 100, 50},
        {100, 50, 4, 1, 1, 1, 1, 100, 50},
        {100, 50, 4, 200, 16, 100, 16, 1, 4},
        {100, 50, 4, 32, 32, 32, 32, 4, 2},
        {10, 10, 3, 3, 4, 3, 4, 4, 3},
        {7, 1, 2, 7, 64, 7, 1, 1, 1},
        {0, 10, 4, 8, 8, 1, 8, 0, 2},
    }; // clang-format on
    for (const Case& c : cases) {
        const size_t before = ZuiCache::cacheInUse();
        {
            ZuiCache z(c.w, c.h, c.e, c.tw, c.th);
            EXPECT_EQ(z.getTileWidth(), c.tileW);
            EXPECT_EQ(z.getTileHeight(), c.tileH);
            EXPECT_EQ(z.getTilesAcross(), c.across);
            EXPECT_EQ(z.getTilesDown(), c.down);
            EXPECT_EQ(z.getTileCount(), c.across * c.down);
            EXPECT_EQ(z.getTileRowBytes(), size_t(c.tileW * c.e));
            EXPECT_EQ(z.getTileBytes(), size_t(c.tileW * c.e * c.tileH));
            EXPECT_EQ(ZuiCache::cacheInUse(),
                      before + sizeof(ZuiCache) +
                          size_t(c.across * c.down) * sizeof(ZuiCache::ZuiCacheEntry))
                << "the bookkeeping is counted in the cache pool";
        }
        EXPECT_EQ(ZuiCache::cacheInUse(), before);
    }
}

TEST_F(Cache, PinsCountAndUnpinnedTilesJoinTheList) {
    ZuiCache c(16, 16, 4, 8, 8);
    EXPECT_EQ(c.rPin(0, 1), nullptr) << "never written";
    EXPECT_EQ(c.getPinCount(0), 0);
    c.unpin(0, 1);
    EXPECT_EQ(ZuiCache::lruCount(), 0) << "a tile without data never joins the list";

    const size_t before = ZuiCache::cacheInUse();
    void* d = c.wPin(0, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ZuiCache::cacheInUse(), before + ZuiCache::blockSizeFor(256));
    EXPECT_TRUE(c.isDirty(0));
    EXPECT_EQ(c.rPin(0, 1), d);
    EXPECT_EQ(c.getPinCount(0), 2);
    EXPECT_EQ(c.rPin(0, 0), d) << "pin 0 reaches the data without counting";
    EXPECT_EQ(c.getPinCount(0), 2);
    c.unpin(0, 1);
    EXPECT_EQ(ZuiCache::lruCount(), 0) << "still pinned";
    c.unpin(0, 1);
    EXPECT_EQ(c.getPinCount(0), 0);
    EXPECT_EQ(ZuiCache::lruCount(), 1);
    c.unpin(0, 1);
    EXPECT_EQ(c.getPinCount(0), 0) << "never below zero";

    c.clear(0);
    EXPECT_FALSE(c.inMemory(0));
    EXPECT_EQ(ZuiCache::lruCount(), 0);
    EXPECT_EQ(ZuiCache::cacheInUse(), before);
    EXPECT_EQ(c.rPin(0, 1), nullptr);
}

TEST_F(Cache, OutOfRangeTilesAreRefused) {
    MessageCapture m;
    ZuiCache c(4, 4, 1, 2, 2);
    EXPECT_EQ(c.wPin(4, 1), nullptr);
    EXPECT_EQ(c.rPin(-1, 1), nullptr);
    c.unpin(99, 1);
    c.clear(4);
    EXPECT_NE(m.text().find("internal error: invalid tile index (4) in ZuiCache\n"),
              std::string::npos);
    EXPECT_NE(m.text().find("invalid tile index (-1)"), std::string::npos);
}

TEST_F(Cache, MarkersOutOfRangeAreReportedAndClamped) {
    MessageCapture m;
    ZuiCache c(4, 4, 1, 2, 2);
    c.setMarker(-1);
    EXPECT_EQ(c.getMarker(), 0);
    EXPECT_EQ(m.text(), "internal error: invalid marker (0xffffffff) in ZuiCache\n");
    c.setMarker(4194304);
    EXPECT_EQ(c.getMarker(), 4194303);
    EXPECT_NE(m.text().find("invalid marker (0x400000) in ZuiCache\n"), std::string::npos);
    c.setMarker(4194303);
    c.setMarker(0, 17);
    EXPECT_EQ(c.getMarker(), 4194303);
    const std::string text = m.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "in range: no message";
}

TEST_F(Cache, LeastRecentlyUnpinnedTilesGoFirst) {
    ZuiCache c(4, 4, 4, 4, 1); // four tiles of one row
    for (int t : {2, 0, 3, 1}) write(c, t, t);
    void* pinned = c.rPin(3, 1); // off the list
    ASSERT_NE(pinned, nullptr);
    // Room for exactly what is in use: one more block of a tile's size evicts one tile.
    ZuiCache::setMemoryLimit(ZuiCache::cacheInUse());
    void* a = ZuiCache::c_malloc(c.getTileBytes());
    EXPECT_FALSE(c.inMemory(2)) << "the least recently unpinned";
    EXPECT_TRUE(c.inMemory(0));
    EXPECT_TRUE(c.inMemory(1));
    void* b = ZuiCache::c_malloc(c.getTileBytes());
    EXPECT_FALSE(c.inMemory(0));
    EXPECT_TRUE(c.inMemory(1));
    void* more = ZuiCache::c_malloc(10 * c.getTileBytes());
    EXPECT_FALSE(c.inMemory(1));
    EXPECT_TRUE(c.inMemory(3)) << "pinned tiles stay, over the limit";
    EXPECT_GT(ZuiCache::cacheInUse(), ZuiCache::getMemoryLimit());
    ZuiCache::c_free(a);
    ZuiCache::c_free(b);
    ZuiCache::c_free(more);
    ZuiCache::setMemoryLimit(m_limit);
    c.unpin(3, 1);
    for (int t : {0, 1, 2}) {
        void* d = c.rPin(t, 1);
        ASSERT_NE(d, nullptr) << "read back from the swap file";
        EXPECT_TRUE(holds(c, d, t)) << t;
        c.unpin(t, 1);
    }
}

TEST_F(Cache, SwapFileIsAnUnlinkedTemporaryFile) {
    ZuiCache c(32, 32, 4, 16, 16);
    const size_t out = ZuiCache::bytesSwappedOut(), in = ZuiCache::bytesSwappedIn(),
                 swap = ZuiCache::swapInUse();
    for (int t = 0; t < 4; t++) write(c, t, t + 10);
    EXPECT_EQ(c.getSwapFile(), -1) << "made on the first swap-out";
    squeeze();
    for (int t = 0; t < 4; t++) {
        EXPECT_FALSE(c.inMemory(t));
        EXPECT_TRUE(c.hasSlot(t));
    }
    EXPECT_EQ(ZuiCache::lruCount(), 0);
    EXPECT_EQ(ZuiCache::bytesSwappedOut(), out + 4 * c.getTileBytes());
    EXPECT_EQ(ZuiCache::swapInUse(), swap + 4 * c.getTileBytes());
    EXPECT_GE(ZuiCache::swapPeak(), swap + 4 * c.getTileBytes());

    const int fd = c.getSwapFile();
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u) << "no name in the file system";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(size_t(st.st_size), 4 * c.getTileBytes());
    char link[4096] = {};
    ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1), 0);
    const std::string name = link;
    EXPECT_NE(name.find("/zuc"), std::string::npos) << name;
    EXPECT_NE(name.find("(deleted)"), std::string::npos) << name;

    ZuiCache::setMemoryLimit(m_limit);
    for (int t = 3; t >= 0; t--) {
        void* d = c.rPin(t, 1);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(holds(c, d, t + 10));
        EXPECT_FALSE(c.isDirty(t)) << "read back: the file holds the same";
        c.unpin(t, 1);
    }
    EXPECT_EQ(ZuiCache::bytesSwappedIn(), in + 4 * c.getTileBytes());
    // Clean tiles are dropped, not written again.
    squeeze();
    EXPECT_EQ(ZuiCache::bytesSwappedOut(), out + 4 * c.getTileBytes());
    EXPECT_FALSE(c.inMemory(0));
    ZuiCache::setMemoryLimit(m_limit);
    void* d = c.rPin(2, 1);
    EXPECT_TRUE(d && holds(c, d, 12));
    c.unpin(2, 1);
}

TEST_F(Cache, DestructionGivesBackMemoryAndSwap) {
    const size_t used = ZuiCache::cacheInUse(), swap = ZuiCache::swapInUse();
    {
        ZuiCache c(8, 8, 4, 4, 4);
        for (int t = 0; t < 4; t++) write(c, t, t);
        squeeze();
        ZuiCache::setMemoryLimit(m_limit);
        write(c, 1, 5);
        void* pinned = c.wPin(2, 1);
        ASSERT_NE(pinned, nullptr);
        EXPECT_EQ(ZuiCache::swapInUse(), swap + 4 * c.getTileBytes());
    }
    EXPECT_EQ(ZuiCache::cacheInUse(), used);
    EXPECT_EQ(ZuiCache::swapInUse(), swap);
}

TEST_F(Cache, ClearedSlotsAreReused) {
    ZuiCache c(4, 3, 8, 4, 1);
    const size_t swap = ZuiCache::swapInUse();
    write(c, 0, 1);
    squeeze();
    EXPECT_TRUE(c.hasSlot(0));
    c.clear(0);
    EXPECT_FALSE(c.hasSlot(0)) << "its slot waits for another tile";
    ZuiCache::setMemoryLimit(m_limit);
    write(c, 1, 2);
    squeeze();
    EXPECT_TRUE(c.hasSlot(1));
    EXPECT_EQ(ZuiCache::swapInUse(), swap + c.getTileBytes()) << "the file did not grow";
    ZuiCache::setMemoryLimit(m_limit);
    EXPECT_EQ(c.rPin(0, 1), nullptr) << "nobody swaps in a tile whose slot was given away";
    void* d = c.rPin(1, 1);
    EXPECT_TRUE(d && holds(c, d, 2));
    c.unpin(1, 1);

    // A cleared tile written again takes its own slot back while nobody has taken it.
    write(c, 2, 3);
    squeeze();
    c.clear(2);
    ZuiCache::setMemoryLimit(m_limit);
    write(c, 2, 4);
    EXPECT_TRUE(c.hasSlot(2));
    squeeze();
    EXPECT_EQ(ZuiCache::swapInUse(), swap + 2 * c.getTileBytes());
    ZuiCache::setMemoryLimit(m_limit);
    d = c.rPin(2, 1);
    EXPECT_TRUE(d && holds(c, d, 4));
    c.unpin(2, 1);
}

TEST_F(Cache, UpdatePinReadsBackSavedTilesOnly) {
    ZuiCache c(4, 2, 16, 4, 1);
    write(c, 0, 7);
    write(c, 1, 8);
    squeeze();
    c.clear(1);
    ZuiCache::setMemoryLimit(m_limit);
    const size_t in = ZuiCache::bytesSwappedIn();
    void* d = c.uPin(0, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(holds(c, d, 7)) << "saved contents come back to be changed";
    EXPECT_TRUE(c.isDirty(0));
    c.unpin(0, 1);
    EXPECT_EQ(ZuiCache::bytesSwappedIn(), in + c.getTileBytes());
    void* e = c.uPin(1, 1);
    ASSERT_NE(e, nullptr) << "a cleared tile gets a fresh block";
    EXPECT_EQ(ZuiCache::bytesSwappedIn(), in + c.getTileBytes());
    EXPECT_TRUE(c.hasSlot(1)) << "and its slot back";
    c.unpin(1, 1);
}

TEST_F(Cache, FlushDropsOnlyOwnTilesFarBehindTheMarker) {
    ZuiCache c(4, 40, 1, 4, 4), other(4, 4, 1, 4, 4);
    c.setMarker(0);
    write(c, 0, 0);
    other.setMarker(0);
    write(other, 0, 0);
    c.setMarker(11);
    write(c, 1, 1); // marker 11: 11 + 4 is not below 15
    c.setMarker(10);
    write(c, 2, 2); // marker 10: 14 is below 15
    void* pinned = c.wPin(3, 1);
    ASSERT_NE(pinned, nullptr);
    c.setMarker(15);
    c.flush();
    EXPECT_FALSE(c.inMemory(0));
    EXPECT_TRUE(c.inMemory(1));
    EXPECT_FALSE(c.inMemory(2));
    EXPECT_TRUE(c.inMemory(3)) << "pinned tiles are not on the list";
    EXPECT_TRUE(other.inMemory(0)) << "another cache's tile";
    EXPECT_EQ(ZuiCache::lruCount(), 2);
    c.setMarker(3, 0);
    c.unpin(3, 1); // unpinning gives the tile the cache's marker, 15
    c.flush();
    EXPECT_TRUE(c.inMemory(3));
}

TEST_F(Cache, FlushedTileDoesNotComeBackStale) {
    ZuiCache c(4, 4, 4, 4, 4);
    write(c, 0, 1);
    squeeze(); // the file holds the first contents
    ZuiCache::setMemoryLimit(m_limit);
    void* d = c.uPin(0, 1);
    ASSERT_NE(d, nullptr);
    fillTile(c, d, 2); // changed in memory only
    c.unpin(0, 1);
    c.setMarker(100);
    c.flush();
    EXPECT_EQ(c.rPin(0, 1), nullptr) << "the file's older contents are not handed out";
}

TEST_F(Cache, SwapFailures) {
    MessageCapture m;
    // Creation: the temporary directory does not exist.
    const char* old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/zu-cache-test", 1);
    {
        ZuiCache c(4, 4, 1, 4, 4);
        write(c, 0, 3);
        squeeze();
        EXPECT_TRUE(c.inMemory(0)) << "the tile stays in memory";
        EXPECT_TRUE(c.isDirty(0));
        EXPECT_NE(
            m.text().find("error: unable to create swap file: No such file or directory (2)\n"),
            std::string::npos)
            << m.text();
        ZuiCache::setMemoryLimit(m_limit);
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    // Writing: the file turns read-only.
    {
        ZuiCache c(4, 4, 1, 4, 1);
        write(c, 0, 4);
        squeeze();
        ASSERT_GE(c.getSwapFile(), 0);
        const int ro = open("/dev/null", O_RDONLY);
        ASSERT_GE(ro, 0);
        ASSERT_EQ(dup2(ro, c.getSwapFile()), c.getSwapFile());
        close(ro);
        ZuiCache::setMemoryLimit(m_limit);
        write(c, 1, 5);
        squeeze();
        EXPECT_TRUE(c.inMemory(1));
        EXPECT_TRUE(c.isDirty(1));
        EXPECT_EQ(ZuiCache::lruCount(), 1) << "still on the list";
        EXPECT_NE(m.text().find("error: failed to write to swap file: Bad file descriptor (9)\n"),
                  std::string::npos)
            << m.text();
        ZuiCache::setMemoryLimit(m_limit);
        void* d = c.rPin(1, 1);
        EXPECT_TRUE(d && holds(c, d, 5));
        c.unpin(1, 1);
    }

    // Reading: the file lost its contents.
    {
        ZuiCache c(4, 4, 1, 4, 1);
        write(c, 0, 6);
        squeeze();
        ASSERT_EQ(ftruncate(c.getSwapFile(), 0), 0);
        ZuiCache::setMemoryLimit(m_limit);
        const size_t used = ZuiCache::cacheInUse();
        EXPECT_EQ(c.rPin(0, 1), nullptr) << "the user computes the tile again";
        EXPECT_FALSE(c.inMemory(0));
        EXPECT_FALSE(c.hasSlot(0));
        EXPECT_EQ(ZuiCache::cacheInUse(), used);
        EXPECT_NE(m.text().find(
                      "internal error: failed to read from swap file: unexpected end of file\n"),
                  std::string::npos)
            << m.text();
        write(c, 0, 7); // computed again
        void* d = c.rPin(0, 1);
        EXPECT_TRUE(d && holds(c, d, 7));
        c.unpin(0, 1);
    }
}

// -----------------------------------------------------------------------------------------
// Statistics

// An amount as the statistics print it: megabytes, kilobytes or bytes to two decimals.
std::string amount(size_t n) {
    double x = double(n);
    const char* unit = "";
    if (n >= 1048576) {
        x /= 1048576;
        unit = "M";
    } else if (n >= 1024) {
        x /= 1024;
        unit = "K";
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%g%s", std::floor(x * 100 + 0.5) / 100, unit);
    return buf;
}

TEST_F(Cache, StatisticsLine) {
    ZuiCache c(64, 64, 4, 64, 16);
    for (int t = 0; t < 4; t++) write(c, t, t);
    squeeze();
    ZuiCache::setMemoryLimit(m_limit);
    void* d = c.rPin(1, 1);
    ASSERT_NE(d, nullptr);
    MessageCapture m;
    ZuiCache::stat();
    const std::string expected =
        "info: mem = " + amount(ZuiCache::cachePeak() + ZuiCache::plainInUse()) + " (" +
        amount(ZuiCache::cachePeak()) + "+" + amount(ZuiCache::plainInUse()) +
        "), swap = " + amount(ZuiCache::swapPeak()) +
        ", bswapi = " + amount(ZuiCache::bytesSwappedIn()) +
        ", bswapo = " + amount(ZuiCache::bytesSwappedOut()) +
        "\ninfo: mem in use = " + amount(ZuiCache::cacheInUse()) + "\n";
    EXPECT_EQ(m.text(), expected);
    EXPECT_TRUE(std::regex_match(
        m.text(), std::regex("info: mem = [0-9.]+[MK]? \\([0-9.]+[MK]?\\+[0-9.]+[MK]?\\), "
                             "swap = [0-9.]+[MK]?, bswapi = [0-9.]+[MK]?, bswapo = [0-9.]+[MK]?\n"
                             "info: mem in use = [0-9.]+[MK]?\n")))
        << m.text();
    c.unpin(1, 1);
}

} // namespace
