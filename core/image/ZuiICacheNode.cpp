// The image cache store, its entries and the settings of the disk cache.
#include "ZuiICacheNode.h"

#include "ZuiDiskCache.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set and cleared only by the Loader at the end of the file. Code that can run outside the
// Loader's lifetime has to test it for null first.
ZuiICacheNode* theStore;
bool flushFailureReported = false;

// Written lowest byte first by headerToBytes, so an entry file begins with the letters I, C, U, Z
// in that order.
const uint32_t entryMagic = uint32_t('I') | uint32_t('C') << 8 | uint32_t('U') << 16 |
                            uint32_t('Z') << 24;

// A setting that cannot be found reads as 0, so callers need no null test of their own.
int setting(const char* key) {
    ZuiPlug* p = ZuiGlobals::ref(ZuiName(key), ZuiPlug::IntType, 1);
    return p ? p->asInt() : 0;
}

// The hash key is the address of the name's text, not its characters. Lookup therefore relies on
// equal names giving the same text pointer.
uintptr_t handleOf(const ZuiName& n) {
    return reinterpret_cast<uintptr_t>(n.text());
}

// The header as stored: twelve little-endian words.
void headerToBytes(const uint32_t* h, unsigned char* out) {
    // Shifting out single bytes keeps the file layout independent of the byte order of the
    // machine.
    for (int w = 0; w < ZuiICacheEntry::HeaderWords; w++)
        for (int i = 0; i < 4; i++) out[w * 4 + i] = static_cast<unsigned char>(h[w] >> (8 * i));
}

void headerFromBytes(const unsigned char* in, uint32_t* h) {
    for (int w = 0; w < ZuiICacheEntry::HeaderWords; w++)
        h[w] = uint32_t(in[w * 4]) | uint32_t(in[w * 4 + 1]) << 8 | uint32_t(in[w * 4 + 2]) << 16 |
               uint32_t(in[w * 4 + 3]) << 24;
}

// The colour row bytes of a rectangle width, or -1 when too large.
long long colourRowBytesOf(long long width, unsigned bytes, unsigned mask) {
    // Any of the four low mask bits reserves all four channels, whichever bits they are: width 100
    // with 2 bytes per channel gives 800 for mask 1 as well as for mask 15. Mask 16 alone, which
    // is depth, gives 0.
    return mask & 15 ? width * 4 * bytes : 0;
}

// The whole size of an entry file, 64-bit.
unsigned long long fileSizeOf(long long width, long long height, long long colourRowBytes,
                              unsigned mask) {
    // Depth takes one 4-byte float per pixel. A 100 by 50 rectangle with 1 byte per channel and
    // mask 31 has rows of 400 colour and 400 depth bytes, so the file has 48 + 50 * 800 = 40048
    // bytes.
    return 48ull + static_cast<unsigned long long>(height) *
                       static_cast<unsigned long long>(colourRowBytes + (mask & 16 ? width * 4 : 0));
}

// Reads a header from an open entry file and checks it against the file's size.
bool readHeader(int fd, unsigned fileSize, uint32_t* h) {
    // Goes through a byte buffer because the words must be put together in file order, not copied
    // as they lie.
    unsigned char buf[ZuiICacheEntry::headerBytes];
    if (pread(fd, buf, sizeof buf, 0) != ssize_t(sizeof buf)) return false;
    headerFromBytes(buf, h);
    using E = ZuiICacheEntry;
    unsigned bytes = h[E::Bytes], mask = h[E::Mask];
    // The coordinates are stored as unsigned words but may be negative. They go through int32_t to
    // get the sign back, then into 64 bits so that the differences below cannot overflow an int.
    long long x1 = int32_t(h[E::X1]), y1 = int32_t(h[E::Y1]);
    long long x2 = int32_t(h[E::X2]), y2 = int32_t(h[E::Y2]);
    long long rows = int32_t(h[E::RowsOnDisk]);
    // RowsOnDisk is a y coordinate, not a count: y1 means that no row is stored, y2 that all are.
    // Empty rectangles are refused, so widths and heights are positive after this test.
    if (h[E::Magic] != entryMagic || (bytes != 1 && bytes != 2 && bytes != 4) || mask == 0 ||
        mask > 31 || x2 <= x1 || y2 <= y1 || rows < y1 || rows > y2)
        return false;
    long long crb = colourRowBytesOf(x2 - x1, bytes, mask);
    // Both offsets must be exactly what the layout gives, and the size must match to the byte. For
    // the 100 by 50 example with mask 31, DepthOffset has to be 48 + 50 * 400 = 20048.
    return h[E::ColourOffset] == 48 &&
           h[E::DepthOffset] == 48ull + static_cast<unsigned long long>(y2 - y1) * crb &&
           fileSizeOf(x2 - x1, y2 - y1, crb, mask) == fileSize;
}

