// The memory manager: the three counted pools, the limit of the cache pool with the making of
// room, and the tiled caches with their pins, the least-recently-used list of unpinned tiles
// and the swap files.
//
// Each block carries its total size in an 8-byte header in front of the caller's memory; the
// pool totals are kept under one spin lock. The LRU list is circular around a sentinel entry;
// the tile at its head is the least recently unpinned. A swap file is made the first time a
// tile of its cache goes out, through the system's temporary-file service (created with mode
// 0600 and unlinked at once, so it has no name), and lives until the cache is destroyed;
// slots of cleared tiles are reused before the file grows.
#include "ZuiCache.h"

#include "ZuiSys.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

typedef ZuiCache::ZuiCacheEntry Entry;

namespace {

ZuiLockWord poolLock, lruLock;
size_t cacheUsed, cacheMax, plainUsed, tempUsed;
size_t memoryLimit = size_t(64) << 20;
// Swap totals change under the swap locks of several caches: they are atomic.
std::atomic<size_t> swapUsed{0}, swapMax{0}, swapRead{0}, swapWritten{0};

// The LRU list's sentinel, linked to itself by the first tiled cache made.
Entry lru;

[[noreturn]] void allocationFailed() {
    ZuiSys::error("%Ememory allocation failed\n");
    ZuiSys::exit(1);
    abort();
}

// The block size of a request of n bytes. Sizes may come straight from a file's header: a
// request so large that the rounding and the header would wrap past the largest size fails
// like any other allocation rather than making a block smaller than asked for.
size_t checkedBlockSize(size_t n) {
    if (n > SIZE_MAX - 7 - ZuiCache::headerSize) allocationFailed();
    return ZuiCache::blockSizeFor(n);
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

size_t* header(void* block) {
    return static_cast<size_t*>(block) - 1;
}

void* resizeBlock(void* block, size_t size) {
    size_t* p = static_cast<size_t*>(realloc(header(block), size));
    if (!p) allocationFailed();
    *p = size;
    return p + 1;
}

void raise(size_t& peak, size_t v) {
    if (v > peak) peak = v;
}

void raise(std::atomic<size_t>& peak, size_t v) {
    size_t p = peak.load(std::memory_order_relaxed);
    while (v > p && !peak.compare_exchange_weak(p, v, std::memory_order_relaxed)) {
    }
}

// One counted pool without a limit: the plain and temporary pools.
void* poolMalloc(size_t& used, size_t n) {
    size_t size = checkedBlockSize(n);
    {
        ZuiLockGuard g(poolLock);
        used += size;
    }
    return newBlock(size);
}

void* poolRealloc(size_t& used, void* block, size_t n) {
    if (!block) return poolMalloc(used, n);
    size_t oldSize = *header(block), size = checkedBlockSize(n);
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

// The LRU list; the LRU lock is held.

void unlink(Entry* e) {
    if (!e->next) return;
    e->prev->next = e->next;
    e->next->prev = e->prev;
    e->next = e->prev = nullptr;
}

void append(Entry* e) {
    e->prev = lru.prev;
    e->next = &lru;
    lru.prev->next = e;
    lru.prev = e;
}

bool lruEmpty() {
    return !lru.next || lru.next == &lru;
}

const char* systemError(int err) {
    return err ? strerror(err) : "unexpected end of file";
}

} // namespace

// -----------------------------------------------------------------------------------------
// The pools

void* ZuiCache::c_malloc(size_t n) {
    size_t size = checkedBlockSize(n);
    {
        ZuiLockGuard g(poolLock);
        if (cacheUsed + size > memoryLimit) makeRoom(size);
        cacheUsed += size;
        raise(cacheMax, cacheUsed);
    }
    return newBlock(size);
}

void* ZuiCache::c_calloc(size_t count, size_t size) {
    size_t n = checkedProduct(count, size);
    return zeroed(c_malloc(n), n);
}

void* ZuiCache::c_realloc(void* block, size_t n) {
    if (!block) return c_malloc(n);
    size_t oldSize = *header(block), size = checkedBlockSize(n);
    if (size == oldSize) return block;
    {
        ZuiLockGuard g(poolLock);
        if (size > oldSize && cacheUsed + (size - oldSize) > memoryLimit) makeRoom(size - oldSize);
        cacheUsed += size - oldSize;
        raise(cacheMax, cacheUsed);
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
    size_t n = checkedProduct(count, size);
    return zeroed(p_malloc(n), n);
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
    size_t n = checkedProduct(count, size);
    return zeroed(t_malloc(n), n);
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
size_t ZuiCache::swapInUse() {
    return swapUsed.load();
}
size_t ZuiCache::swapPeak() {
    return swapMax.load();
}
size_t ZuiCache::bytesSwappedIn() {
    return swapRead.load();
}
size_t ZuiCache::bytesSwappedOut() {
    return swapWritten.load();
}
size_t ZuiCache::getMemoryLimit() {
    return readCounter(memoryLimit);
}

void ZuiCache::setMemoryLimit(size_t bytes) {
    ZuiLockGuard g(poolLock);
    memoryLimit = bytes;
}

int ZuiCache::lruCount() {
    ZuiLockGuard g(lruLock);
    int n = 0;
    if (lru.next)
        for (Entry* e = lru.next; e != &lru; e = e->next) n++;
    return n;
}

void ZuiCache::stat() {
    size_t used, peak, plain;
    {
        ZuiLockGuard g(poolLock);
        used = cacheUsed, peak = cacheMax, plain = plainUsed;
    }
    double v[6];
    const char* u[6];
    scale(peak + plain, v[0], u[0]);
    scale(peak, v[1], u[1]);
    scale(plain, v[2], u[2]);
    scale(swapMax.load(), v[3], u[3]);
    scale(swapRead.load(), v[4], u[4]);
    scale(swapWritten.load(), v[5], u[5]);
    ZuiSys::error("%Imem = %g%s (%g%s+%g%s), swap = %g%s, bswapi = %g%s, bswapo = %g%s\n", v[0],
                  u[0], v[1], u[1], v[2], u[2], v[3], u[3], v[4], u[4], v[5], u[5]);
    if (used) {
        scale(used, v[0], u[0]);
        ZuiSys::error("%Imem in use = %g%s\n", v[0], u[0]);
    }
}

// -----------------------------------------------------------------------------------------
// Making room

void ZuiCache::makeRoom(size_t r) {
    ZuiLockGuard g(lruLock);
    if (lruEmpty()) return;
    for (Entry *e = lru.next, *next; cacheUsed + r > memoryLimit && e != &lru; e = next) {
        next = e->next;
        // A tile whose entry lock is taken is being pinned or unpinned: passed over.
        if (ZuiLock::attempt(e->lock) != 0) continue;
        if (e->pins == 0 && e->data) {
            if (e->dirty)
                e->owner->swapOut(e);
            else
                dropData(e);
        }
        ZuiLock::release(e->lock);
    }
}

void ZuiCache::dropData(Entry* e) {
    cacheUsed -= *header(e->data);
    free(header(e->data));
    e->data = nullptr;
    unlink(e);
}

// Pool, LRU and entry locks held.
bool ZuiCache::swapOut(Entry* e) {
    ZuiLockGuard s(m_swapLock);
    if (e->swapOffset < 0) {
        if (m_swapFd < 0) {
            const int fd = ZuiSys::tmpfile(nullptr, "zuc");
            if (fd < 0) {
                const int err = errno;
                ZuiSys::error("%Eunable to create swap file: %s (%d)\n", systemError(err), err);
                return false;
            }
            m_swapFd = fd;
            m_swapPos = m_swapEnd = 0;
        }
        if (Entry* r = m_released) {
            // a cleared tile's slot: that tile is left without one
            m_released = r->nextReleased;
            r->nextReleased = nullptr;
            r->released = false;
            e->swapOffset = ~r->swapOffset;
            r->swapOffset = -1;
        } else {
            e->swapOffset = m_swapEnd;
            m_swapEnd += int64_t(m_tileBytes);
            raise(swapMax, swapUsed.fetch_add(m_tileBytes) + m_tileBytes);
        }
    }
    const int64_t slot = e->swapOffset;
    errno = 0;
    bool ok = m_swapPos == slot || lseek(m_swapFd, off_t(slot), SEEK_SET) == off_t(slot);
    ok = ok && ZuiSys::write(m_swapFd, e->data, m_tileBytes) == m_tileBytes;
    if (!ok) {
        const int err = errno;
        ZuiSys::error("%Efailed to write to swap file: %s (%d)\n", systemError(err), err);
        m_swapPos = lseek(m_swapFd, 0, SEEK_CUR);
        return false;
    }
    e->dirty = false;
    m_swapPos = slot + int64_t(m_tileBytes);
    swapWritten.fetch_add(m_tileBytes);
    dropData(e);
    return true;
}

// Entry lock held. A tile that cannot be read back is dropped and its slot freed, so that
// its user computes it again rather than working on half-read contents.
bool ZuiCache::swapIn(Entry* e, int64_t slot) {
    if (!e->data) e->data = c_malloc(m_tileBytes);
    bool ok;
    int err = 0;
    {
        ZuiLockGuard s(m_swapLock);
        errno = 0;
        ok = m_swapPos == slot || lseek(m_swapFd, off_t(slot), SEEK_SET) == off_t(slot);
        ok = ok && ZuiSys::read(m_swapFd, e->data, m_tileBytes) == m_tileBytes;
        if (ok) {
            m_swapPos = slot + int64_t(m_tileBytes);
        } else {
            err = errno;
            m_swapPos = lseek(m_swapFd, 0, SEEK_CUR);
        }
    }
    if (ok) {
        e->dirty = false;
        swapRead.fetch_add(m_tileBytes);
        return true;
    }
    ZuiSys::error("%Xfailed to read from swap file: %s\n", systemError(err));
    c_free(e->data);
    e->data = nullptr;
    e->dirty = false;
    ZuiLockGuard l(lruLock);
    release(e);
    return false;
}

// LRU lock held: the tile's slot goes on the free-slot list.
void ZuiCache::release(Entry* e) {
    if (e->swapOffset < 0 || e->released) return;
    e->nextReleased = m_released;
    m_released = e;
    e->swapOffset = ~e->swapOffset;
    e->released = true;
}

// LRU lock held: the tile takes its slot back from the free-slot list.
void ZuiCache::takeOffReleased(Entry* e) {
    if (!e->released) return;
    for (Entry** p = &m_released; *p; p = &(*p)->nextReleased)
        if (*p == e) {
            *p = e->nextReleased;
            break;
        }
    e->nextReleased = nullptr;
    e->released = false;
    e->swapOffset = ~e->swapOffset;
}

// -----------------------------------------------------------------------------------------
// Tiled caches

ZuiCache::ZuiCache(int width, int height, int elemSize, int tileWidth, int tileHeight)
    : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0),
      m_elemSize(elemSize > 0 ? elemSize : 0) {
    m_tileWidth = tileWidth <= 1 ? 1 : tileWidth < m_width ? tileWidth : m_width;
    m_tileHeight = tileHeight <= 1 ? 1 : tileHeight < m_height ? tileHeight : m_height;
    if (m_tileWidth < 1) m_tileWidth = 1;
    if (m_tileHeight < 1) m_tileHeight = 1;
    const int64_t across = (int64_t(m_width) + m_tileWidth - 1) / m_tileWidth;
    const int64_t down = (int64_t(m_height) + m_tileHeight - 1) / m_tileHeight;
    if (across * down > INT_MAX) {
        ZuiSys::error("%Xtiled cache of %dx%d elements has too many tiles\n", width, height);
    } else {
        m_tilesAcross = int(across);
        m_tilesDown = int(down);
        m_tileCount = int(across * down);
    }
    m_tileRowBytes = size_t(m_tileWidth) * size_t(m_elemSize);
    m_tileBytes = m_tileRowBytes * size_t(m_tileHeight);
    if (m_tileCount) m_entries = new Entry[size_t(m_tileCount)];
    m_bookkeeping = sizeof(ZuiCache) + size_t(m_tileCount) * sizeof(Entry);
    {
        ZuiLockGuard g(poolLock);
        cacheUsed += m_bookkeeping;
        raise(cacheMax, cacheUsed);
    }
    ZuiLockGuard g(lruLock);
    if (!lru.next) lru.next = lru.prev = &lru;
}

ZuiCache::~ZuiCache() {
    {
        ZuiLockGuard p(poolLock);
        ZuiLockGuard l(lruLock);
        for (int i = 0; i < m_tileCount; i++) {
            Entry* e = &m_entries[i];
            if (e->data) dropData(e);
            unlink(e);
        }
        cacheUsed -= m_bookkeeping;
    }
    if (m_swapFd >= 0) {
        close(m_swapFd);
        swapUsed.fetch_sub(size_t(m_swapEnd));
    }
    delete[] m_entries;
}

Entry* ZuiCache::entry(int tile) {
    if (tile < 0 || tile >= m_tileCount) {
        ZuiSys::error("%Xinvalid tile index (%d) in ZuiCache\n", tile);
        return nullptr;
    }
    return &m_entries[tile];
}

void* ZuiCache::rPin(int tile, int pin) {
    Entry* e = entry(tile);
    if (!e) return nullptr;
    ZuiLockGuard el(e->lock);
    int64_t slot;
    {
        ZuiLockGuard l(lruLock);
        unlink(e);
        slot = e->released ? -1 : e->swapOffset;
    }
    if (!e->data && slot >= 0 && !swapIn(e, slot)) return nullptr;
    if (e->data && pin) e->pins++;
    return e->data;
}

void* ZuiCache::wPin(int tile, int pin) {
    Entry* e = entry(tile);
    if (!e) return nullptr;
    ZuiLockGuard el(e->lock);
    {
        ZuiLockGuard l(lruLock);
        unlink(e);
        takeOffReleased(e);
    }
    if (!e->data) {
        e->data = c_malloc(m_tileBytes);
        e->owner = this;
    }
    e->dirty = true;
    if (pin) e->pins++;
    return e->data;
}

void* ZuiCache::uPin(int tile, int pin) {
    Entry* e = entry(tile);
    if (!e) return nullptr;
    ZuiLockGuard el(e->lock);
    bool wasReleased;
    int64_t slot;
    {
        ZuiLockGuard l(lruLock);
        unlink(e);
        wasReleased = e->released;
        takeOffReleased(e);
        slot = e->swapOffset;
    }
    if (!e->data) {
        // A released slot holds what the tile was before it was cleared: not read back.
        if (!wasReleased && slot >= 0) {
            if (!swapIn(e, slot)) return nullptr;
        } else {
            e->data = c_malloc(m_tileBytes);
        }
        e->owner = this;
    }
    e->dirty = true;
    if (pin) e->pins++;
    return e->data;
}

void ZuiCache::unpin(int tile, int pin) {
    Entry* e = entry(tile);
    if (!e) return;
    ZuiLockGuard el(e->lock);
    ZuiLockGuard l(lruLock);
    if (!e->data) return;
    e->marker = getMarker();
    if (pin && e->pins) e->pins--;
    if (e->pins == 0 && lru.prev != e) {
        unlink(e);
        append(e);
    }
}

void ZuiCache::clear(int tile) {
    Entry* e = entry(tile);
    if (!e) return;
    ZuiLockGuard el(e->lock);
    void* data = e->data;
    {
        ZuiLockGuard l(lruLock);
        unlink(e);
        release(e);
    }
    if (data) {
        e->data = nullptr;
        e->dirty = false;
        e->pins = 0;
        c_free(data);
    }
}

static int checkedMarker(int marker) {
    if (marker >= 0 && marker <= ZuiCache::maxMarker) return marker;
    ZuiSys::error("%Xinvalid marker (0x%x) in ZuiCache\n", marker);
    return marker < 0 ? 0 : ZuiCache::maxMarker;
}

void ZuiCache::setMarker(int marker) {
    m_marker.store(checkedMarker(marker), std::memory_order_relaxed);
}

void ZuiCache::setMarker(int tile, int marker) {
    marker = checkedMarker(marker);
    if (Entry* e = entry(tile)) {
        ZuiLockGuard el(e->lock);
        e->marker = marker;
    }
}

void ZuiCache::flush() {
    const unsigned limit = unsigned(getMarker());
    ZuiLockGuard p(poolLock);
    ZuiLockGuard l(lruLock);
    if (lruEmpty()) return;
    for (Entry *e = lru.next, *next; e != &lru; e = next) {
        next = e->next;
        if (e->owner != this || !(unsigned(e->marker + m_tileHeight) < limit)) continue;
        if (ZuiLock::attempt(e->lock) != 0) continue;
        if (e->pins == 0 && e->data) {
            // A slot keeps the contents of a clean tile; a dirty tile's slot holds older
            // contents, which must not come back: that slot is freed.
            if (e->dirty) {
                release(e);
                e->dirty = false;
            }
            dropData(e);
        }
        ZuiLock::release(e->lock);
    }
}

bool ZuiCache::inMemory(int tile) {
    Entry* e = entry(tile);
    if (!e) return false;
    ZuiLockGuard el(e->lock);
    return e->data != nullptr;
}

bool ZuiCache::isDirty(int tile) {
    Entry* e = entry(tile);
    if (!e) return false;
    ZuiLockGuard el(e->lock);
    return e->dirty;
}

bool ZuiCache::hasSlot(int tile) {
    Entry* e = entry(tile);
    if (!e) return false;
    ZuiLockGuard l(lruLock);
    return e->swapOffset >= 0 && !e->released;
}

int ZuiCache::getPinCount(int tile) {
    Entry* e = entry(tile);
    if (!e) return 0;
    ZuiLockGuard el(e->lock);
    return int(e->pins);
}
