// The static side of the memory manager: the three counted pools. Each block carries its
// total size in an 8-byte header in front of the caller's memory; the pool totals are kept
// under one spin lock. The tiled caches that the cache pool evicts to make room are built on
// top of this with the image cache.
#include "ZuiCache.h"

#include "ZuiLock.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

ZuiLockWord poolLock;
size_t cacheUsed, cacheMax, plainUsed, tempUsed;
size_t swapMax, swapIn, swapOut;
size_t memoryLimit = 64u << 20;

[[noreturn]] void allocationFailed() {
    ZuiSys::error("%Ememory allocation failed\n");
    ZuiSys::exit(1);
    abort();
}

// Takes a block of `size` bytes (header included) from the C allocator and records its size.
void* newBlock(size_t size) {
    size_t* p = static_cast<size_t*>(malloc(size));
    if (!p) allocationFailed();
    *p = size;
    return p + 1;
}

size_t* header(void* block) {
    return static_cast<size_t*>(block) - 1;
}

void* resizeBlock(void* block, size_t size) {
    size_t* p = static_cast<size_t*>(realloc(header(block), size));
    if (!p) allocationFailed();
    *p = size;
    return p + 1;
}

// One counted pool without a limit: the plain and temporary pools.
void* poolMalloc(size_t& used, size_t n) {
    size_t size = ZuiCache::blockSizeFor(n);
    {
        ZuiLockGuard g(poolLock);
        used += size;
    }
    return newBlock(size);
}

void* poolRealloc(size_t& used, void* block, size_t n) {
    if (!block) return poolMalloc(used, n);
    size_t oldSize = *header(block), size = ZuiCache::blockSizeFor(n);
    {
        ZuiLockGuard g(poolLock);
        used += size - oldSize;
    }
    return resizeBlock(block, size);
}

void poolFree(size_t& used, void* block) {
    if (!block) return;
    size_t size = *header(block);
    {
        ZuiLockGuard g(poolLock);
        used -= size;
    }
    free(header(block));
}

void* zeroed(void* block, size_t n) {
    memset(block, 0, n);
    return block;
}

// Amounts in the statistics: megabytes, kilobytes or bytes, rounded to two decimals.
void scale(size_t amount, double& value, const char*& unit) {
    double x = double(amount);
    unit = "";
    if (amount >= 1048576) {
        x /= 1048576;
        unit = "M";
    } else if (amount >= 1024) {
        x /= 1024;
        unit = "K";
    }
    value = std::floor(x * 100 + 0.5) / 100;
}

} // namespace

void* ZuiCache::c_malloc(size_t n) {
    size_t size = blockSizeFor(n);
    {
        ZuiLockGuard g(poolLock);
        cacheUsed += size;
        if (cacheUsed > cacheMax) cacheMax = cacheUsed;
    }
    return newBlock(size);
}

void* ZuiCache::c_calloc(size_t count, size_t size) {
    return zeroed(c_malloc(count * size), count * size);
}

void* ZuiCache::c_realloc(void* block, size_t n) {
    if (!block) return c_malloc(n);
    size_t oldSize = *header(block), size = blockSizeFor(n);
    if (size == oldSize) return block;
    {
        ZuiLockGuard g(poolLock);
        cacheUsed += size - oldSize;
        if (cacheUsed > cacheMax) cacheMax = cacheUsed;
    }
    return resizeBlock(block, size);
}

void ZuiCache::c_free(void* block) {
    poolFree(cacheUsed, block);
}

void* ZuiCache::p_malloc(size_t n) {
    return poolMalloc(plainUsed, n);
}
void* ZuiCache::p_calloc(size_t count, size_t size) {
    return zeroed(p_malloc(count * size), count * size);
}
void* ZuiCache::p_realloc(void* block, size_t n) {
    return poolRealloc(plainUsed, block, n);
}
void ZuiCache::p_free(void* block) {
    poolFree(plainUsed, block);
}

void* ZuiCache::t_malloc(size_t n) {
    return poolMalloc(tempUsed, n);
}
void* ZuiCache::t_calloc(size_t count, size_t size) {
    return zeroed(t_malloc(count * size), count * size);
}
void* ZuiCache::t_realloc(void* block, size_t n) {
    return poolRealloc(tempUsed, block, n);
}
void ZuiCache::t_free(void* block) {
    poolFree(tempUsed, block);
}

size_t ZuiCache::blockSize(const void* block) {
    return static_cast<const size_t*>(block)[-1];
}

static size_t readCounter(const size_t& counter) {
    ZuiLockGuard g(poolLock);
    return counter;
}

size_t ZuiCache::cacheInUse() {
    return readCounter(cacheUsed);
}
size_t ZuiCache::cachePeak() {
    return readCounter(cacheMax);
}
size_t ZuiCache::plainInUse() {
    return readCounter(plainUsed);
}
size_t ZuiCache::tempInUse() {
    return readCounter(tempUsed);
}
size_t ZuiCache::getMemoryLimit() {
    return readCounter(memoryLimit);
}

void ZuiCache::setMemoryLimit(size_t bytes) {
    ZuiLockGuard g(poolLock);
    memoryLimit = bytes;
}

void ZuiCache::stat() {
    size_t used, peak, plain, smax, sin, sout;
    {
        ZuiLockGuard g(poolLock);
        used = cacheUsed, peak = cacheMax, plain = plainUsed;
        smax = swapMax, sin = swapIn, sout = swapOut;
    }
    double v[6];
    const char* u[6];
    scale(peak + plain, v[0], u[0]);
    scale(peak, v[1], u[1]);
    scale(plain, v[2], u[2]);
    scale(smax, v[3], u[3]);
    scale(sin, v[4], u[4]);
    scale(sout, v[5], u[5]);
    ZuiSys::error("%Imem = %g%s (%g%s+%g%s), swap = %g%s, bswapi = %g%s, bswapo = %g%s\n", v[0],
                  u[0], v[1], u[1], v[2], u[2], v[3], u[3], v[4], u[4], v[5], u[5]);
    if (used) {
        scale(used, v[0], u[0]);
        ZuiSys::error("%Imem in use = %g%s\n", v[0], u[0]);
    }
}