// One call has to deliver everything: a short read counts as a failure and is not continued. Zero
// bytes succeed without touching the file.
bool preadAll(int fd, void* buf, size_t n, off_t at) {
    return n == 0 || pread(fd, buf, n, at) == ssize_t(n);
}

bool pwriteAll(int fd, const void* buf, size_t n, off_t at) {
    return n == 0 || pwrite(fd, buf, n, at) == ssize_t(n);
}

// Reads the rows that the file holds into an allocated entry.
bool readRows(ZuiICacheEntry* e, int fd) {
    // With y1 at -10 and RowsOnDisk at 20 this is 30 rows. Rows beyond them are left as they are
    // in memory, so rowsInMemory must not claim them.
    size_t n = size_t(e->rowsOnDisk() - e->y1());
    if (e->colour &&
        !preadAll(fd, e->colour, n * size_t(e->colourRowBytes), off_t(e->header[e->ColourOffset])))
        return false;
    if (e->depth && !preadAll(fd, e->depth, n * size_t(e->width) * 4,
                              off_t(e->header[e->DepthOffset])))
        return false;
    return true;
}

} // namespace

// ---- entries --------------------------------------------------------------------------------

ZuiICacheEntry::ZuiICacheEntry(const ZuiName& name, CacheMode mode) : name(name), mode(mode) {
    if (ZuiPlug* t = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1))
        time = t->asFloat();
}

// The order matters: the entry leaves both lists before its memory goes, and flush still needs the
// buffers that deallocate frees. The two list sentinels end here too; they have allocated 0, so
// flush returns early for them.
ZuiICacheEntry::~ZuiICacheEntry() {
    lruRemove();
    hRemove();
    flush();
    deallocate();
}

void ZuiICacheEntry::lruRemove() {
    // A null next means the entry is on no release list, which makes a second call harmless. The
    // lists are rings through a sentinel, so neither end needs special treatment.
    if (!next) return;
    next->prev = prev;
    prev->next = next;
    next = prev = nullptr;
}

void ZuiICacheEntry::hRemove() {
    // hPrev holds the address of the pointer that leads here, either the table slot or the hNext
    // of the entry before. Unlinking therefore needs no search and no case for the head of a
    // chain.
    if (!hPrev) return;
    *hPrev = hNext;
    if (hNext) hNext->hPrev = hPrev;
    hNext = nullptr;
    hPrev = nullptr;
}

// Reports its result only through `allocated`: on failure the entry stays valid but without new
// memory, and callers must test the flag. Room is made by deleting released entries, first from
// list B, then from list A; entries in use are on neither list and cannot be evicted.
void ZuiICacheEntry::allocate() {
    if (allocated) return;
    ZuiICacheNode* s = ZuiICacheNode::instance();
    // Only buffers that are not there yet are counted, so m_used never counts one twice.
    size_t needColour = colour ? 0 : colourBytes();
    size_t needDepth = depth ? 0 : depthBytes();
    size_t need = needColour + needDepth;
    if (need == 0) {
        allocated = 1;
        return;
    }
    ZuiICacheEntry& a = s->m_listA;
    ZuiICacheEntry& b = s->m_listB;
    // The last entry of list B stays: it is the one most likely to be asked for again.
    while (b.next != &b && b.next->next != &b && s->m_used + need > s->m_limit) delete b.next;
    while (a.next != &a && s->m_used + need > s->m_limit) delete a.next;
    // Too large even after the evictions, for example when entries in use hold most of the limit.
    if (s->m_used + need > s->m_limit) return;
    unsigned char* c = needColour ? static_cast<unsigned char*>(malloc(needColour)) : nullptr;
    float* d = needDepth ? static_cast<float*>(malloc(needDepth)) : nullptr;
    // All or nothing: if one of two buffers fails the other is given back, and m_used has not been
    // changed yet.
    if ((needColour && !c) || (needDepth && !d)) {
        free(c);
        free(d);
        return;
    }
    if (c) colour = c;
    if (d) depth = d;
    s->m_used += need;
    allocated = 1;
}

