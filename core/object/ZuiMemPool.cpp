// The counted memory pools and the limit of the cache pool.
//
// Each block carries its total size in an 8-byte header in front of the caller's memory; the
// pool totals are kept under one spin lock. Making room in the cache pool is done in two
// steps: under the pool lock the room maker chooses the tiles to evict, their bytes counted
// as on their way out; then, with the lock released, it writes them out and frees them.
#include "ZuiMemPool.h"

#include "ZuiSys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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

// Takes a block of `size` bytes (header included) from the C allocator and records its size.
void* newBlock(size_t size) {
    size_t* p = static_cast<size_t*>(malloc(size));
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

// One counted pool without a limit: the plain and temporary pools.
void* poolMalloc(size_t& used, size_t n) {
    size_t size = checkedBlockSize(n);
    {
        ZuiLockGuard g(lock);
        used += size;
    }
    return newBlock(size);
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

void* zeroed(void* block, size_t n) {
    memset(block, 0, n);
    return block;
}

// Charges n more bytes to the cache pool, first having the room maker evict unpinned tiles,
// least recently used first, until they fit under the limit or no tile is left to evict.
void charge(size_t n) {
    void* victims = nullptr;
    void (*evict)(void*) = nullptr;
    {
        ZuiLockGuard g(lock);
        // Tiles already on their way out count as gone.
        const size_t after = totals.cacheUsed - totals.evicting + n;
        if (after > memoryLimit && chooseFn) {
            victims = chooseFn(after - memoryLimit);
            evict = evictFn;
        }
        totals.cacheUsed += n;
        const size_t kept = totals.cacheUsed - totals.evicting;
        if (kept > totals.cachePeak) totals.cachePeak = kept;
    }
    if (victims) evict(victims);
}

size_t readCounter(const size_t& counter) {
    ZuiLockGuard g(lock);
    return counter;
}

} // namespace

void* ZuiMemPool::c_malloc(size_t n) {
    size_t size = checkedBlockSize(n);
    charge(size);
    return newBlock(size);
}

void* ZuiMemPool::c_calloc(size_t count, size_t size) {
    size_t n = checkedProduct(count, size);
    return zeroed(c_malloc(n), n);
}

void* ZuiMemPool::c_realloc(void* block, size_t n) {
    if (!block) return c_malloc(n);
    size_t oldSize = *header(block), size = checkedBlockSize(n);
    if (size == oldSize) return block;
    if (size > oldSize) {
        charge(size - oldSize);
    } else {
        ZuiLockGuard g(lock);
        totals.cacheUsed -= oldSize - size;
    }
    return resizeBlock(block, size);
}

void ZuiMemPool::c_free(void* block) {
    poolFree(totals.cacheUsed, block);
}

void* ZuiMemPool::p_malloc(size_t n) {
    return poolMalloc(totals.plainUsed, n);
}
void* ZuiMemPool::p_calloc(size_t count, size_t size) {
    size_t n = checkedProduct(count, size);
    return zeroed(p_malloc(n), n);
}
void* ZuiMemPool::p_realloc(void* block, size_t n) {
    return poolRealloc(totals.plainUsed, block, n);
}
void ZuiMemPool::p_free(void* block) {
    poolFree(totals.plainUsed, block);
}

void* ZuiMemPool::t_malloc(size_t n) {
    return poolMalloc(totals.tempUsed, n);
}
void* ZuiMemPool::t_calloc(size_t count, size_t size) {
    size_t n = checkedProduct(count, size);
    return zeroed(t_malloc(n), n);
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
    ZuiLockGuard g(lock);
    memoryLimit = bytes;
}

ZuiLockWord& ZuiMemPool::poolLock() {
    return lock;
}

ZuiMemPool::Counts& ZuiMemPool::counts() {
    return totals;
}

void ZuiMemPool::setRoomMaker(ChooseFn choose, EvictFn evict) {
    ZuiLockGuard g(lock);
    chooseFn = choose;
    evictFn = evict;
}
