// The counted memory pools and the limit of the cache pool.
//
// Each block carries its total size in an 8-byte header in front of the caller's memory; the
// pool totals are kept under one spin lock. Making room in the cache pool is done in two
// steps: under the pool lock the room maker chooses the tiles to evict, their bytes counted
// as on their way out; then, with the lock released, it writes them out and frees them.
// Freed large blocks of the cache pool are kept in a few size classes, bounded in bytes, and
// the next allocation of a size takes one back before asking the C allocator.
#include "ZuiMemPool.h"

#include "ZuiSys.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

namespace {

// The C allocator's bounds for the working memory that every layer takes and gives back strip
// after strip and frame after frame (the temporary pool's blocks, a resampler's rows, the
// buffers of vectors): set once, when the library loads, at the largest values the C library
// would reach by itself. Left to itself it maps every block of more than 128 KB on its own,
// and hands the top of a heap back to the system once 128 KB of it is free, raising both
// bounds only as it sees large mapped blocks freed; until then, and after any mix of sizes
// that frees a heap's top in one go, the next frame's blocks come back as fresh pages, cleared
// one by one, and unmapping a block interrupts every processor the process ran on. Blocks up
// to 32 MB (a 2K frame at 16 bits) now come from the heaps, and a heap keeps up to twice that
// free at its top for the next frame. A bound given in GLIBC_TUNABLES is left as given.
#ifdef __GLIBC__
[[maybe_unused]] const bool heapBounds = [] {
    const size_t mapped = size_t(4) * 1024 * 1024 * sizeof(long);
    const char* tunables = getenv("GLIBC_TUNABLES");
    if (!tunables || !strstr(tunables, "glibc.malloc.mmap_threshold"))
        mallopt(M_MMAP_THRESHOLD, int(mapped));
    if (!tunables || !strstr(tunables, "glibc.malloc.trim_threshold"))
        mallopt(M_TRIM_THRESHOLD, int(2 * mapped));
    return true;
}();
#endif

ZuiLockWord lock;
ZuiMemPool::Counts totals;
size_t memoryLimit = size_t(64) << 20;
// The room maker of the tiled caches (pool lock).
void* (*chooseFn)(size_t) = nullptr;
void (*evictFn)(void*) = nullptr;

[[noreturn]] void allocationFailed() {
    ZuiSys::error("%Ememory allocation failed\n");
    ZuiSys::exit(1);
    abort();
}

// The block size of a request of n bytes. Sizes may come straight from a file's header: a
// request so large that the rounding and the header would wrap past the largest size fails
// like any other allocation rather than making a block smaller than asked for.
size_t checkedBlockSize(size_t n) {
    if (n > SIZE_MAX - 7 - ZuiMemPool::headerSize) allocationFailed();
    return ZuiMemPool::blockSizeFor(n);
}

// The bytes of count elements of `size` bytes; a product past the largest size fails.
size_t checkedProduct(size_t count, size_t size) {
    size_t n;
    if (__builtin_mul_overflow(count, size, &n)) allocationFailed();
    return n;
}

// Takes a block of `size` bytes (header included) from the C allocator and records its size;
// `zero` has the allocator clear it (it clears only memory it hands out again: fresh pages of
// the system are zero already). Memory the C allocator hands out again keeps the pages it has.
void* newBlock(size_t size, bool zero = false) {
    size_t* p = static_cast<size_t*>(zero ? calloc(1, size) : malloc(size));
    if (!p) allocationFailed();
    *p = size;
    return p + 1;
}

void* resizeBlock(void* block, size_t size) {
    size_t* p = static_cast<size_t*>(realloc(ZuiMemPool::header(block), size));
    if (!p) allocationFailed();
    *p = size;
    return p + 1;
}

// Kept cache-pool blocks (pool lock): a few sizes, each with a list of free blocks linked
// through their first bytes. A size met when every class is taken is not kept.
struct KeptClass {
    size_t size = 0; // block size, header included; 0 for an unused class
    void* head = nullptr;
};
const int kKeptClasses = 8;
KeptClass kept[kKeptClasses];

void*& nextKept(void* block) {
    return *static_cast<void**>(block);
}

// A kept block of exactly `size` bytes, taken off its list; null when none (pool lock).
void* takeKept(size_t size) {
    for (KeptClass& k : kept) {
        if (k.size != size || !k.head) continue;
        void* block = k.head;
        k.head = nextKept(block);
        totals.cacheKept -= size;
        return block;
    }
    return nullptr;
}

// Keeps `block` when it is large, the bound allows and a class is free for its size (pool
// lock); false when it is to be freed.
bool keep(void* block) {
#ifdef ZU_POOL_PASSTHROUGH
    (void)block;
    return false;
#else
    const size_t size = *ZuiMemPool::header(block);
    if (size < ZuiMemPool::keptMinimum || totals.cacheKept + size > ZuiMemPool::keptLimit)
        return false;
    KeptClass* slot = nullptr;
    for (KeptClass& k : kept) {
        if (k.size == size) {
            slot = &k;
            break;
        }
        if (!slot && !k.head) slot = &k;
    }
    if (!slot) return false;
    slot->size = size;
    nextKept(block) = slot->head;
    slot->head = block;
    totals.cacheKept += size;
    return true;
#endif
}

// Streamed blocks of at least this size (header included) are mappings of their own; the
// sanitizer builds (ZU_POOL_PASSTHROUGH) leave every block to the C allocator, which checks
// them.
#ifdef ZU_POOL_PASSTHROUGH
constexpr size_t streamedMapped = SIZE_MAX;
#else
constexpr size_t streamedMapped = ZuiMemPool::slabBytes;
#endif

size_t pageRounded(size_t size) {
    return (size + 4095) & ~size_t(4095);
}

void unmapStreamed(size_t* header) {
    munmap(header, pageRounded(*header));
}

// Streamed blocks freed (pool lock): each mapping kept whole, headers and all, for the next
// streamed block of its size, so that a writer's buffers, freed as a file completes, are not
// mapped, faulted in and cleared again for the next file. Their bytes count as kept, and they
// go whenever the kept blocks go.
const int kStreamedKept = 4;
size_t* streamedKept[kStreamedKept];

// Everything kept, taken off the lists under the pool lock to be freed once it is gone: a
// chain of the kept cache blocks and one of the kept streamed mappings.
struct Taken {
    void* chain = nullptr;
    void* mapped = nullptr;
    bool regions = false; // the empty regions go too, but one
};

void unmapEmptyRegions();

Taken takeAllKept() {
    Taken t;
    for (KeptClass& k : kept) {
        while (void* block = k.head) {
            k.head = nextKept(block);
            nextKept(block) = t.chain;
            t.chain = block;
        }
        k.size = 0;
    }
    for (size_t*& h : streamedKept) {
        if (!h) continue;
        nextKept(h + 1) = t.mapped;
        t.mapped = h + 1;
        h = nullptr;
    }
    totals.cacheKept = 0;
    t.regions = true;
    return t;
}

void releaseBlock(size_t* header);

void freeTaken(const Taken& t) {
    for (void* block = t.chain; block;) {
        void* next = nextKept(block);
        releaseBlock(ZuiMemPool::header(block));
        block = next;
    }
    for (void* block = t.mapped; block;) {
        void* next = nextKept(block);
        unmapStreamed(ZuiMemPool::header(block));
        block = next;
    }
    if (t.regions) unmapEmptyRegions();
}

// One counted pool without a limit: the plain and temporary pools.
void* poolMalloc(size_t& used, size_t n, bool zero = false) {
    size_t size = checkedBlockSize(n);
    {
        ZuiLockGuard g(lock);
        used += size;
    }
    return newBlock(size, zero);
}

void* poolRealloc(size_t& used, void* block, size_t n) {
    if (!block) return poolMalloc(used, n);
    size_t oldSize = *ZuiMemPool::header(block), size = checkedBlockSize(n);
    {
        ZuiLockGuard g(lock);
        used += size - oldSize;
    }
    return resizeBlock(block, size);
}

void poolFree(size_t& used, void* block) {
    if (!block) return;
    size_t size = *ZuiMemPool::header(block);
    {
        ZuiLockGuard g(lock);
        used -= size;
    }
    free(ZuiMemPool::header(block));
}

// The region that p_keep cuts from (pool lock): its next free byte, the end of the stretch
// already backed by memory and its end.
char* keepNext = nullptr;
char* keepReady = nullptr;
char* keepEnd = nullptr;

// The stretch of a region that p_keep has the system back ahead of what it hands out. A first
// touch of a page costs many times the bytes it maps, and one call that backs a stretch costs
// less than the faults of its pages; memory cut in address order is used sooner or later, so
// at most this much waits unused.
constexpr size_t readyAhead = size_t(256) << 10;

// Has the system back [from, to) with memory now rather than page by page on first touch.
// Best effort: where the system cannot (an older kernel) the pages fault in as they are used.
void makeReady(char* from, char* to) {
#ifdef MADV_POPULATE_WRITE
    if (from < to) madvise(from, size_t(to - from), MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

// Whether new regions ask the system for huge pages: not known until the first region large
// enough to tell is made (pageChoiceProbing while one thread finds out), then kept for the
// life of the process. Regions made before then use the system's small pages.
enum PageChoice { pageChoiceUnknown, pageChoiceProbing, pageChoiceSmall, pageChoiceHuge };
std::atomic<int> pageChoice{pageChoiceUnknown};

// Seconds to touch every page of [from, from + bytes) for the first time, with huge pages
// asked for or not.
double timeFirstTouch(char* from, size_t bytes, bool huge) {
    const auto t0 = std::chrono::steady_clock::now();
    if (huge && madvise(from, bytes, MADV_HUGEPAGE) != 0) return 1e9;
    for (size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(from)[at] = 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Backs the first two slabs of a new region of at least that size, one with small pages and
// one with a huge page, and keeps whichever took less time for this region's rest and every
// region after it. What a first touch costs differs from one machine to another by more than
// ten times either way: on a virtual machine that backs guest memory only as it is first
// touched, a huge page came fresh from the host each time and took 5-10 ms, against 0.6 ms
// for the small pages of a slab; on one whose host maps each small page of the guest anew on
// its first use, the slab's small pages took 2.6 ms and its huge page 0.12 ms, and with huge
// pages the first frames of a render at eight workers took half the processor time. The slabs
// touched belong to the region, which a frame's buffers use anyway.
void choosePages(char* region, size_t bytes) {
    const size_t slab = ZuiMemPool::slabBytes;
    const double small = timeFirstTouch(region, slab, false);
    const double huge = timeFirstTouch(region + slab, slab, true);
    const bool useHuge = huge < small;
    if (useHuge) madvise(region + 2 * slab, bytes - 2 * slab, MADV_HUGEPAGE);
    pageChoice.store(useHuge ? pageChoiceHuge : pageChoiceSmall, std::memory_order_release);
}

// A new region of `bytes` (a multiple of the page size) aligned to slabBytes, or null when
// the system has no memory for it: mapped with room to spare, the spare head and tail unmapped
// again. Its pages are huge or small as the first region of two slabs or more found
// (choosePages), made by the caller unless it holds the pool lock (`mayProbe` false); until
// then they are small.
char* mapRegion(size_t bytes, bool mayProbe) {
    const size_t span = bytes + ZuiMemPool::slabBytes;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + ZuiMemPool::slabBytes - 1) & ~(ZuiMemPool::slabBytes - 1);
    const size_t head = aligned - start, tail = span - head - bytes;
    if (head) munmap(m, head);
    if (tail) munmap(reinterpret_cast<char*>(aligned + bytes), tail);
    char* region = reinterpret_cast<char*>(aligned);
    int choice = pageChoice.load(std::memory_order_acquire);
    if (choice == pageChoiceUnknown && mayProbe && bytes >= 2 * ZuiMemPool::slabBytes &&
        pageChoice.compare_exchange_strong(choice, pageChoiceProbing))
        choosePages(region, bytes);
    else if (choice == pageChoiceHuge)
        madvise(region, bytes, MADV_HUGEPAGE);
    return region;
}

// mapRegion for the pools, whose callers cannot do without.
char* newRegion(size_t bytes, bool mayProbe) {
    char* region = mapRegion(bytes, mayProbe);
    if (!region) allocationFailed();
    return region;
}

// Cache blocks from 256 KB to nearly a region's 32 MB (a warp's band of cells, a file writer's
// delivery at one worker, a filter's window, a reader's 2K frame) come from regions of their
// own, mapped apart from the C allocator's heaps, so that the next frame's blocks take the
// memory the last frame's left, already backed. A region is cut in slots; a block
// takes the first run of free slots that holds it, in the first region (in the pool's table) that
// has one, and gives them back when freed. A region whose blocks are all freed stays mapped for
// the next blocks while no more than two are so (kEmptyRegionsKept), and is unmapped otherwise
// or when the kept blocks are released. The sanitizer builds
// (ZU_POOL_PASSTHROUGH) leave every block to the C allocator, which checks them.
#ifdef ZU_POOL_PASSTHROUGH
constexpr size_t regionBlockMin = SIZE_MAX;
#else
constexpr size_t regionBlockMin = ZuiMemPool::slabBytes / 8;
#endif
constexpr size_t slotBytes = size_t(64) << 10;
constexpr size_t regionBytes = 16 * ZuiMemPool::slabBytes;
constexpr size_t regionBlockMax = regionBytes - slotBytes;
constexpr int slotsPerRegion = int(regionBytes / slotBytes);

struct BlockRegion {
    char* base = nullptr;
    uint64_t taken[slotsPerRegion / 64] = {};
    int takenSlots = 0;

    bool isTaken(int i) const { return (taken[i >> 6] >> (i & 63)) & 1; }
    void mark(int first, int count, bool on) {
        for (int i = first; i < first + count; i++) {
            const uint64_t bit = uint64_t(1) << (i & 63);
            taken[i >> 6] = on ? taken[i >> 6] | bit : taken[i >> 6] & ~bit;
        }
        takenSlots += on ? count : -count;
    }
    // The first slot of the first run of `count` free slots, or -1.
    int freeRun(int count) const {
        for (int i = 0, run = 0; i < slotsPerRegion; i++) {
            run = isTaken(i) ? 0 : run + 1;
            if (run == count) return i - count + 1;
        }
        return -1;
    }
};
const int kBlockRegions = 64;
// Regions whose blocks are all freed stay mapped, up to this many, for the next blocks: the
// operators of one frame free their regions before the next operator or frame takes its own,
// and a region unmapped and mapped again comes back as fresh pages, faulted in one by one (in
// a process rendering the warps and filters in turn, Move2D took 55 ms a frame in place of
// 27). Kept blocks released (releaseKept, a lower memory limit, a cache pool over its limit)
// take all of them back but one.
const int kEmptyRegionsKept = 2;
BlockRegion blockRegions[kBlockRegions];

int slotsFor(size_t size) {
    return int((size + slotBytes - 1) / slotBytes);
}

// The region holding `header`, or -1 (pool lock).
int regionOf(const void* header) {
    const char* p = static_cast<const char*>(header);
    for (int i = 0; i < kBlockRegions; i++) {
        const BlockRegion& r = blockRegions[i];
        if (r.base && p >= r.base && p < r.base + regionBytes) return i;
    }
    return -1;
}

// Blocks start at one of these offsets into their first slot, in turn: blocks that all began
// at a slot's start would share the same low address bits, so that rows at the same place in
// two of them (a filter's input and output) compete for the same cache sets, and a load that
// follows a store 4 KB apart waits for it.
const int kColours = 16;
constexpr size_t colourStep = 4096 + 64;
unsigned nextColour = 0;
// The largest block and offset still fit an empty region.
static_assert((kColours - 1) * colourStep < slotBytes, "a block's offset stays in its first slot");

// `size` bytes from the first region with room for them, or null (pool lock).
size_t* cutFromRegions(size_t size) {
    const size_t offset = (nextColour % kColours) * colourStep;
    const int count = slotsFor(offset + size);
    for (BlockRegion& r : blockRegions) {
        if (!r.base) continue;
        const int at = r.freeRun(count);
        if (at < 0) continue;
        r.mark(at, count, true);
        nextColour++;
        return reinterpret_cast<size_t*>(r.base + size_t(at) * slotBytes + offset);
    }
    return nullptr;
}

// Unmaps every region whose blocks are all freed, but the first of them.
void unmapEmptyRegions() {
    char* unmap[kBlockRegions];
    int n = 0;
    {
        ZuiLockGuard g(lock);
        bool first = true;
        for (BlockRegion& r : blockRegions) {
            if (!r.base || r.takenSlots != 0) continue;
            if (first) {
                first = false;
                continue;
            }
            unmap[n++] = r.base;
            r = BlockRegion();
        }
    }
    for (int i = 0; i < n; i++) munmap(unmap[i], regionBytes);
}

// A block of `size` bytes (header included) from a region, or null when the regions are all
// taken and the table holds no more: the C allocator's then.
size_t* regionBlock(size_t size) {
    {
        ZuiLockGuard g(lock);
        if (size_t* p = cutFromRegions(size)) return p;
    }
    // Mapped outside the pool lock, which guards bookkeeping only.
    char* made = newRegion(regionBytes, true);
    size_t* p = nullptr;
    {
        ZuiLockGuard g(lock);
        // Another thread may have freed or made room meanwhile: that room is taken first.
        p = cutFromRegions(size);
        if (!p)
            for (BlockRegion& r : blockRegions)
                if (!r.base) {
                    r.base = made;
                    made = nullptr;
                    p = cutFromRegions(size);
                    break;
                }
    }
    if (made) munmap(made, regionBytes);
    return p;
}

// Whether a block of `size` bytes may come from a region: blocks of other sizes never do
// (a region's block keeps its size: c_realloc moves it).
bool regionSize(size_t size) {
    return size >= regionBlockMin && size < regionBlockMax;
}

// Gives a block's memory back to where it came from: its region, or the C allocator.
void releaseBlock(size_t* header) {
    if (!regionSize(*header)) {
        free(header);
        return;
    }
    char* unmap = nullptr;
    {
        ZuiLockGuard g(lock);
        const int i = regionOf(header);
        if (i >= 0) {
            BlockRegion& r = blockRegions[i];
            const size_t at = size_t(reinterpret_cast<char*>(header) - r.base);
            r.mark(int(at / slotBytes), slotsFor(at % slotBytes + *header), false);
            if (r.takenSlots == 0) {
                int empty = 0;
                for (int k = 0; k < kBlockRegions; k++)
                    if (k != i && blockRegions[k].base && blockRegions[k].takenSlots == 0) empty++;
                if (empty >= kEmptyRegionsKept) {
                    unmap = r.base;
                    r = BlockRegion();
                }
            }
            header = nullptr;
        }
    }
    if (unmap) munmap(unmap, regionBytes);
    if (header) free(header);
}

// A cache block of `size` bytes (header included): from a region when its size is one the
// regions take and one has room, else from the C allocator.
void* cacheBlock(size_t size) {
    if (regionSize(size))
        if (size_t* p = regionBlock(size)) {
            *p = size;
            return p + 1;
        }
    return newBlock(size);
}

void* zeroed(void* block, size_t n) {
    memset(block, 0, n);
    return block;
}

// Charges n more bytes to the cache pool, first having the room maker evict unpinned tiles,
// least recently used first, until they fit under the limit or no tile is left to evict.
// A kept block of that size is taken instead of a new one when there is one (`reuse`); kept
// blocks are released before any tile is evicted.
void* charge(size_t n, bool reuse) {
    void* victims = nullptr;
    void (*evict)(void*) = nullptr;
    Taken released;
    void* block = nullptr;
    {
        ZuiLockGuard g(lock);
        if (reuse) block = takeKept(n);
        // Tiles already on their way out count as gone.
        const size_t after = totals.cacheUsed - totals.evicting + n;
        if (after + totals.cacheKept > memoryLimit) released = takeAllKept();
        if (after > memoryLimit && chooseFn) {
            victims = chooseFn(after - memoryLimit);
            evict = evictFn;
        }
        totals.cacheUsed += n;
        const size_t held = totals.cacheUsed - totals.evicting;
        if (held > totals.cachePeak) totals.cachePeak = held;
    }
    freeTaken(released);
    if (victims) evict(victims);
    return block;
}

size_t readCounter(const size_t& counter) {
    ZuiLockGuard g(lock);
    return counter;
}

} // namespace

void* ZuiMemPool::c_malloc(size_t n) {
    size_t size = checkedBlockSize(n);
    if (void* block = charge(size, true)) return block;
    return cacheBlock(size);
}

void* ZuiMemPool::c_calloc(size_t count, size_t size) {
    size_t n = checkedProduct(count, size);
    return zeroed(c_malloc(n), n);
}

void* ZuiMemPool::c_realloc(void* block, size_t n) {
    if (!block) return c_malloc(n);
    size_t oldSize = *header(block), size = checkedBlockSize(n);
    if (size == oldSize) return block;
    bool inRegion = false;
    if (size > oldSize) {
        charge(size - oldSize, false);
    } else {
        ZuiLockGuard g(lock);
        totals.cacheUsed -= oldSize - size;
    }
    if (regionSize(oldSize)) {
        ZuiLockGuard g(lock);
        inRegion = regionOf(header(block)) >= 0;
    }
    if (!inRegion) return resizeBlock(block, size);
    // A region's block moves to a new block of the new size.
    void* moved = cacheBlock(size);
    std::memcpy(moved, block, std::min(size, oldSize) - headerSize);
    releaseBlock(header(block));
    return moved;
}

void ZuiMemPool::c_free(void* block) {
    if (!block) return;
    {
        ZuiLockGuard g(lock);
        totals.cacheUsed -= *header(block);
        if (keep(block)) return;
    }
    releaseBlock(header(block));
}

void* ZuiMemPool::mapApart(size_t bytes) {
    return bytes > SIZE_MAX - 2 * slabBytes ? nullptr : mapRegion(pageRounded(bytes), true);
}

bool ZuiMemPool::regionsUseHugePages() {
    return pageChoice.load(std::memory_order_acquire) == pageChoiceHuge;
}

void* ZuiMemPool::c_mallocStreamed(size_t n) {
    const size_t size = checkedBlockSize(n);
    if (size < streamedMapped) return c_malloc(n);
    size_t* p = nullptr;
    {
        ZuiLockGuard g(lock);
        for (size_t*& h : streamedKept)
            if (h && *h == size) {
                p = h;
                h = nullptr;
                totals.cacheKept -= size;
                break;
            }
    }
    charge(size, false);
    if (p) return p + 1;
    p = reinterpret_cast<size_t*>(newRegion(pageRounded(size), true));
    *p = size;
    return p + 1;
}

void ZuiMemPool::c_freeStreamed(void* block) {
    if (!block) return;
    size_t* h = header(block);
    const size_t size = *h;
    if (size < streamedMapped) {
        c_free(block);
        return;
    }
    {
        ZuiLockGuard g(lock);
        totals.cacheUsed -= size;
        if (totals.cacheUsed + totals.cacheKept + size <= memoryLimit)
            for (size_t*& k : streamedKept)
                if (!k) {
                    k = h;
                    totals.cacheKept += size;
                    return;
                }
    }
    unmapStreamed(h);
}

void ZuiMemPool::giveBack(void* block) {
    {
        ZuiLockGuard g(lock);
        if (keep(block)) return;
    }
    releaseBlock(header(block));
}

void* ZuiMemPool::p_malloc(size_t n) {
    return poolMalloc(totals.plainUsed, n);
}
void* ZuiMemPool::p_calloc(size_t count, size_t size) {
    return poolMalloc(totals.plainUsed, checkedProduct(count, size), true);
}
void* ZuiMemPool::p_realloc(void* block, size_t n) {
    return poolRealloc(totals.plainUsed, block, n);
}
void ZuiMemPool::p_free(void* block) {
    poolFree(totals.plainUsed, block);
}

void* ZuiMemPool::p_keep(size_t n) {
    if (n > SIZE_MAX - slabBytes) allocationFailed();
    const size_t size = (n + 63) & ~size_t(63);
    char* p;
    char* readyFrom = nullptr;
    char* readyTo = nullptr;
    {
        ZuiLockGuard g(lock);
        // The rest of a region too small for the request is left unused (at most a chunk).
        if (size_t(keepEnd - keepNext) < size) {
            const size_t bytes = (size + slabBytes - 1) & ~(slabBytes - 1);
            keepNext = keepReady = newRegion(bytes, false);
            keepEnd = keepNext + bytes;
        }
        p = keepNext;
        keepNext += size;
        totals.plainUsed += size;
        // Once what is handed out reaches past the backed stretch, the next one is backed:
        // whole stretches of readyAhead bytes, up to the region's end.
        if (keepNext > keepReady) {
            readyFrom = keepReady;
            const size_t need = size_t(keepNext - keepReady);
            const size_t ahead = (need + readyAhead - 1) / readyAhead * readyAhead;
            keepReady += std::min(ahead, size_t(keepEnd - keepReady));
            readyTo = keepReady;
        }
    }
    // Outside the pool lock, which guards bookkeeping only: backing memory is a call into the
    // system. A block of the stretch that another thread takes and touches meanwhile simply
    // faults in.
    makeReady(readyFrom, readyTo);
    return p;
}

void* ZuiMemPool::t_malloc(size_t n) {
    return poolMalloc(totals.tempUsed, n);
}
void* ZuiMemPool::t_calloc(size_t count, size_t size) {
    return poolMalloc(totals.tempUsed, checkedProduct(count, size), true);
}
void* ZuiMemPool::t_realloc(void* block, size_t n) {
    return poolRealloc(totals.tempUsed, block, n);
}
void ZuiMemPool::t_free(void* block) {
    poolFree(totals.tempUsed, block);
}

size_t ZuiMemPool::blockSize(const void* block) {
    return static_cast<const size_t*>(block)[-1];
}

size_t ZuiMemPool::cacheInUse() {
    return readCounter(totals.cacheUsed);
}
size_t ZuiMemPool::cachePeak() {
    return readCounter(totals.cachePeak);
}
size_t ZuiMemPool::plainInUse() {
    return readCounter(totals.plainUsed);
}
size_t ZuiMemPool::tempInUse() {
    return readCounter(totals.tempUsed);
}
size_t ZuiMemPool::getMemoryLimit() {
    return readCounter(memoryLimit);
}

void ZuiMemPool::setMemoryLimit(size_t bytes) {
    Taken released;
    {
        ZuiLockGuard g(lock);
        memoryLimit = bytes;
        released = takeAllKept();
    }
    freeTaken(released);
}

size_t ZuiMemPool::cacheKept() {
    return readCounter(totals.cacheKept);
}

void ZuiMemPool::releaseKept() {
    Taken released;
    {
        ZuiLockGuard g(lock);
        released = takeAllKept();
    }
    freeTaken(released);
}

ZuiLockWord& ZuiMemPool::poolLock() {
    return lock;
}

ZuiMemPool::Counts& ZuiMemPool::counts() {
    return totals;
}

void ZuiMemPool::release(void* block) {
    if (block) releaseBlock(header(block));
}

void ZuiMemPool::setRoomMaker(ChooseFn choose, EvictFn evict) {
    ZuiLockGuard g(lock);
    chooseFn = choose;
    evictFn = evict;
}