// Subtracts sizes worked out from the current fields, so height, width, colourRowBytes and the
// mask must not change while buffers are held, or m_used would drift.
void ZuiICacheEntry::deallocate() {
    ZuiICacheNode* s = ZuiICacheNode::instance();
    if (colour) {
        free(colour);
        colour = nullptr;
        if (s) s->m_used -= colourBytes();
    }
    if (depth) {
        free(depth);
        depth = nullptr;
        if (s) s->m_used -= depthBytes();
    }
    allocated = 0;
}

// Writes only the rows added since the last flush, and the header with the new row count. Any
// failure marks the entry as having nothing on disk, so a later flush starts again from the first
// row.
void ZuiICacheEntry::flush() {
    ZuiICacheNode* s = ZuiICacheNode::instance();
    // Only mode 0 reaches the disk, and only when memory holds more rows than the file does.
    if (mode != 0 || !allocated || rowsInMemory <= rowsOnDisk() || !s ||
        setting("script.cacheMode") < 2)
        return;
    ZuiDiskCache* disk = s->disk();
    if (!disk) return;
    unsigned long long size =
        48ull + static_cast<unsigned long long>(height) *
                    ((colour ? colourRowBytes : 0) + (depth ? size_t(width) * 4 : 0));
    if (size > 0xffffffffull) return;
    ZuiDiskCacheEntry* f = disk->checkOut(name);
    // A file of another size has another layout, so its rows cannot be continued.
    if (f && f->size != size) {
        disk->destroy(f);
        f = nullptr;
    }
    if (!f) {
        f = disk->create(name, unsigned(size));
        if (!f) return;
        // A new file is empty, whatever the header said about an earlier one. Going back to y1
        // makes the lines below write all rows in memory.
        header[RowsOnDisk] = uint32_t(y1());
    }
    // With y1 at 0, RowsOnDisk at 20 and rowsInMemory at 50, first is 20 and n is 30. Both must be
    // taken before RowsOnDisk is moved on below.
    size_t first = size_t(rowsOnDisk() - y1());
    size_t n = size_t(rowsInMemory - rowsOnDisk());
    header[RowsOnDisk] = uint32_t(rowsInMemory);
    unsigned char head[headerBytes];
    headerToBytes(header, head);
    bool ok = pwriteAll(f->fd, head, headerBytes, 0);
    if (ok && colour)
        ok = pwriteAll(f->fd, colour + first * colourRowBytes, n * colourRowBytes,
                       off_t(header[ColourOffset] + first * colourRowBytes));
    // `depth` is a float pointer, so its step is in pixels, while the file offset is in bytes and
    // needs the factor 4.
    if (ok && depth)
        ok = pwriteAll(f->fd, depth + first * width, n * size_t(width) * 4,
                       off_t(header[DepthOffset] + first * size_t(width) * 4));
    // readHeader accepts only a file of the full size, so a partly filled image is stretched to it
    // although its last rows are not written yet.
    if (ok) ok = ftruncate(f->fd, off_t(size)) == 0;
    if (!ok) {
        int err = errno;
        // The flag is shared by all entries, so a full disk gives one message per process and not
        // one per image.
        if (!flushFailureReported) {
            flushFailureReported = true;
            ZuiSys::error("%Wdiskcache failure: %s\n%Wthis may severely degrade performance\n",
                          strerror(err));
        }
        // Nothing of this entry is on disk any more.
        header[RowsOnDisk] = uint32_t(y1());
        disk->checkIn(f);
        disk->destroy(f);
        return;
    }
    disk->checkIn(f);
}

