// The block pools. A pool's free list is threaded through the blocks given back (each block's
// first word points at the next); when it is empty the next block of the newest chunk is
// handed out, in address order, and a chunk used up is followed by a new one from the plain
// pool's memory that is never given back (ZuiMemPool::p_keep: regions cut in address order,
// which the system backs a stretch ahead of use in one call rather than a page fault for
// every 4 KB, in the pages the memory pool chose). A chunk's blocks are touched only when they are
// handed out, so a new chunk costs no pass over memory that may never be used. Every pool shares
// one spin lock. With ZU_POOL_PASSTHROUGH (the address-sanitizer build) each block is its own
// malloc block so that overruns and uses after free are seen; the counts stay, only chunks
// are no longer taken.
#include "ZuiPAlloc.h"

#include "ZuiLock.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <cstdlib>
#include <cstring>

namespace {

ZuiLockWord poolLock;

bool fromPool(const ZuiPAlloc* pool, size_t size) {
    return ((size + 7) & ~size_t(7)) == pool->blockSize;
}

#ifndef ZU_POOL_PASSTHROUGH
// The next block of the newest chunk, a new chunk first when it is used up; called with the
// pool lock held.
void* freshBlock(ZuiPAlloc* pool) {
    if (pool->fresh == pool->freshEnd) {
        char* chunk = static_cast<char*>(ZuiMemPool::p_keep(pool->chunkSize));
        pool->fresh = chunk;
        pool->freshEnd = chunk + pool->chunkSize / pool->blockSize * pool->blockSize;
        pool->nChunk++;
    }
    void* p = pool->fresh;
    pool->fresh += pool->blockSize;
    return p;
}
#endif

} // namespace

void* pa_allocate(ZuiPAlloc* pool, size_t size) {
    void* p;
    if (fromPool(pool, size)) {
#ifdef ZU_POOL_PASSTHROUGH
        p = malloc(size);
        if (!p) {
            ZuiSys::error("%Ememory allocation failed\n");
            ZuiSys::exit(1);
        }
        ZuiLockGuard g(poolLock);
        pool->nAlloc++;
#else
        ZuiLockGuard g(poolLock);
        if (pool->freeList) {
            p = pool->freeList;
            pool->freeList = *static_cast<void**>(p);
        } else {
            p = freshBlock(pool);
        }
        pool->nAlloc++;
#endif
    } else {
        p = ZuiMemPool::t_malloc(size);
    }
    if (pool->zeroFill) std::memset(p, 0, size);
    return p;
}

void pa_deallocate(ZuiPAlloc* pool, void* p, size_t size) {
    if (!p) return;
    if (!fromPool(pool, size)) {
        ZuiMemPool::t_free(p);
        return;
    }
#ifdef ZU_POOL_PASSTHROUGH
    free(p);
    ZuiLockGuard g(poolLock);
#else
    ZuiLockGuard g(poolLock);
    *static_cast<void**>(p) = pool->freeList;
    pool->freeList = p;
#endif
    pool->nAlloc--;
}

unsigned pa_count(const ZuiPAlloc* pool) {
    ZuiLockGuard g(poolLock);
    return pool->nAlloc;
}

void pa_stat(const ZuiPAlloc* pool, const char* label) {
    int n = int(pa_count(pool));
    ZuiSys::error("%D%s: %d object%s still allocated \n", label, n, n >= 2 ? "s" : "");
}
