// The frame memory cache: look-up by file name with recently found entries moved to the
// end, whole-frame reads and writes in one call each, and random eviction. Files are opened
// through ZuiFile, which opens the local form of a name, so a frame is written where it is
// read from.
#include "ZuiVHMemCache.h"

#include "ZuiFile.h"

// Serves frames by file name, from memory when an entry holds one and otherwise from disk. A read
// offers its buffer to add, as does a write made without an info record. Each entry holds its own
// handle, so callers delete theirs freely. Nothing is kept until setBufferInfo has set a positive
// maximum.
ZuiVHMemCache::ZuiVHMemCache() = default;

ZuiVHMemCache::~ZuiVHMemCache() {
    flush();
}

ZuiRefBuffer* ZuiVHMemCache::getBuffer(const ZuiName& fileName, int size, int alignment,
                                       ZuiVHMCFileInfo* info) {
    if (info) info->fromMemory = false;
    const unsigned n = m_entries.getCount();
    for (unsigned i = 0; i < n; i++) {
        if (m_entries[i]->getFileName() != fileName) continue;
        ZuiRefBuffer* hit = m_entries[i]->getBuffer();
        // The handle was taken before this swap, after which i names another entry: a hit on B in
        // A B C D leaves A D C B.
        m_entries.swap(int(i), int(n - 1));
        if (hit) {
            if (info) info->fromMemory = true;
            return hit;
        }
        break; // an entry without a buffer: read the file
    }
    if (size <= 0) return nullptr;

    ZuiRefBuffer* buffer = nullptr;
    if (m_enabled && m_maxBuffers > 0) {
        // Room is made before allocating, so a block whose last handle goes here can serve this
        // read.
        if (int(m_entries.getCount()) >= m_maxBuffers) removeRandom();
        buffer = ZuiVHMemMgr::getInstance()->allocateBuffer(size, alignment, true);
    }
    if (!buffer) buffer = new ZuiRefBuffer(size, alignment, true, true);

    ZuiFile file;
    bool ok = buffer->getBuffer() && file.open(fileName.text(), "r") == 0;
    // A short read counts as failure; of a longer file just the first size bytes are taken.
    if (ok) ok = file.read(buffer->getBuffer(), size_t(size)) == size_t(size);
    file.close();
    if (!ok) {
        delete buffer;
        buffer = nullptr;
    }
    add(buffer, fileName, true);
    return buffer;
}

int ZuiVHMemCache::writeBuffer(ZuiRefBuffer* buffer, const ZuiName& fileName,
                               ZuiVHMCFileInfo* info) {
    if (!buffer || !buffer->getBuffer()) return -1;
    ZuiFile file;
    if (file.open(fileName.text(), "w") != 0) return -4;
    const size_t size = size_t(buffer->getBufferSize());
    const bool written = file.write(buffer->getBuffer(), size) == size;
    // The close is checked too, since a write error may show up only then.
    const bool closed = file.close() == 0;
    if (!written || !closed) return -3;
    if (!info) add(buffer, fileName, true);
    return 0;
}

bool ZuiVHMemCache::add(ZuiRefBuffer* buffer, const ZuiName& fileName, bool evict) {
    if (!m_enabled || !buffer || buffer->isAllocatedWithNew() || fileName.isNull() ||
        m_maxBuffers <= 0 || buffer->getBufferSize() != m_bufferSize)
        return false;
    if (int(m_entries.getCount()) >= m_maxBuffers && evict) removeRandom();
    // Refuses when the cache is full and the caller did not ask for eviction.
    if (int(m_entries.getCount()) >= m_maxBuffers) return false;
    m_entries.append(new ZuiVHMemCacheEntry(fileName, buffer->clone()));
    return true;
}

// Entries must all have the current buffer size, hence the flush on a change. Lowering the maximum
// from 10 to 4 evicts six of ten entries; the test for a count above 0 ends the loop for a
// negative maximum.
void ZuiVHMemCache::setBufferInfo(int maxBuffers, int bufferSize) {
    if (bufferSize != m_bufferSize) flush();
    m_maxBuffers = maxBuffers;
    m_bufferSize = bufferSize;
    while (m_entries.getCount() > 0 && int(m_entries.getCount()) > maxBuffers) removeRandom();
}

void ZuiVHMemCache::disable() {
    flush();
    m_enabled = false;
}

void ZuiVHMemCache::flush() {
    for (ZuiVHMemCacheEntry* e : m_entries) delete e;
    m_entries.clear();
}

void ZuiVHMemCache::removeRandom() {
    const unsigned n = m_entries.getCount();
    if (n == 0) return;
    const unsigned i = m_random.sample() % n;
    ZuiVHMemCacheEntry* victim = m_entries[i];
    m_entries.removeByIndex(i);
    delete victim;
}
