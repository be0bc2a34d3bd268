// The block pools. A pool's free list is threaded through its free blocks (each block's first
// word points at the next); an empty list is refilled with one chunk from the plain pool, cut
// into blocks in address order. Every pool shares one spin lock. With ZU_POOL_PASSTHROUGH
// (the address-sanitizer build) each block is its own malloc block so that overruns and uses
// after free are seen; the counts stay, only chunks are no longer taken.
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
// Cuts a new chunk into the free list; called with the pool lock held.
void refill(ZuiPAlloc* pool) {
    char* chunk = static_cast<char*>(ZuiMemPool::p_malloc(pool->chunkSize));
    size_t n = pool->chunkSize / pool->blockSize;
    for (size_t i = 0; i < n; i++) {
        void* next = i + 1 < n ? chunk + pool->blockSize * (i + 1) : nullptr;
        *reinterpret_cast<void**>(chunk + pool->blockSize * i) = next;
    }
    pool->freeList = chunk;
    pool->nChunk++;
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
        if (!pool->freeList) refill(pool);
        p = pool->freeList;
        pool->freeList = *static_cast<void**>(p);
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