// ---- the store ------------------------------------------------------------------------------

ZUI_DEFINE_CLASS_NAME(ZuiICacheNode, "ZuiICacheNode", ZuiNode);

ZuiICacheNode::ZuiICacheNode() {
    setName("imageCache");
    // An empty list is a sentinel that points to itself, which is what listEmpty tests.
    m_listA.next = m_listA.prev = &m_listA;
    m_listB.next = m_listB.prev = &m_listB;
    m_table = static_cast<ZuiICacheEntry**>(calloc(hashSize, sizeof(ZuiICacheEntry*)));
}

ZuiICacheNode::~ZuiICacheNode() {
    shutdown();
    free(m_table);
}

ZuiICacheNode* ZuiICacheNode::instance() {
    return theStore;
}

// Runs at the start of several store operations and does its work once, until shutdown clears the
// flag. A changed memory setting takes effect only after that.
void ZuiICacheNode::init() {
    if (m_initialized) return;
    m_initialized = true;
    int mb = setting("diskCache.cacheMemory");
    // Held between 0 and 1024 megabytes; the default of 64 gives 67108864 bytes.
    mb = mb < 0 ? 0 : mb > 1024 ? 1024 : mb;
    m_limit = size_t(mb) * 1048576;
}

ZuiDiskCache* ZuiICacheNode::disk() {
    // The condition groups as (m_disk or mode 2 and up), so a disk store that is already open
    // stays in use even when script.cacheMode is lowered later.
    return m_disk || setting("script.cacheMode") >= 2 ? openDisk() : nullptr;
}

ZuiDiskCache* ZuiICacheNode::openDisk() {
    init();
    if (m_disk) return m_disk;
    ZuiPlug* loc = ZuiGlobals::ref(ZuiName("diskCache.cacheLocation"), ZuiPlug::StringType, 1);
    // The first non-empty location wins: the setting, then the environment variable, then a folder
    // below a temporary directory.
    std::string location = loc ? loc->asString().text() : "";
    if (location.empty()) {
        const char* env = getenv("ZU_CACHE_LOCATION");
        if (env && *env) location = env;
    }
    if (location.empty()) {
        // A directory of this user's own: a shared one would let other users swap images.
        const char* tmp = getenv("TMPDIR");
        // TMPDIR counts only when it is set, not empty, and both readable and writable.
        const char* base = tmp && *tmp && access(tmp, R_OK | W_OK) == 0 ? tmp : "/var/tmp";
        location = std::string(base) + "/Orvik-cache-" + std::to_string(geteuid());
    }
    long long size = setting("diskCache.cacheSize");
    int maxFile = setting("diskCache.cacheMaxFile");
    // The size setting is in megabytes and is multiplied in 64 bits: 4096 would give 4294967296,
    // one more than 32 bits can hold. Negative settings are passed as 0.
    m_disk = new ZuiDiskCache(ZuiName(location.c_str()),
                              size > 0 ? static_cast<unsigned long long>(size) * 1048576 : 0,
                              maxFile > 0 ? unsigned(maxFile) : 0);
    return m_disk;
}

// Neither counts a use nor changes the release lists; an entry that is to be held has to come from
// find or create.
ZuiICacheEntry* ZuiICacheNode::lookup(const ZuiName& name) const {
    for (ZuiICacheEntry* e = m_table[handleOf(name) / 8 % hashSize]; e; e = e->hNext)
        if (e->name == name) return e;
    return nullptr;
}

void ZuiICacheNode::hInsert(ZuiICacheEntry* e) {
    // Must pick the same slot as lookup. The division drops the low three bits of the address:
    // 4096 / 8 is 512, which is chain 512 of the 1021.
    ZuiICacheEntry** head = &m_table[handleOf(e->name) / 8 % hashSize];
    e->hNext = *head;
    if (*head) (*head)->hPrev = &e->hNext;
    e->hPrev = head;
    *head = e;
}

