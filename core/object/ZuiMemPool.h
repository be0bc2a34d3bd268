// The three counted memory pools that every layer allocates from, sharing one block format:
// the cache pool (c_), held under a memory limit; the plain pool (p_) for long-lived tables;
// and the temporary pool (t_) for short-lived working memory. None of them ever returns null:
// an allocation failure reports and ends the program, and so does a request whose size (a
// calloc product, or a size with its header and rounding) would pass the largest size.
//
// The cache pool is where the image core's tiled caches (ZuiCache, which derives from this
// class, so that ZuiCache::p_malloc and the others name the same pools) keep their tiles.
// When a cache-pool allocation would pass the limit, the pool asks the room maker that the
// tiled caches register: first, with the pool lock held, to choose tiles that free the
// missing bytes; then, with no lock held, to write those tiles out and free them. Until a
// tiled cache exists there is nothing to evict, and the pool simply grows past its limit.
//
// Cache-pool blocks of a tile's size or more that are freed are kept, up to a bound
// (keptLimit), for the next allocation of the same size: an operator that fills a frame's
// worth of tiles at each pass (the tile cache of Flip, the 65 x 65 cells of the warps, 17 KB
// at 8 bits) would otherwise have the C library give that memory back to the system when the
// pass drops its cache and take it again, zeroed page by page, at the next pass. Kept blocks
// count as free in the pool's totals; they are released first when the pool needs room under
// its limit, and by releaseKept. The sanitizer builds (ZU_POOL_PASSTHROUGH) keep nothing. A
// cache block from 256 KB to nearly 32 MB is cut from the pool's own regions (ZuiMemPool.cpp).
//
// Whether the pools' regions ask the system for huge pages is found once per process, by
// timing the first touch of a slab of each kind in the first region of two slabs or more (a
// frame's buffer; ZuiMemPool.cpp, choosePages): which costs less differs between machines by
// more than ten times either way. Until then, and always for the C allocator's blocks, pages
// are the system's small ones.
//
// The pool lock is a spin lock held for a few steps of bookkeeping only. It is taken after a
// tile's entry lock and before the tiled caches' LRU lock (ZuiCache.h).
#pragma once

#include "ZuiLock.h"
#include "ZuiThread.h"

#include <cstddef>

class ZuiMemPool {
public:
    // Every block is the request rounded up to a multiple of 8 plus an 8-byte header holding
    // the block's total size, so frees need only the pointer: a block of the C allocator, a
    // run of slots in one of the cache pool's regions, or a streamed block's own mapping
    // (c_mallocStreamed).
    static const size_t headerSize = 8;

    static void* c_malloc(size_t n);
    static void* c_calloc(size_t count, size_t size);
    static void* c_realloc(void* block, size_t n);
    static void c_free(void* block);
    // Cache-pool blocks for buffers that are filled and read through in order, and kept from
    // frame to frame (a file writer's deliveries): from slabBytes on, a mapping of their own,
    // kept whole when freed for the next block of its size. Counted as c_malloc counts; freed with
    // c_freeStreamed only. (Blocks that are read across rather than in order stay with c_malloc.)
    static void* c_mallocStreamed(size_t n);
    static void c_freeStreamed(void* block);

    static void* p_malloc(size_t n);
    static void* p_calloc(size_t count, size_t size);
    static void* p_realloc(void* block, size_t n);
    static void p_free(void* block);

    static void* t_malloc(size_t n);
    static void* t_calloc(size_t count, size_t size);
    static void* t_realloc(void* block, size_t n);
    static void t_free(void* block);

    // Plain-pool memory that is never given back (the chunks of the block pools, ZuiPAlloc.h),
    // aligned to 64 bytes and counted in the plain pool without a header. It is cut in address
    // order from regions of slabBytes aligned to their size, whose pages the system backs a
    // stretch ahead of what is handed out, in one call rather than a fault a page.
    static void* p_keep(size_t n);
    static constexpr size_t slabBytes = size_t(2) << 20;
    // A mapping of at least `bytes`, aligned to slabBytes, in the pages the pool's regions
    // take, for memory kept apart from the pools (the flipbook's frames): null when the
    // system has none; munmap of `bytes` gives it back. Like a region, it may be the one that
    // finds the page size.
    static void* mapApart(size_t bytes);
    // Whether the regions made from now on ask for huge pages (false until it is found).
    static bool regionsUseHugePages();

    // The total size of a block, header included, as the pools count it.
    static size_t blockSize(const void* block);
    // The block size that a request of n bytes makes.
    static size_t blockSizeFor(size_t n) { return ((n + 7) & ~size_t(7)) + headerSize; }
    // The header of a block: its total size, at the address the C allocator gave.
    static size_t* header(void* block) { return static_cast<size_t*>(block) - 1; }

    // Pool totals in bytes.
    static size_t cacheInUse();
    static size_t cachePeak();
    static size_t plainInUse();
    static size_t tempInUse();

    // The cache pool's limit in bytes (64 MiB until the cache.cacheMemory setting sets it).
    static size_t getMemoryLimit();
    static void setMemoryLimit(size_t bytes);

    // Freed cache-pool blocks of at least keptMinimum bytes are kept for reuse while the kept
    // bytes stay within keptLimit; cacheKept answers their bytes, releaseKept frees them all.
    // The bound holds a frame's largest working blocks: a resampler's ring of rows for a 2K
    // frame at eight workers takes 42 MB, which the C allocator maps apart, and freed past a
    // bound of 32 MB it came back as fresh pages every frame (a Move2D, Blur and Rotate job
    // took 210,000 page faults for ten frames at eight workers, and twice the time).
    static constexpr size_t keptMinimum = size_t(16) << 10;
    static constexpr size_t keptLimit = size_t(128) << 20;
    static size_t cacheKept();
    static void releaseKept();
    // Gives back a cache-pool block already taken off the pool's count (a tiled cache's tile
    // as the cache goes): kept as c_free keeps, or freed.
    static void giveBack(void* block);

    // The preferred size in bytes of one image request's buffer: 65536 per worker thread.
    static size_t getBestBufferSize() { return size_t(65536) * ZuiThread::m_nproc(); }

    // The pool totals, read and changed with the pool lock held. cacheUsed counts the tiles
    // chosen for eviction until their memory is freed; `evicting` is their bytes, so that
    // other allocators do not evict for the same room again.
    struct Counts {
        size_t cacheUsed = 0, cachePeak = 0, evicting = 0, plainUsed = 0, tempUsed = 0,
               cacheKept = 0;
    };

protected:
    // What follows serves the tiled caches, which keep their tiles in the cache pool.
    static ZuiLockWord& poolLock();
    static Counts& counts();

    // How the cache pool makes room. `choose` is called with the pool lock held and answers
    // the tiles it chose to free at least `need` bytes (null for none), their bytes added to
    // Counts::evicting; `evict` is called with its answer once no lock is held.
    typedef void* (*ChooseFn)(size_t need);
    typedef void (*EvictFn)(void* chosen);
    static void setRoomMaker(ChooseFn choose, EvictFn evict);
    // Frees a cache-pool block already taken off the pool's count (an evicted tile), never
    // keeping it: the room is what was wanted.
    static void release(void* block);
};
