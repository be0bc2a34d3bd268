// The frame memory cache of a video device: frame files read from disk are kept in memory,
// a bounded number of equally sized pool buffers keyed by file name, and frames are written
// to files. One cache serves one thread at a time (its device's user): it has no lock.
#pragma once

#include "ZuiArray.h"
#include "ZuiMDA.h"
#include "ZuiName.h"
#include "ZuiRefBuffer.h"

// The record of one frame transfer: the lookup tells in it whether the frame came from
// memory.
struct ZuiVHMCFileInfo {
    bool fromMemory = false;
};

class ZuiVHMemCache {
public:
    class ZuiVHMemCacheEntry {
    public:
        ZuiVHMemCacheEntry(const ZuiName& fileName, ZuiRefBuffer* buffer)
            : m_fileName(fileName), m_buffer(buffer) {}
        virtual ~ZuiVHMemCacheEntry() { delete m_buffer; }
        ZuiVHMemCacheEntry(const ZuiVHMemCacheEntry&) = delete;
        ZuiVHMemCacheEntry& operator=(const ZuiVHMemCacheEntry&) = delete;

        const ZuiName& getFileName() const { return m_fileName; }
        void setFileName(const ZuiName& n) { m_fileName = n; }
        // Takes ownership of the handle.
        void setBuffer(ZuiRefBuffer* b) {
            delete m_buffer;
            m_buffer = b;
        }
        // A new handle of the entry's block, or null.
        ZuiRefBuffer* getBuffer() const { return m_buffer ? m_buffer->clone() : nullptr; }

    private:
        ZuiName m_fileName;
        ZuiRefBuffer* m_buffer;
    };

    ZuiVHMemCache();
    virtual ~ZuiVHMemCache();
    ZuiVHMemCache(const ZuiVHMemCache&) = delete;
    ZuiVHMemCache& operator=(const ZuiVHMemCache&) = delete;

    // The frame of a file as a new handle the caller deletes: from memory when an entry of
    // that name holds one (info->fromMemory set), else read whole from the file into a pool
    // buffer (or one of its own) and offered to add. Null when the size is 0 or less, or the
    // file cannot be opened or is shorter than the size.
    ZuiRefBuffer* getBuffer(const ZuiName& fileName, int size, int alignment,
                            ZuiVHMCFileInfo* info);
    // Writes the buffer's bytes to the file: 0, -1 (no buffer or no memory), -4 (the file
    // cannot be opened for writing), -3 (a short write or a failed close). Without an info
    // record the buffer is then offered to add.
    int writeBuffer(ZuiRefBuffer* buffer, const ZuiName& fileName, ZuiVHMCFileInfo* info);
    // Transfers are synchronous: 0 for a record, -1 for null.
    int waitForIO(ZuiVHMCFileInfo* info) { return info ? 0 : -1; }
    // Keeps another handle of a pool buffer of the cache's buffer size under the name (a
    // random entry evicted first when the cache is full and eviction is asked for); whether
    // it did. An entry of an existing name is never replaced.
    bool add(ZuiRefBuffer* buffer, const ZuiName& fileName, bool evict);
    bool truncateFastWriteFile(ZuiRefBuffer*, const ZuiName&) { return true; }

    // Sets the maximum number of entries and the buffer size; a new size empties the cache.
    void setBufferInfo(int maxBuffers, int bufferSize);
    int getMaxBuffers() const { return m_maxBuffers; }
    int getBufferSize() const { return m_bufferSize; }
    void enable() { m_enabled = true; }
    void disable();
    bool isEnabled() const { return m_enabled; }
    // Deletes every entry, or one chosen at random.
    void flush();
    void removeRandom();

    // The entries, most recently found last.
    const ZuiPArray<ZuiVHMemCacheEntry>& getEntries() const { return m_entries; }

private:
    ZuiPArray<ZuiVHMemCacheEntry> m_entries;
    ZuiRand m_random{0};
    bool m_enabled = true;
    int m_maxBuffers = 0;
    int m_bufferSize = 0;
};