unsigned ZuiICacheNode::entryCount() const {
    unsigned n = 0;
    for (unsigned i = 0; i < hashSize; i++)
        for (ZuiICacheEntry* e = m_table[i]; e; e = e->hNext) n++;
    return n;
}

// Each entry returned has been counted once and needs one release. It may come back without
// memory, so callers have to look at `allocated`.
ZuiICacheEntry* ZuiICacheNode::find(const ZuiName& name) {
    init();
    if (ZuiICacheEntry* e = lookup(name)) {
        // Has to come before allocate below, which deletes released entries to make room and could
        // otherwise delete this very one.
        if (e->useCount++ == 0) e->lruRemove();
        if (e->allocated) return e;
        ZuiDiskCache* d = disk();
        ZuiDiskCacheEntry* f = d ? d->checkOut(name) : nullptr;
        e->allocate();
        if (e->allocated && f && e->rowsOnDisk() != e->y1()) {
            uint32_t h[ZuiICacheEntry::HeaderWords];
            // The file must still be the image this entry describes.
            if (!readHeader(f->fd, f->size, h) ||
                memcmp(h, e->header, sizeof(uint32_t) * ZuiICacheEntry::RowsOnDisk) != 0 ||
                h[ZuiICacheEntry::RowsOnDisk] != e->header[ZuiICacheEntry::RowsOnDisk] ||
                !readRows(e, f->fd)) {
                // The buffers may hold nothing or half of the rows at this point, so the entry is
                // declared empty and its file is no longer relied on.
                e->rowsInMemory = e->y1();
                e->header[ZuiICacheEntry::RowsOnDisk] = uint32_t(e->y1());
            }
        }
        if (d) d->checkIn(f);
        return e;
    }
    ZuiDiskCache* d = disk();
    ZuiDiskCacheEntry* f = d ? d->checkOut(name) : nullptr;
    if (!f) return nullptr;
    uint32_t h[ZuiICacheEntry::HeaderWords];
    if (!readHeader(f->fd, f->size, h)) {
        d->checkIn(f);
        d->destroy(f);
        return nullptr;
    }
    // Only entries of mode 0 are written to disk, so one found there gets that mode again. It is
    // on no release list yet, so the allocation below cannot evict it.
    ZuiICacheEntry* e = new ZuiICacheEntry(name, 0);
    hInsert(e);
    memcpy(e->header, h, sizeof h);
    // Memory and file agree from the start, so flush writes nothing until more rows are added.
    e->rowsInMemory = e->rowsOnDisk();
    e->width = e->x2() - e->x1();
    e->height = e->y2() - e->y1();
    e->colourRowBytes = int(colourRowBytesOf(e->width, h[ZuiICacheEntry::Bytes], e->mask()));
    e->allocate();
    if (e->allocated && !readRows(e, f->fd)) {
        d->checkIn(f);
        d->destroy(f);
        e->mode = 1; // nothing of it is worth writing back
        delete e;
        return nullptr;
    }
    d->checkIn(f);
    e->useCount = 1;
    return e;
}

