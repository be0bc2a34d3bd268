// The memory manager of pixel and table data: the tiled cache, an image-sized grid of
// elements cut into tiles that callers pin for reading, writing or updating and unpin when
// done. Its memory comes from the cache pool of ZuiMemPool, from which it derives (so the
// pools are also reached as ZuiCache::p_malloc and the like). Unpinned tiles go on one
// process-wide least-recently-used list; when the cache pool would pass its limit, the pool
// has the tiled caches make room by writing the least recently used unpinned tiles to a swap
// file of their cache (an unlinked temporary file) or, when the file already holds their
// contents, by dropping them. Pinned tiles are never touched. The setting cache.cacheMemory
// sets the limit (ZuiCacheNode.h).
//
// Locks, always taken in this order: a tile's entry lock, the pool lock, the LRU lock. The
// pool and LRU locks are spin locks held for a few steps of bookkeeping only. The entry lock
// is a lock that sleeps, since its holder may read the tile back from the swap file or
// allocate (and so evict). Whoever evicts chooses the tiles under the pool and LRU locks,
// only trying their entry locks and passing over tiles that someone is working on; it keeps
// the entry locks of those it chose and writes them out after releasing the pool and LRU
// locks, so that other threads allocate and pin meanwhile.
#pragma once

#include "ZuiMemPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class ZuiCache : public ZuiMemPool {
public:
    // Swap totals in bytes: the slots handed out in all open swap files, their peak, and what
    // was read back and written out.
    static size_t swapInUse();
    static size_t swapPeak();
    static size_t bytesSwappedIn();
    static size_t bytesSwappedOut();
    // The number of tiles on the least-recently-used list.
    static int lruCount();

    // Prints the memory statistics as info messages.
    static void stat();

    // For tests: a function called just before each read (write false) or write (true) of a
    // tile in a swap file, by the thread doing it, holding the tile's entry lock only; null
    // for none.
    typedef void (*SwapHook)(bool write, void* arg);
    static void setSwapHook(SwapHook hook, void* arg);

    // ---------------------------------------------------------------------------------------
    // The tiled cache

    // The largest marker; markers say how far a cache's user has got (in rows, say).
    static const int maxMarker = 0x3FFFFF;

    // An image-sized grid of width x height elements of elemSize bytes, in tiles of the
    // requested size: a tile size of 0 or 1 makes tiles one element across (or down), one
    // larger than the image makes a single tile across (or down).
    ZuiCache(int width, int height, int elemSize, int tileWidth, int tileHeight);
    ~ZuiCache();
    ZuiCache(const ZuiCache&) = delete;
    ZuiCache& operator=(const ZuiCache&) = delete;

    // Pins a tile and answers its data: tile rows of getTileRowBytes() bytes, one after the
    // other. Which tile of the grid an index names is the caller's choice. A non-zero pin
    // counts a pin, which keeps the tile in memory until the matching unpin; 0 only reaches
    // the data.
    // rPin reads: null for a tile that holds nothing (never written, cleared, or whose saved
    // contents could not be read back), which the caller then computes.
    void* rPin(int tile, int pin);
    // wPin writes: the caller fills the whole tile (its contents are undefined).
    void* wPin(int tile, int pin);
    // uPin updates: as wPin, but a tile saved to the swap file is read back first so that the
    // caller can change part of it; null when it cannot be read back.
    void* uPin(int tile, int pin);
    // Ends a pin (with the same pin argument). A tile left without pins joins the end of the
    // least-recently-used list, with the cache's current marker.
    void unpin(int tile, int pin);
    // Forgets a tile: its memory goes back to the pool, its swap slot to the cache's list of
    // free slots.
    void clear(int tile);
    // The cache's marker, and a tile's. Markers outside 0..maxMarker are reported and clamped.
    void setMarker(int marker);
    void setMarker(int tile, int marker);
    // Drops the unpinned tiles of this cache whose marker lies more than a tile height behind
    // the cache's marker.
    void flush();

    int getTileCount() const { return m_tileCount; }
    int getTileWidth() const { return m_tileWidth; }
    int getTileHeight() const { return m_tileHeight; }
    int getTilesAcross() const { return m_tilesAcross; }
    int getTilesDown() const { return m_tilesDown; }
    size_t getTileRowBytes() const { return m_tileRowBytes; }
    size_t getTileBytes() const { return m_tileBytes; }
    int getMarker() const { return m_marker.load(std::memory_order_relaxed); }

    // What a tile holds, for diagnostics and tests: whether it has memory, whether that
    // memory differs from the swap file, whether it has a swap slot, and its pins.
    bool inMemory(int tile);
    bool isDirty(int tile);
    bool hasSlot(int tile);
    int getPinCount(int tile);
    // The swap file's descriptor, -1 while the cache has none.
    int getSwapFile() const { return m_swapFd.load(std::memory_order_acquire); }

    // One tile. The list links belong to the LRU list (next is non-null while the tile is on
    // it); they, the swap offset, the released state and the free-slot link are guarded by the
    // LRU lock. The data, the dirty state, the pins, the marker and the victim link are
    // guarded by the entry lock.
    struct ZuiCacheEntry {
        ZuiCacheEntry* next = nullptr;
        ZuiCacheEntry* prev = nullptr;
        void* data = nullptr;
        // -1 (any negative value) no slot, else the slot's offset in the swap file; while the
        // slot waits on the free-slot list, the complement of its offset.
        int64_t swapOffset = -1;
        std::mutex lock;
        int marker = 0;
        bool dirty = false;    // memory holds what the swap file does not
        bool released = false; // the slot is on the free-slot list
        unsigned pins = 0;
        ZuiCacheEntry* nextReleased = nullptr;
        ZuiCacheEntry* nextVictim = nullptr; // chained by whoever evicts the tile
        ZuiCache* owner = nullptr;
    };

private:
    ZuiCacheEntry* entry(int tile);
    // Entry lock held, no spin lock: writes the tile to its slot, giving it one first.
    bool swapOut(ZuiCacheEntry* e);
    // Entry lock held, no spin lock: reads the tile back from its slot.
    bool swapIn(ZuiCacheEntry* e, int64_t slot);
    // The swap file's descriptor, made on first use; -1 when it cannot be made.
    int swapFile();
    void takeOffReleased(ZuiCacheEntry* e);
    void release(ZuiCacheEntry* e);
    // The cache pool's room maker (ZuiMemPool::setRoomMaker), in two steps.
    // With the pool lock held: chooses tiles that free at least `need` bytes and answers
    // them chained, their entry locks taken.
    static ZuiCacheEntry* chooseVictims(size_t need);
    // With no lock but the victims' entry locks: writes out the dirty ones and frees the
    // memory of all that are saved, releasing their entry locks.
    static void evict(ZuiCacheEntry* victims);
    // With the pool and LRU locks held: takes a tile's memory off the pool's count and the
    // tile off the list; answers the memory, for the caller to free once the locks are gone.
    static void* takeData(ZuiCacheEntry* e);

    std::atomic<int> m_marker{0};
    int m_width, m_height, m_elemSize;
    int m_tilesAcross = 0, m_tilesDown = 0, m_tileCount = 0;
    int m_tileWidth, m_tileHeight;
    size_t m_tileRowBytes = 0, m_tileBytes = 0;
    std::atomic<int> m_swapFd{-1};
    int64_t m_swapEnd = 0; // bytes of the swap file handed out as slots (LRU lock)
    ZuiCacheEntry* m_entries = nullptr;
    ZuiCacheEntry* m_released = nullptr; // entries whose slot is free for reuse (LRU lock)
    size_t m_bookkeeping = 0;
};
