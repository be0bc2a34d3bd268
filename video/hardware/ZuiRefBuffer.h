// Frame memory of the video subsystem: reference-counted, aligned blocks (ZuiRefBuffer),
// the video memory manager with its pool of preallocated blocks of fixed sizes (ZuiVHMemMgr,
// ZuiVHMemPool), and the record a frame transfer may pass to the frame cache.
//
// Frames are large, so they travel by handle: several ZuiRefBuffer handles share one block,
// which goes with its last handle, back to the pool when it came from there. The count is
// changed under the block's own spin lock, so handles of one block may be made and dropped
// on any threads.
#pragma once

#include "ZuiArray.h"
#include "ZuiLock.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// A handle of a shared block of frame memory.
class ZuiRefBuffer {
public:
    // A block of `size` bytes, unaligned, allocated with new (useNew) or from the memory
    // manager's pool.
    ZuiRefBuffer(int size, bool useNew);
    // A block whose data start is a multiple of `alignment` (none when 0 or less) and, with
    // roundSize, whose aligned size is the size rounded up to a multiple of it. When no memory
    // was obtained (a size of 0 or less included) the handle holds none: getBuffer answers
    // null.
    ZuiRefBuffer(int size, int alignment, bool roundSize, bool useNew);
    // Another handle of the same block.
    ZuiRefBuffer(const ZuiRefBuffer& other);
    ZuiRefBuffer& operator=(const ZuiRefBuffer&) = delete;
    // Drops this handle; the last one frees the memory.
    virtual ~ZuiRefBuffer();

    // A new block of the same size, alignment and rounding holding a copy of this block's
    // bytes; null when it got no memory.
    ZuiRefBuffer* copy(bool useNew) const;
    // A new handle of this block.
    ZuiRefBuffer* clone() const;

    void* getBuffer() { return m_block->data; }
    const void* getBuffer() const { return m_block->data; }
    int getBufferSize() const { return m_block->size; }
    int getBufferSizeAligned() const { return m_block->alignedSize; }
    bool isAllocatedWithNew() const { return m_block->useNew; }
    // The number of handles of the block.
    int referenceCount() const;

private:
    struct Block {
        int refCount;
        bool useNew;
        void* raw;
        void* data;
        int size;
        int alignedSize;
        int alignment;
        ZuiLockWord lock;
    };
    Block* m_block;
};

// A pool of preallocated blocks in buckets of one block size each.
class ZuiVHMemPool {
public:
    struct BufferRequest {
        int count; // blocks
        int size;  // bytes per block
    };

    // Allocates the blocks of every request, in order. When one cannot be allocated (a size
    // of 0 or less cannot), everything is freed and the pool stays uninitialised.
    explicit ZuiVHMemPool(const ZuiPArray<BufferRequest>& requests);
    virtual ~ZuiVHMemPool();
    ZuiVHMemPool(const ZuiVHMemPool&) = delete;
    ZuiVHMemPool& operator=(const ZuiVHMemPool&) = delete;

    // A free block of the first bucket of exactly this size, else of the first bucket larger
    // by at most 99999 bytes; null when that bucket has none free or no bucket fits.
    void* alloc(int size);
    // Gives a block back; a pointer the pool did not hand out is ignored. Whether the block
    // was the pool's.
    bool free(void* p);
    // Frees every block, except those in use: their memory is moved to `inUse` (the pool
    // forgets it), since the buffers holding them still read and write it.
    void clear(std::vector<void*>* inUse = nullptr);
    bool isInitialized() const { return m_initialized; }
    void dump() const {}

private:
    struct Slot {
        void* memory;
        bool inUse;
    };
    struct Bucket {
        int count;
        int size;
        Slot* slots;
        int nSlots;
    };
    ZuiLockWord m_lock{0};
    bool m_initialized = false;
    ZuiPArray<Bucket> m_buckets;
};

// The video memory manager, one per process: the frame pool, and the memory figures.
class ZuiVHMemMgr {
public:
    static ZuiVHMemMgr* getInstance();
    virtual ~ZuiVHMemMgr();

    // Replaces the pool with one made from the requests; false (and no pool) when it could
    // not be made.
    bool initializePool(const ZuiPArray<ZuiVHMemPool::BufferRequest>& requests);
    void freePool();
    bool hasPool() const { return m_pool != nullptr; }
    // Through the pool; null and nothing without one.
    void* alloc(int size);
    void free(void* p);
    // A pool buffer; null without a pool or when the pool has no free block of a fitting size.
    ZuiRefBuffer* allocateBuffer(int size, int alignment, bool roundSize);
    // Appends pool buffers until count are made or one fails; the number made.
    int allocateBuffers(int size, int alignment, bool roundSize, int count,
                        ZuiPArray<ZuiRefBuffer>* out);

    // The physical memory figures, in bytes. The queries answer 0 on this platform, so the
    // reserve is its floor of 128 MiB and the memory is always low; nothing relies on them.
    static int64_t getFreePhysicalMem();
    static int64_t getTotalPhysicalMem();
    int64_t getReserve() const { return m_reserve; }
    int64_t getMemMgrAvailMem() const;
    bool isMemoryLow() const;
    void dump() const {}

private:
    ZuiVHMemMgr();
    int64_t m_reserve;
    ZuiVHMemPool* m_pool = nullptr;
    // Blocks that were in use when their pool went: freed when their buffer gives them back.
    std::mutex m_orphanLock;
    std::vector<void*> m_orphans;
};