// Gives null for a bad mask, depth or rectangle and for an image above the size limits. Running
// out of memory is no such failure: the entry is still returned, with `allocated` at 0.
ZuiICacheEntry* ZuiICacheNode::create(const ZuiName& name, CacheMode mode, int width, int height,
                                      int bytes, unsigned mask, int x1, int y1, int x2, int y2) {
    init();
    if (mask == 0 || mask > 31 || (bytes != 1 && bytes != 2 && bytes != 4) || x2 <= x1 ||
        y2 <= y1)
        return nullptr;
    long long w = (long long)x2 - x1, h = (long long)y2 - y1;
    // The pixel data without the header. At the default limit of 33554432 bytes, 2048 by 2048 with
    // four 1-byte channels passes with 16777216, while 4-byte channels need 67108864 and are
    // refused.
    unsigned long long data =
        static_cast<unsigned long long>((mask & 15 ? bytes * 4 : 0) + (mask & 16 ? 4 : 0)) *
        static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h);
    unsigned long long maxFileSize = static_cast<unsigned>(setting("diskCache.cacheMaxFileSize"));
    long long crb = colourRowBytesOf(w, unsigned(bytes), mask);
    // The file's offsets and size are 32-bit words.
    if (data > maxFileSize || fileSizeOf(w, h, crb, mask) > 0xffffffffull) return nullptr;
    ZuiICacheEntry* e = new ZuiICacheEntry(name, mode);
    uint32_t* hd = e->header;
    hd[ZuiICacheEntry::Magic] = entryMagic;
    // The header keeps the width and height handed in, while the entry's own fields below are
    // those of the rectangle. Buffer sizes follow the rectangle.
    hd[ZuiICacheEntry::Width] = uint32_t(width);
    hd[ZuiICacheEntry::Height] = uint32_t(height);
    hd[ZuiICacheEntry::Bytes] = uint32_t(bytes);
    hd[ZuiICacheEntry::Mask] = mask;
    hd[ZuiICacheEntry::X1] = uint32_t(x1);
    hd[ZuiICacheEntry::Y1] = uint32_t(y1);
    hd[ZuiICacheEntry::X2] = uint32_t(x2);
    hd[ZuiICacheEntry::Y2] = uint32_t(y2);
    hd[ZuiICacheEntry::RowsOnDisk] = uint32_t(y1);
    hd[ZuiICacheEntry::ColourOffset] = 48;
    hd[ZuiICacheEntry::DepthOffset] = uint32_t(48 + h * crb);
    e->width = int(w);
    e->height = int(h);
    e->colourRowBytes = int(crb);
    // No row is filled yet: rowsInMemory is a y coordinate and starts at y1, as RowsOnDisk does.
    e->rowsInMemory = y1;
    e->useCount = 1;
    e->allocate();
    hInsert(e);
    return e;
}

// The new entry goes to the prev side of the sentinel, the end that eviction reaches last.
void ZuiICacheNode::listAppend(ZuiICacheEntry& l, ZuiICacheEntry* e) {
    e->next = &l;
    e->prev = l.prev;
    l.prev->next = e;
    l.prev = e;
}

void ZuiICacheNode::listPrepend(ZuiICacheEntry& l, ZuiICacheEntry* e) {
    e->prev = &l;
    e->next = l.next;
    l.next->prev = e;
    l.next = e;
}

void ZuiICacheNode::lruAppend(ZuiICacheEntry* e) {
    listAppend(e->mode == 2 ? m_listB : m_listA, e);
}

void ZuiICacheNode::lruPrepend(ZuiICacheEntry* e) {
    listPrepend(e->mode == 2 ? m_listB : m_listA, e);
}

// The entry must not be used after its last release, since any later allocation may delete it.
// Surplus calls are ignored, so an entry cannot be put on a list twice.
void ZuiICacheNode::release(ZuiICacheEntry* e) {
    if (!e || e->useCount <= 0 || --e->useCount > 0) return;
    // evictFirst puts an entry at the end where eviction begins. It has no effect in mode 2, whose
    // list is emptied before the other one anyway.
    if (e->mode != 2 && e->evictFirst)
        lruPrepend(e);
    else
        lruAppend(e);
}

