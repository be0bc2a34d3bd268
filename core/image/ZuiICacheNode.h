// The image cache store: the cached images of the whole process. One static node,
// "imageCache", holds the entries by name (an image identity), two release lists from which
// entries are evicted under a memory limit of the store's own, and the disk store through
// which entries of mode 0 outlive the process. Entry data comes from malloc, apart from the
// memory manager's pools.
//
// An entry file on disk starts with the 48-byte header below, twelve little-endian 32-bit
// words, then the colour rows and the depth rows. Headers read from disk are checked against
// the file's size before any row is read.
#pragma once

#include "ZuiArray.h"
#include "ZuiNode.h"

#include <cstddef>
#include <cstdint>

class ZuiDiskCache;
class ZuiICache;
class ZuiICacheNode;

// 0: written to the disk cache when flushed with script.cacheMode 2 or more; 1: memory only;
// 2: memory only, and evicted before all others.
typedef int CacheMode;

class ZuiICacheEntry {
public:
    enum Header {
        Magic,
        Width,
        Height,
        Bytes,
        Mask,
        X1,
        Y1,
        X2,
        Y2,
        RowsOnDisk,
        ColourOffset,
        DepthOffset,
        HeaderWords
    };
    static const unsigned headerBytes = 48;

    ZuiICacheEntry(const ZuiName& name, CacheMode mode);
    // Leaves its release list and its chain, flushes, deallocates.
    ~ZuiICacheEntry();
    ZuiICacheEntry(const ZuiICacheEntry&) = delete;
    ZuiICacheEntry& operator=(const ZuiICacheEntry&) = delete;

    void allocate();
    void deallocate();
    void flush();
    void lruRemove();
    void hRemove();

    int x1() const { return int32_t(header[X1]); }
    int y1() const { return int32_t(header[Y1]); }
    int x2() const { return int32_t(header[X2]); }
    int y2() const { return int32_t(header[Y2]); }
    int rowsOnDisk() const { return int32_t(header[RowsOnDisk]); }
    unsigned mask() const { return header[Mask]; }
    size_t colourBytes() const { return size_t(height) * size_t(colourRowBytes); }
    size_t depthBytes() const { return mask() & 16 ? size_t(height) * size_t(width) * 4 : 0; }

    ZuiICacheEntry* next = nullptr; // release list
    ZuiICacheEntry* prev = nullptr;
    ZuiName name;
    uint32_t header[HeaderWords] = {};
    unsigned char* colour = nullptr;
    float* depth = nullptr;
    int rowsInMemory = 0; // rows y1 up to this y are filled
    int useCount = 0;
    int allocated = 0;
    int width = 0;
    int height = 0;
    int keep = 0;
    int evictFirst = 0;
    int colourRowBytes = 0;
    CacheMode mode = 0;
    ZuiICacheEntry* hNext = nullptr;
    ZuiICacheEntry** hPrev = nullptr;
    float time = 0;

private:
    friend class ZuiICacheNode;
    ZuiICacheEntry() = default; // a release list's sentinel
};

class ZuiICacheNode : public ZuiNode {
public:
    static const unsigned hashSize = 1021;

    ZuiICacheNode();
    // Shuts the store down (shutdown below).
    ~ZuiICacheNode() override;
    // "ZuiICacheNode", under "ZuiNode"; never made again by copying.
    ZUI_CLASS_NAME();

    // The store of the process.
    static ZuiICacheNode* instance();

    // Reads the memory limit, once. The disk store is opened (its folder made and locked)
    // only when a render keeps images on disk (script.cacheMode 2 or more) or when asked
    // for by getDiskCache: a default render never touches it.
    void init();
    // The entry of that name, counted as used, or null.
    ZuiICacheEntry* find(const ZuiName& name);
    // A new entry, counted as used (allocated or not), or null.
    ZuiICacheEntry* create(const ZuiName& name, CacheMode mode, int width, int height, int bytes,
                           unsigned mask, int x1, int y1, int x2, int y2);
    // Gives an entry back: at a use count of 0 it goes on its release list.
    void release(ZuiICacheEntry* e);
    void lruAppend(ZuiICacheEntry* e);
    void lruPrepend(ZuiICacheEntry* e);
    // Copies a complete entry into buffers of the given sizes (bytes); 0 or -1.
    int loadFromCache(const ZuiName& name, void* colour, float* depth, size_t colourSize,
                      size_t depthSize);
    int saveToCache(const ZuiName& name, const void* colour, const float* depth);
    // Acts on all entries: 1 flush, 2 delete those not in use, 3 stop writing them to disk.
    void control(int op);
    // What the end of the process does: keeps the last released entry when the rules ask for
    // it, deletes every entry (flushing those of mode 0) and the disk store. The next store
    // operation starts the store again.
    void shutdown();

    // The image-cache nodes waiting for their decision of this pass (ZuiICache.h).
    void addPending(ZuiICache* c);
    void removePending(ZuiICache* c);
    bool isPending(const ZuiICache* c) const { return m_pending.index(c) >= 0; }
    const ZuiPArray<ZuiICache>& getPending() const { return m_pending; }
    // Lets the pending caches nearer the output than `level` decide first: sorts the list
    // when it changed (by cache level, highest first, then by full node name), then has the
    // last one decide while its level is below `level`.
    void decideNearer(int level);

    // Counts the shutdowns: an entry held across one is gone.
    unsigned generation() const { return m_generation; }

    // The disk store, opened now if it is not yet.
    ZuiDiskCache* getDiskCache() { return openDisk(); }
    size_t getMemoryInUse() const { return m_used; }
    size_t getMemoryLimit() const { return m_limit; }
    unsigned entryCount() const;
    // The colour bytes of the in-memory entry of a name; 0 when there is none.
    size_t colourBytesOf(const ZuiName& name) const;

private:
    friend class ZuiICacheEntry;
    ZuiICacheEntry* lookup(const ZuiName& name) const;
    void hInsert(ZuiICacheEntry* e);
    static bool listEmpty(const ZuiICacheEntry& l) { return l.next == &l; }
    static void listAppend(ZuiICacheEntry& l, ZuiICacheEntry* e);
    static void listPrepend(ZuiICacheEntry& l, ZuiICacheEntry* e);

    size_t m_used = 0;
    size_t m_limit = 0;
    bool m_initialized = false;
    // The disk store: opened on first use, and only by a render that keeps images on disk.
    ZuiDiskCache* openDisk();
    ZuiDiskCache* disk();
    ZuiICacheEntry** m_table = nullptr;
    ZuiICacheEntry m_listA; // modes 0 and 1, least recently released at its next
    ZuiICacheEntry m_listB; // mode 2
    ZuiDiskCache* m_disk = nullptr;
    ZuiPArray<ZuiICache> m_pending;
    int m_needsSort = 0;
    unsigned m_generation = 1;
};

extern "C" void zuiDiskCacheControl(int op);
