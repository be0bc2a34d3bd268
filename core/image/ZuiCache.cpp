// The tiled caches: their pins, the least-recently-used list of unpinned tiles, the swap
// files, and the making of room in the cache pool (ZuiMemPool) that they keep tiles in.
//
// The LRU list is circular around a sentinel entry; the tile at its head is the least
// recently unpinned. A swap file is made the first time a tile of its cache goes out,
// through the system's temporary-file service (created with mode 0600 and unlinked at once,
// so it has no name), and lives until the cache is destroyed; slots of cleared tiles are
// reused before the file grows. Tiles move in and out of the file with positioned reads and
// writes, so threads working on different tiles of one cache need no lock around the file.
//
// Making room is done in two steps: under the pool and LRU locks the tiles to evict are
// chosen, and their bytes counted as on their way out (so that other allocators do not
// evict for the same room again); then, with those locks released, the chosen tiles are
// written out and their memory freed. Frees are done after the spin locks are released too.
#include "ZuiCache.h"

#include "ZuiSys.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

typedef ZuiCache::ZuiCacheEntry Entry;

namespace {

ZuiLockWord lruLock;
// Swap totals change without a common lock: they are atomic.
std::atomic<size_t> swapUsed{0}, swapMax{0}, swapRead{0}, swapWritten{0};

std::atomic<ZuiCache::SwapHook> swapHook{nullptr};
std::atomic<void*> swapHookArg{nullptr};

void callSwapHook(bool write) {
    if (ZuiCache::SwapHook hook = swapHook.load(std::memory_order_acquire))
        hook(write, swapHookArg.load(std::memory_order_acquire));
}

// The LRU list's sentinel, linked to itself by the first tiled cache made.
Entry lru;

void raise(size_t& peak, size_t v) {
    if (v > peak) peak = v;
}

void raise(std::atomic<size_t>& peak, size_t v) {
    size_t p = peak.load(std::memory_order_relaxed);
    while (v > p && !peak.compare_exchange_weak(p, v, std::memory_order_relaxed)) {
    }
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

// Moves n bytes between memory and a file at an offset, repeating the call as the system's
// read and write are; answers whether all of them moved, with errno set (0 at the end of
// the file) when not.
bool transfer(bool write, int fd, void* buf, size_t n, int64_t offset) {
    char* p = static_cast<char*>(buf);
    errno = 0;
    while (n) {
        const ssize_t r = write ? pwrite(fd, p, n, off_t(offset)) : pread(fd, p, n, off_t(offset));
        if (r > 0) {
            p += r;
            n -= size_t(r);
            offset += r;
        } else if (r == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Tiles' memory taken off the pool's count, chained through its first bytes while the locks
// are held; giveBackAll then gives it back to the pool, which keeps it for the next tiles of
// its size (the next frame's cache) or frees it.
void chainBlock(void*& chain, void* data) {
    *static_cast<void**>(data) = chain;
    chain = data;
}

void giveBackAll(void* chain) {
    while (void* block = chain) {
        chain = *static_cast<void**>(block);
        ZuiMemPool::giveBack(block);
    }
}

} // namespace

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
void ZuiCache::setSwapHook(SwapHook hook, void* arg) {
    swapHookArg.store(arg, std::memory_order_release);
    swapHook.store(hook, std::memory_order_release);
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
        ZuiLockGuard g(poolLock());
        used = counts().cacheUsed, peak = counts().cachePeak, plain = counts().plainUsed;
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

Entry* ZuiCache::chooseVictims(size_t need) {
    Entry* victims = nullptr;
    Entry** last = &victims;
    size_t chosen = 0;
    ZuiLockGuard g(lruLock);
    if (lruEmpty()) return nullptr;
    for (Entry* e = lru.next; chosen < need && e != &lru; e = e->next) {
        // A tile whose entry lock is taken is being pinned, read back or written out by
        // someone else: passed over.
        if (!e->lock.try_lock()) continue;
        if (e->pins != 0 || !e->data) {
            e->lock.unlock();
            continue;
        }
        const size_t size = *header(e->data);
        chosen += size;
        counts().evicting += size;
        e->nextVictim = nullptr;
        *last = e;
        last = &e->nextVictim;
    }
    return victims;
}

void ZuiCache::evict(Entry* victims) {
    while (Entry* e = victims) {
        victims = e->nextVictim;
        e->nextVictim = nullptr;
        // A tile that cannot be written stays in memory, dirty, where it was on the list.
        const bool saved = !e->dirty || e->owner->swapOut(e);
        void* data = nullptr;
        {
            ZuiLockGuard p(poolLock());
            ZuiLockGuard l(lruLock);
            counts().evicting -= *header(e->data);
            if (saved) data = takeData(e);
        }
        // Nothing of the tile or its cache is touched past this point: once its entry lock
        // is free, the cache may be destroyed.
        e->lock.unlock();
        ZuiMemPool::release(data);
    }
}

void* ZuiCache::takeData(Entry* e) {
    void* data = e->data;
    counts().cacheUsed -= *header(data);
    e->data = nullptr;
    unlink(e);
    return data;
}

int ZuiCache::swapFile() {
    int fd = m_swapFd.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    // Made without a lock: of two threads making it at once, the later one closes its own.
    const int made = ZuiSys::tmpfile(nullptr, "zuc");
    if (made < 0) {
        const int err = errno;
        ZuiSys::error("%Eunable to create swap file: %s (%d)\n", systemError(err), err);
        return -1;
    }
    if (m_swapFd.compare_exchange_strong(fd, made, std::memory_order_acq_rel)) return made;
    close(made);
    return fd;
}

bool ZuiCache::swapOut(Entry* e) {
    const int fd = swapFile();
    if (fd < 0) return false;
    int64_t slot;
    {
        ZuiLockGuard l(lruLock);
        if (e->swapOffset < 0) {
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
        slot = e->swapOffset;
    }
    callSwapHook(true);
    if (!transfer(true, fd, e->data, m_tileBytes, slot)) {
        const int err = errno;
        ZuiSys::error("%Efailed to write to swap file: %s (%d)\n", systemError(err), err);
        return false;
    }
    e->dirty = false;
    swapWritten.fetch_add(m_tileBytes);
    return true;
}

// A tile that cannot be read back is dropped and its slot freed, so that its user computes
// it again rather than working on half-read contents.
bool ZuiCache::swapIn(Entry* e, int64_t slot) {
    if (!e->data) e->data = c_malloc(m_tileBytes);
    callSwapHook(false);
    if (transfer(false, m_swapFd.load(std::memory_order_acquire), e->data, m_tileBytes, slot)) {
        e->dirty = false;
        swapRead.fetch_add(m_tileBytes);
        return true;
    }
    ZuiSys::error("%Xfailed to read from swap file: %s\n", systemError(errno));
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
    setRoomMaker([](size_t need) -> void* { return chooseVictims(need); },
                 [](void* chosen) { evict(static_cast<Entry*>(chosen)); });
    {
        ZuiLockGuard g(poolLock());
        counts().cacheUsed += m_bookkeeping;
        raise(counts().cachePeak, counts().cacheUsed);
    }
    ZuiLockGuard g(lruLock);
    if (!lru.next) lru.next = lru.prev = &lru;
}

ZuiCache::~ZuiCache() {
    // Off the list, no tile can be chosen for eviction any more; one that another thread has
    // already chosen is still being written out, and its entry lock is waited for.
    {
        ZuiLockGuard l(lruLock);
        for (int i = 0; i < m_tileCount; i++) unlink(&m_entries[i]);
    }
    void* blocks = nullptr; // given back after the locks
    for (int i = 0; i < m_tileCount; i++) {
        Entry* e = &m_entries[i];
        std::lock_guard<std::mutex> el(e->lock);
        if (!e->data) continue;
        void* data;
        {
            ZuiLockGuard p(poolLock());
            ZuiLockGuard l(lruLock);
            data = takeData(e);
        }
        chainBlock(blocks, data);
    }
    {
        ZuiLockGuard p(poolLock());
        counts().cacheUsed -= m_bookkeeping;
    }
    giveBackAll(blocks);
    const int fd = m_swapFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        close(fd);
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
    std::lock_guard<std::mutex> el(e->lock);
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
    std::lock_guard<std::mutex> el(e->lock);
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
    std::lock_guard<std::mutex> el(e->lock);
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
    std::lock_guard<std::mutex> el(e->lock);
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
    std::lock_guard<std::mutex> el(e->lock);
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
        std::lock_guard<std::mutex> el(e->lock);
        e->marker = marker;
    }
}

void ZuiCache::flush() {
    const unsigned limit = unsigned(getMarker());
    void* blocks = nullptr; // given back after the locks
    {
        ZuiLockGuard p(poolLock());
        ZuiLockGuard l(lruLock);
        if (lruEmpty()) return;
        for (Entry *e = lru.next, *next; e != &lru; e = next) {
            next = e->next;
            if (e->owner != this || !(unsigned(e->marker + m_tileHeight) < limit)) continue;
            if (!e->lock.try_lock()) continue;
            if (e->pins == 0 && e->data) {
                // A slot keeps the contents of a clean tile; a dirty tile's slot holds older
                // contents, which must not come back: that slot is freed.
                if (e->dirty) {
                    release(e);
                    e->dirty = false;
                }
                chainBlock(blocks, takeData(e));
            }
            e->lock.unlock();
        }
    }
    giveBackAll(blocks);
}

bool ZuiCache::inMemory(int tile) {
    Entry* e = entry(tile);
    if (!e) return false;
    std::lock_guard<std::mutex> el(e->lock);
    return e->data != nullptr;
}

bool ZuiCache::isDirty(int tile) {
    Entry* e = entry(tile);
    if (!e) return false;
    std::lock_guard<std::mutex> el(e->lock);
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
    std::lock_guard<std::mutex> el(e->lock);
    return int(e->pins);
}
