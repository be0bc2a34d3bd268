// The disk store of cached images: a directory (the partition) holding one file per cached
// image and the database "ZUDC.cdb" that lists them, so that images rendered in one run are
// found again in the next. It hands out open files by name (check out, check in), makes new
// files within a size and a file-count limit and deletes the least recently used files to
// make room. It knows nothing of images; the layout of an entry file is the image cache's.
//
// The partition is private to its user: it is made with mode 0700 and refused when it is not
// a directory owned by the user that only the user can write. Files are made 0600 and never
// opened through a symbolic link. A process holds the partition (an exclusive lock on the
// directory) for the life of its disk cache; a second process finds it held and caches
// nothing on disk, so that two processes never serve each other's files.
#pragma once

#include "ZuiNode.h"
#include "ZuiPAlloc.h"

#include <cstddef>
#include <cstdint>

class ZuiDiskCache;

class ZuiDiskCacheEntry {
    ZUI_DECLARE_POOL
    ZuiDiskCacheEntry() = default;

    ZuiDiskCacheEntry* next = nullptr; // release list
    ZuiDiskCacheEntry* prev = nullptr;
    ZuiName name;
    unsigned size = 0;      // bytes the file must have
    int fd = -1;            // -1 while closed
    int checkOutCount = 0;
    unsigned fileIdx = 0;
    unsigned strIdx = 0;    // used while the database is written
    unsigned time = 0;      // seconds, when last checked in
    ZuiDiskCacheEntry* hNext = nullptr;
    ZuiDiskCacheEntry** hPrev = nullptr;

    void lruRemove();
    void hRemove();
};

// A string of the database's table.
class ZuiDbStr {
public:
    ZuiDbStr(unsigned index, const ZuiName& name, char* text, unsigned length)
        : index(index), name(name), text(text), length(length) {}
    virtual ~ZuiDbStr();
    ZuiDbStr(const ZuiDbStr&) = delete;
    ZuiDbStr& operator=(const ZuiDbStr&) = delete;

    unsigned index;
    ZuiName name;
    char* text; // owned
    unsigned length;
};

class ZuiDiskCache : public ZuiNode {
public:
    static const unsigned hashSize = 1023;
    static const unsigned headerSize = 48; // of an entry file

    // Partition, maximum size in bytes, maximum file count; reads the database.
    ZuiDiskCache(const ZuiName& partition, unsigned long long maxSize, unsigned maxFile);
    // Writes the database; the files stay on disk.
    ~ZuiDiskCache() override;
    // "ZuiDiskCache", under "ZuiNode"; never made again by copying.
    ZUI_CLASS_NAME();

    // An entry with an open descriptor, or null.
    ZuiDiskCacheEntry* checkOut(const ZuiName& name);
    // Gives an entry back (null is allowed).
    void checkIn(ZuiDiskCacheEntry* e);
    // A new checked-out entry with an empty file open for reading and writing, or null.
    ZuiDiskCacheEntry* create(const ZuiName& name, unsigned size);
    // Deletes an entry and its file.
    void destroy(ZuiDiskCacheEntry* e);
    void flushCache();
    void initCache();

    // The path of the file of index idx; -1 when it does not fit in size bytes.
    int getFileName(char* buf, size_t size, unsigned idx) const;
    // The stamp that marks the database of this version of the program.
    static uint32_t versionStamp();

    // False when the partition could not be made, is not private or is held by another
    // process: then nothing is cached on disk.
    bool usable() const { return m_usable; }
    const ZuiName& getPartition() const { return m_partition; }
    unsigned long long getCurSize() const { return m_curSize; }
    unsigned getCurFile() const { return m_curFile; }
    int getCheckedOut() const { return m_checkedOut; }

private:
    unsigned hash(const ZuiName& name) const;
    ZuiDiskCacheEntry* lookup(const ZuiName& name) const;
    void hInsert(ZuiDiskCacheEntry* e);
    int reserveIdx();
    void releaseIdx(unsigned idx);
    void lruAppend(ZuiDiskCacheEntry* e);
    unsigned long long rounded(unsigned size) const {
        return (static_cast<unsigned long long>(size) + m_blockSize - 1) / m_blockSize *
               m_blockSize;
    }
    bool openPartition();

    ZuiPlug* m_partitionPlug;
    ZuiPlug* m_maxSizePlug;
    ZuiPlug* m_maxFilePlug;
    ZuiPlug* m_curSizePlug;
    ZuiPlug* m_curFilePlug;

    ZuiName m_partition;
    unsigned long long m_maxSize;
    unsigned long long m_curSize = 0;
    unsigned m_maxFile;
    unsigned m_curFile = 0;
    int m_checkedOut = 0;
    unsigned m_blockSize = 512;
    ZuiDiskCacheEntry** m_table;
    ZuiDiskCacheEntry m_release; // sentinel: least recently checked in at its next
    uint32_t* m_bitmap;
    unsigned m_bitmapWords;
    bool m_usable = false;
    int m_lockFd = -1;
};