// Works on the caller's buffers alone: no entry is made for an image found on disk, and no use is
// counted. A buffer for which the image has no data is left untouched and does not make the call
// fail.
int ZuiICacheNode::loadFromCache(const ZuiName& name, void* colour, float* depth,
                                 size_t colourSize, size_t depthSize) {
    if (name.isNull() || (!colour && !depth)) return -1;
    init();
    if (ZuiICacheEntry* e = lookup(name)) {
        // An entry in memory settles the matter: when it is incomplete the disk is not tried.
        if (!e->allocated || e->rowsInMemory != e->y2()) return -1;
        if ((colour && e->colour && colourSize < e->colourBytes()) ||
            (depth && e->depth && depthSize < e->depthBytes()))
            return -1;
        if (colour && e->colour) memcpy(colour, e->colour, e->colourBytes());
        if (depth && e->depth) memcpy(depth, e->depth, e->depthBytes());
        return 0;
    }
    ZuiDiskCache* d = disk();
    ZuiDiskCacheEntry* f = d ? d->checkOut(name) : nullptr;
    if (!f) return -1;
    uint32_t h[ZuiICacheEntry::HeaderWords];
    int rc = -1;
    // The words in h mean something only once readHeader has succeeded, so it has to be tested
    // first. RowsOnDisk equal to Y2 means that all rows are stored.
    if (readHeader(f->fd, f->size, h) && h[ZuiICacheEntry::RowsOnDisk] == h[ZuiICacheEntry::Y2]) {
        using E = ZuiICacheEntry;
        size_t w = size_t(int32_t(h[E::X2]) - int32_t(h[E::X1]));
        size_t n = size_t(int32_t(h[E::Y2]) - int32_t(h[E::Y1]));
        size_t cb = n * size_t(colourRowBytesOf((long long)w, h[E::Bytes], h[E::Mask]));
        size_t db = h[E::Mask] & 16 ? n * w * 4 : 0;
        bool wantColour = colour && cb, wantDepth = depth && db;
        // Both sizes are tested before the first read, so a buffer that is too small is never
        // written to.
        if ((!wantColour || colourSize >= cb) && (!wantDepth || depthSize >= db) &&
            (!wantColour || preadAll(f->fd, colour, cb, off_t(h[E::ColourOffset]))) &&
            (!wantDepth || preadAll(f->fd, depth, db, off_t(h[E::DepthOffset]))))
            rc = 0;
    }
    d->checkIn(f);
    return rc;
}

size_t ZuiICacheNode::colourBytesOf(const ZuiName& name) const {
    const ZuiICacheEntry* e = name.isNull() ? nullptr : lookup(name);
    return e ? e->colourBytes() : 0;
}

// Fills an entry that already exists and never makes one. The buffers carry no sizes: they must
// hold at least the colourBytes and depthBytes of the entry.
int ZuiICacheNode::saveToCache(const ZuiName& name, const void* colour, const float* depth) {
    if (name.isNull() || (!colour && !depth)) return -1;
    ZuiICacheEntry* e = lookup(name);
    if (!e || !e->allocated) return -1;
    // A complete entry is left as it is, and the call counts as a success.
    if (e->rowsInMemory == e->y2()) return 0;
    if (colour && e->colour) memcpy(e->colour, colour, e->colourBytes());
    if (depth && e->depth) memcpy(e->depth, depth, e->depthBytes());
    e->rowsInMemory = e->y2();
    return 0;
}

void ZuiICacheNode::control(int op) {
    if (op < 1 || op > 3) return;
    for (unsigned i = 0; i < hashSize; i++) {
        ZuiICacheEntry* e = m_table[i];
        while (e) {
            // Taken before the action, because deleting the entry would take its hNext along.
            ZuiICacheEntry* next = e->hNext;
            if (op == 1)
                e->flush();
            else if (op == 2 && e->useCount == 0)
                delete e;
            else if (op == 3 && e->mode == 0)
                e->mode = 1;
            e = next;
        }
    }
    // A purge gives back the memory kept for reuse too.
    if (op == 2) ZuiMemPool::releaseKept();
}

// Deletes entries in use as well; the raised generation is how a holder can tell that its pointer
// is gone.
void ZuiICacheNode::shutdown() {
    if (!listEmpty(m_listB)) {
        // Mode 0 is what lets the flush in the entry's destructor write it. The tail of the list
        // is the entry released last.
        m_listB.prev->mode = 0;
    } else if (!listEmpty(m_listA) && m_listA.next != m_listA.prev) {
        // Two real entries at least: the one before the last is never the list's sentinel.
        if (m_listA.prev->prev->keep) m_listA.prev->mode = 0;
    }
    // Each delete unlinks the entry from its chain, which moves the slot on to the next one and
    // ends the loop.
    for (unsigned i = 0; i < hashSize; i++)
        while (ZuiICacheEntry* e = m_table[i]) delete e;
    // Only after the entries, whose destructors flush through the disk store.
    delete m_disk;
    m_disk = nullptr;
    m_initialized = false;
    m_generation++;
}

// ---- the pending image caches ---------------------------------------------------------------

void ZuiICacheNode::addPending(ZuiICache* c) {
    if (!c || isPending(c)) return;
    m_pending.append(c);
    m_needsSort = 1;
}

void ZuiICacheNode::removePending(ZuiICache* c) {
    // Taking one out leaves the others in order, so no new sort is needed.
    m_pending.remove(c);
}

namespace {

// The mark is a flag kept in the same number as the level; left in, it would upset the
// comparisons.
int levelOf(ZuiICache* c) {
    return c->getCropOut()->getCacheLevel() & ~ZuiICache::keepMark;
}

} // namespace

void ZuiICacheNode::decideNearer(int level) {
    if (m_needsSort) {
        m_needsSort = 0;
        struct Key {
            int level;
            ZuiName name;
            ZuiICache* node;
        };
        // Levels and names are read once, before sorting. Reading a level can set off other work,
        // which must not happen inside a comparison.
        std::vector<Key> keys;
        keys.reserve(m_pending.getCount());
        for (ZuiICache* c : m_pending) keys.push_back({levelOf(c), c->getFullName(), c});
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.level != b.level) return a.level > b.level;
            return strcmp(a.name.text(), b.name.text()) < 0;
        });
        // Reading the levels may have changed the list: keep only who is still pending.
        ZuiPArray<ZuiICache> sorted;
        for (const Key& k : keys)
            if (isPending(k.node)) sorted.append(k.node);
        m_pending = sorted;
    }
    // The list is sorted with the highest level first, so the lowest is at its end. With levels 5,
    // 3, 1 and `level` 3, the node at 1 decides and is removed, then 3 stops the loop.
    while (m_pending.getCount()) {
        ZuiICache* last = m_pending[m_pending.getCount() - 1];
        if (levelOf(last) >= level) break;
        // The value is not used: asking for it is what makes the node decide.
        last->getCacheMode()->asVoid();
        removePending(last); // decided, or deciding further up the stack
    }
}

// ---- the paint operators' buffers and the C entry point --------------------------------------

int ZuiICache::loadFromCache(const ZuiName& name, void* colour, float* depth, size_t colourSize,
                             size_t depthSize) {
    // Without a store, before the Loader has run or after it has gone, the answer is the same -1
    // as for an image that is not cached.
    return theStore ? theStore->loadFromCache(name, colour, depth, colourSize, depthSize) : -1;
}

int ZuiICache::saveToCache(const ZuiName& name, const void* colour, const float* depth) {
    return theStore ? theStore->saveToCache(name, colour, depth) : -1;
}

extern "C" void zuiDiskCacheControl(int op) {
    if (theStore) theStore->control(op);
}

namespace {

// Its one static object ties the store to the life of the library: defaults and store are made at
// load, and the store is shut down at the end.
struct Loader {
    Loader() {
        ZuiGlobals::def(ZuiName("diskCache.cacheLocation"), "", ZuiPlug::StringType);
        ZuiGlobals::def(ZuiName("diskCache.cacheSize"), 512);
        ZuiGlobals::def(ZuiName("diskCache.cacheMaxFile"), 2048);
        ZuiGlobals::def(ZuiName("diskCache.cacheMemory"), 64);
        ZuiGlobals::def(ZuiName("diskCache.cacheMaxFileSize"), 33554432);
        theStore = new ZuiICacheNode;
    }
    ~Loader() {
        // The pointer is cleared only afterwards, because the destructors of the entries reach the
        // store through instance() to flush and to give back their memory.
        delete theStore;
        theStore = nullptr;
    }
} loader;

} // namespace
