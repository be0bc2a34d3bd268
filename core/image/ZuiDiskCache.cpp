// The disk store of cached images and its database.
#include "ZuiDiskCache.h"

#include "ZuiCache.h"
#include "ZuiGlobals.h"
#include "ZuiSafeSave.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Keeps cached data as numbered files under one locked directory and carries their list between
// runs in a database file. An entry is either checked out, off the release list, or checked in,
// closed and waiting on that list with the longest-released first. New entries gain room by
// deleting from the front. A hash table finds entries by name and a bitmap marks the file numbers
// taken; both must stay in step with the size and file totals. The directory is locked before the
// database is read, and the database is written before the lock is dropped.
ZUI_DEFINE_POOL(ZuiDiskCacheEntry, 64, 0);

namespace {

// The first four bytes of a database; a longer file that starts otherwise is treated as damaged
// and set aside.
const char dbMagic[4] = {'C', 'D', 'U', 'Z'};
const char dbName[] = "ZUDC.cdb";
// Shared by all stores in the process, so a full or unwritable disk gives one message instead of
// one per image.
bool createFailureReported = false;

// Reads the low byte first whatever the host's byte order or the pointer's alignment: bytes 1, 2,
// 0, 0 give 1 + 2 * 256 = 513. The caller must have checked that four bytes are left.
uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The identity of a name is the address of its text, so lookups rely on equal names sharing one
// address. The value means nothing in another run; the database therefore stores the strings, and
// loading hashes them afresh.
uintptr_t handleOf(const ZuiName& n) {
    return reinterpret_cast<uintptr_t>(n.text());
}

void reportCreateFailure(int err) {
    if (createFailureReported) return;
    createFailureReported = true;
    ZuiSys::error("%Wdiskcache failure: %s\n", strerror(err));
}

// Makes the directories of path that are missing with mode 0700; the last component too when
// last is set.
int makePrivatePath(const std::string& path, int last) {
    // With last unset the part after the final slash is a file name and is left alone. A path with
    // no directory part, or only the root, needs nothing made.
    size_t end = last ? path.size() : path.rfind('/');
    if (end == std::string::npos || end == 0) return 0;
    for (size_t i = 1; i <= end; i++) {
        if (i != end && path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        // A directory that already exists counts as success and keeps its mode. On failure errno
        // is still that of mkdir, which the callers report.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    }
    return 0;
}

} // namespace

// ---- entries --------------------------------------------------------------------------------

void ZuiDiskCacheEntry::lruRemove() {
    // A null next marks an entry that is off the list, so removing twice does no harm; checkOut
    // relies on this for an entry that is already out.
    if (!next) return;
    next->prev = prev;
    prev->next = next;
    next = prev = nullptr;
}

void ZuiDiskCacheEntry::hRemove() {
    // hPrev points at the pointer that leads here, either the table slot or the previous entry's
    // hNext, so unlinking needs neither the hash nor a walk along the chain.
    if (!hPrev) return;
    *hPrev = hNext;
    if (hNext) hNext->hPrev = hPrev;
    hNext = nullptr;
    hPrev = nullptr;
}

ZuiDbStr::~ZuiDbStr() {
    // The text comes from malloc in StringTable::add and is owned by this record.
    free(text);
}

// ---- the store ------------------------------------------------------------------------------

ZUI_DEFINE_CLASS_NAME(ZuiDiskCache, "ZuiDiskCache", ZuiNode);

ZuiDiskCache::ZuiDiskCache(const ZuiName& partition, unsigned long long maxSize,
                           unsigned maxFile)
    : m_partition(partition), m_maxSize(maxSize), m_maxFile(maxFile) {
    m_partitionPlug = addPlug(ZuiName("partition"), ZuiPlug::StringType, ZuiPlug::Input);
    m_maxSizePlug = addPlug(ZuiName("maxSize"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_maxFilePlug = addPlug(ZuiName("maxFile"), ZuiPlug::IntType, ZuiPlug::Input);
    m_curSizePlug = addPlug(ZuiName("curSize"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_curFilePlug = addPlug(ZuiName("curFile"), ZuiPlug::IntType, ZuiPlug::Input);
    // The list is a ring through m_release, which is no entry itself: empty means it points at
    // itself, and next is the longest-released entry.
    m_release.next = m_release.prev = &m_release;
    m_table = static_cast<ZuiDiskCacheEntry**>(
        ZuiCache::t_calloc(hashSize, sizeof(ZuiDiskCacheEntry*)));
    // One bit per file, rounded up to whole words: a limit of 100 files gives 131 / 32 = 4 words.
    // The sum is widened so that a limit near the top of unsigned does not wrap.
    m_bitmapWords = unsigned((static_cast<unsigned long long>(maxFile) + 31) / 32);
    m_bitmap = static_cast<uint32_t*>(
        ZuiCache::t_calloc(m_bitmapWords ? m_bitmapWords : 1, sizeof(uint32_t)));
    // When the directory cannot be used the table and bitmap still exist but stay empty; create
    // then answers null and flushCache does nothing.
    m_usable = openPartition();
    if (m_usable) initCache();
}

ZuiDiskCache::~ZuiDiskCache() {
    // Must come before the entries are deleted, since it walks the release list.
    flushCache();
    for (unsigned i = 0; i < hashSize; i++) {
        // hRemove moves the slot on to the next entry, which is what ends this loop.
        while (ZuiDiskCacheEntry* e = m_table[i]) {
            if (e->fd >= 0) close(e->fd);
            e->hRemove();
            e->lruRemove();
            delete e;
        }
    }
    ZuiCache::t_free(m_table);
    ZuiCache::t_free(m_bitmap);
    // Closing the descriptor gives up the lock, so it comes last, when the database is already in
    // place.
    if (m_lockFd >= 0) close(m_lockFd);
}

bool ZuiDiskCache::openPartition() {
    std::string path = m_partition.text();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    if (makePrivatePath(path, 1) != 0) {
        reportCreateFailure(errno);
        return false;
    }
    // The checks and the lock below use this one descriptor, so they concern the same directory
    // even if the path is changed meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 022)) {
        ZuiSys::error("%Wdiskcache: %s is not a private directory of this user\n", path.c_str());
        if (fd >= 0) close(fd);
        return false;
    }
    // Does not wait: a second process is refused at once and runs without this store. The lock
    // lasts as long as the descriptor, hence m_lockFd.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ZuiSys::error("%Wdiskcache: %s is in use by another process\n", path.c_str());
        close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

// Ties a database to the program build that wrote it. Version 2.5 with a build date of 10.25 gives
// 25000000 + 25000 = 25025000. Without product information, or with a result that is not finite,
// the stamp is 0.
uint32_t ZuiDiskCache::versionStamp() {
    ZuiPlug* p = ZuiGlobals::ref(ZuiName("sys.productInfo"), ZuiPlug::PointerType, 1);
    const ZuiProductInfo* info = p ? static_cast<const ZuiProductInfo*>(p->asPtr()) : nullptr;
    if (!info) return 0;
    double v = std::trunc(info->version * 1e7 +
                          (info->buildDate - std::trunc(info->buildDate)) * 1e5);
    if (!std::isfinite(v)) return 0;
    // Brings the value into 0 to 2^32 - 1 first, because converting a double outside that range to
    // uint32_t is undefined.
    v = std::fmod(v, 4294967296.0);
    if (v < 0) v += 4294967296.0;
    return static_cast<uint32_t>(v);
}

unsigned ZuiDiskCache::hash(const ZuiName& name) const {
    return unsigned(handleOf(name) / 8 % hashSize);
}

ZuiDiskCacheEntry* ZuiDiskCache::lookup(const ZuiName& name) const {
    for (ZuiDiskCacheEntry* e = m_table[hash(name)]; e; e = e->hNext)
        if (e->name == name) return e;
    return nullptr;
}

void ZuiDiskCache::hInsert(ZuiDiskCacheEntry* e) {
    ZuiDiskCacheEntry** head = &m_table[hash(e->name)];
    e->hNext = *head;
    // The old head is now reached through the new entry's hNext, so its back pointer must name
    // that field.
    if (*head) (*head)->hPrev = &e->hNext;
    e->hPrev = head;
    *head = e;
}

// Takes the lowest free number and marks it at once; -1 means every bit is set. Full words are
// skipped whole.
int ZuiDiskCache::reserveIdx() {
    for (unsigned w = 0; w < m_bitmapWords; w++) {
        if (m_bitmap[w] == 0xffffffffu) continue;
        for (unsigned b = 0; b < 32; b++) {
            if (m_bitmap[w] & (1u << b)) continue;
            m_bitmap[w] |= 1u << b;
            return int(w * 32 + b);
        }
    }
    return -1;
}

void ZuiDiskCache::releaseIdx(unsigned idx) {
    if (idx / 32 < m_bitmapWords) m_bitmap[idx / 32] &= ~(1u << (idx % 32));
}

// Inserts before the sentinel, at the recently released end. The entry must not be on the list
// already.
void ZuiDiskCache::lruAppend(ZuiDiskCacheEntry* e) {
    e->next = &m_release;
    e->prev = m_release.prev;
    m_release.prev->next = e;
    m_release.prev = e;
}

// Spreads the files so that no directory holds more than 32 of them. Number 40000 becomes
// ZUDC0000/ZUDC0001/ZUDC0007/ZUDC0002/0000, as 32768 + 7 * 1024 + 2 * 32 + 0. A path too long for
// the buffer answers -1.
int ZuiDiskCache::getFileName(char* buf, size_t size, unsigned i) const {
    int n = snprintf(buf, size, "%s/ZUDC%04u/ZUDC%04u/ZUDC%04u/ZUDC%04u/%04u", m_partition.text(),
                     i / 1048576, (i % 1048576) / 32768, (i % 32768) / 1024, (i % 1024) / 32,
                     i % 32);
    return n < 0 || size_t(n) >= size ? -1 : 0;
}

// Answers the entry with its file open, or null when it is unknown or its file is unusable. Each
// successful call needs its own checkIn.
ZuiDiskCacheEntry* ZuiDiskCache::checkOut(const ZuiName& name) {
    ZuiDiskCacheEntry* e = lookup(name);
    if (!e) return nullptr;
    if (e->fd < 0) {
        char path[4096];
        struct stat st;
        if (getFileName(path, sizeof path, e->fileIdx) == 0)
            e->fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // An entry read from the database is believed only now: a file that is missing, not
        // regular or of another size takes the entry with it, and the caller sees a plain miss.
        if (e->fd < 0 || fstat(e->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<unsigned long long>(st.st_size) != e->size) {
            destroy(e);
            return nullptr;
        }
    }
    // Off the list, the entry cannot be chosen when create makes room.
    e->lruRemove();
    e->checkOutCount++;
    m_checkedOut++;
    return e;
}

void ZuiDiskCache::checkIn(ZuiDiskCacheEntry* e) {
    if (!e || e->checkOutCount <= 0) return;
    // Only the last holder's return closes the file and puts the entry at the recent end of the
    // list.
    if (--e->checkOutCount > 0) return;
    if (e->fd >= 0) close(e->fd);
    e->fd = -1;
    e->time = static_cast<unsigned>(ZuiScript::currentTime());
    lruAppend(e);
    m_checkedOut--;
}

// Answers a new entry, already checked out once and with an empty open file, or null. The caller
// must hand it back with checkIn before it can be found on the release list or written to the
// database.
ZuiDiskCacheEntry* ZuiDiskCache::create(const ZuiName& name, unsigned size) {
    if (!m_usable) return nullptr;
    auto fits = [&] { return m_curFile < m_maxFile && m_curSize + size <= m_maxSize; };
    while (m_release.next != &m_release && !fits()) destroy(m_release.next);
    if (!fits()) return nullptr;
    // Another entry of the same name would share its lookups; it goes first.
    if (ZuiDiskCacheEntry* old = lookup(name)) {
        // An entry somebody still holds is not replaced; the new one is refused instead.
        if (old->checkOutCount > 0) return nullptr;
        destroy(old);
    }
    int idx = reserveIdx();
    if (idx < 0) return nullptr;
    ZuiDiskCacheEntry* e = new ZuiDiskCacheEntry;
    e->name = name;
    e->size = size;
    e->fileIdx = unsigned(idx);
    // Counted and hashed before the file is opened, so that destroy can undo a failed open in the
    // same way as any other entry.
    m_curSize += rounded(size);
    m_curFile++;
    hInsert(e);
    char path[4096];
    int err = ENAMETOOLONG;
    if (getFileName(path, sizeof path, e->fileIdx) == 0) {
        if (makePrivatePath(path, 0) == 0)
            e->fd = open(path, O_CREAT | O_TRUNC | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Saved at once, because later calls may change errno.
        err = errno;
    }
    if (e->fd < 0) {
        reportCreateFailure(err);
        destroy(e);
        return nullptr;
    }
    e->checkOutCount = 1;
    m_checkedOut++;
    return e;
}

// Takes back everything create or initCache set up: file, totals, bitmap bit, table and list. The
// pointer is dead afterwards, even for a holder.
void ZuiDiskCache::destroy(ZuiDiskCacheEntry* e) {
    if (!e) return;
    if (e->fd >= 0) close(e->fd);
    if (e->checkOutCount > 0) m_checkedOut--;
    char path[4096];
    if (getFileName(path, sizeof path, e->fileIdx) == 0 && unlink(path) != 0) perror(path);
    // Must subtract the same rounded size that was added, or the total drifts.
    m_curSize -= rounded(e->size);
    m_curFile--;
    releaseIdx(e->fileIdx);
    e->hRemove();
    e->lruRemove();
    delete e;
}

// ---- the database ---------------------------------------------------------------------------

namespace {

// The table of strings being written: a record per name, nested atoms rewritten as
// references to earlier records.
class StringTable {
public:
    ~StringTable() {
        for (ZuiDbStr* s : m_strings) delete s;
    }
    // Answers the record number of a name, adding it on first sight. Nested names are added before
    // their container, so a reference always points to a lower number; initCache depends on that
    // order.
    unsigned add(const ZuiName& name) {
        std::vector<ZuiDbStr*>& bucket = m_buckets[handleOf(name) / 8 % 255];
        for (ZuiDbStr* s : bucket)
            if (s->name == name) return s->index;
        unsigned len = name.length();
        char* copy = static_cast<char*>(malloc(len ? len : 1));
        memcpy(copy, name.text(), len);
        for (unsigned i = 0; i + 6 <= len; i++) {
            // A nested atom is six bytes, 0x17 and five of index. The index is rewritten to the
            // record number, and i skips the rest so that index bytes are not taken for another
            // atom.
            if (copy[i] != 0x17) continue;
            ZuiName inner = ZuiName::fromAtom(ZuiName::getString(name.text() + i, 6), name);
            if (inner.isNull()) continue;
            ZuiName::encodeIdx(copy + i + 1, add(inner));
            i += 5;
        }
        // The number is taken after the recursion, which may have added records of its own.
        ZuiDbStr* s = new ZuiDbStr(unsigned(m_strings.size()), name, copy, len);
        m_strings.push_back(s);
        bucket.push_back(s);
        return s->index;
    }
    const std::vector<ZuiDbStr*>& strings() const { return m_strings; }

private:
    std::vector<ZuiDbStr*> m_strings;
    std::vector<ZuiDbStr*> m_buckets[255];
};

} // namespace

// Writes the header, then the strings, then 16 bytes per entry, in release order. Entries still
// checked out are not listed.
void ZuiDiskCache::flushCache() {
    if (!m_usable || m_release.next == &m_release) return;
    StringTable table;
    for (ZuiDiskCacheEntry* e = m_release.next; e != &m_release; e = e->next) {
        // An atom's index holds only for this run, so its expanded text is stored; a null answer
        // means the name is stored as it is.
        ZuiName text = ZuiName::fromAtom(e->name);
        e->strIdx = table.add(text.isNull() ? e->name : text);
    }
    std::vector<unsigned char> out(dbMagic, dbMagic + 4);
    put32(out, versionStamp());
    put32(out, uint32_t(table.strings().size()));
    for (const ZuiDbStr* s : table.strings()) {
        // The length excludes the padding to four bytes: a 5-byte string takes 4 + 5 + 3 = 12
        // bytes.
        put32(out, s->length);
        out.insert(out.end(), s->text, s->text + s->length);
        while (out.size() % 4) out.push_back(0);
    }
    for (ZuiDiskCacheEntry* e = m_release.next; e != &m_release; e = e->next) {
        put32(out, e->fileIdx);
        put32(out, e->size);
        put32(out, e->strIdx);
        put32(out, e->time);
    }
    // Written beside the database and renamed over it, so that a failed write never leaves
    // a cut-short database behind; private to this user like its directory.
    std::string path = std::string(m_partition.text()) + "/" + dbName;
    ZuiSafeSave save;
    if (save.save(path.c_str(), out.data(), out.size(), 0, 0600) != 0)
        reportCreateFailure(save.error());
}

void ZuiDiskCache::initCache() {
    m_blockSize = 512;
    std::string path = std::string(m_partition.text()) + "/" + dbName;
    size_t size = 0;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    char* data = ZuiSys::load(fd, &size);
    close(fd);
    if (!data) return;
    const unsigned char* buf = reinterpret_cast<const unsigned char*>(data);
    std::vector<ZuiName> atoms;
    const char* fault = nullptr;
    // Just past the magic, stamp and string count.
    size_t pos = 12;
    if (size <= 8) {
        // too short to mean anything
    } else if (memcmp(buf, dbMagic, 4) != 0) {
        fault = "not a cache database";
    } else if (get32(buf + 4) != versionStamp()) {
        // another version's database: its files stay on disk, unlisted
    } else if (size < 12) {
        fault = "file truncated";
    } else {
        uint32_t n = get32(buf + 8);
        std::string text;
        for (uint32_t k = 0; k < n && size - pos > 4 && !fault; k++) {
            uint32_t len = get32(buf + pos);
            pos += 4;
            if (len > size - pos) {
                fault = "bad symbol table";
                break;
            }
            text.assign(data + pos, len);
            for (size_t i = 0; i < len && !fault; i++) {
                if (text[i] != 0x17) continue;
                // Only records already rebuilt can be referred to. A reference cut off by the end
                // of the string gets k, which fails the same test.
                unsigned j = i + 6 <= len ? ZuiName::decodeIdx(&text[i + 1]) : k;
                if (j >= k) {
                    fault = "bad symbol table";
                    break;
                }
                // Swaps the file's record number for the index bytes that name has in this run.
                memcpy(&text[i + 1], atoms[j].text() + 1, 5);
                i += 5;
            }
            if (fault) break;
            atoms.push_back(ZuiName::getString(text.data(), unsigned(len)).compress());
            // Steps over the padding too, 8 bytes for a length of 5; the limit keeps size - pos
            // from wrapping when the final padding is absent.
            pos += (size_t(len) + 3) & ~size_t(3);
            if (pos > size) pos = size;
        }
        while (!fault && pos < size) {
            if (size - pos < 16) {
                fault = "file truncated";
                break;
            }
            uint32_t idx = get32(buf + pos), esize = get32(buf + pos + 4);
            uint32_t str = get32(buf + pos + 8), time = get32(buf + pos + 12);
            pos += 16;
            // An index beyond the bitmap or one in use, or a name listed twice, would make
            // two entries share one file.
            if (str >= atoms.size() || idx / 32 >= m_bitmapWords ||
                (m_bitmap[idx / 32] & (1u << (idx % 32))) || lookup(atoms[str])) {
                fault = "invalid entry";
                break;
            }
            ZuiDiskCacheEntry* e = new ZuiDiskCacheEntry;
            e->name = atoms[str];
            e->size = esize;
            e->fileIdx = idx;
            e->time = time;
            m_bitmap[idx / 32] |= 1u << (idx % 32);
            hInsert(e);
            m_curFile++;
            m_curSize += rounded(esize);
            // Entries were written longest-released first, so appending restores the order in
            // which they will be evicted.
            lruAppend(e);
        }
    }
    // A damaged database is no reason to fail a render: it is kept aside for whoever wants to
    // look at it, and the database is written anew from the entries read before the damage
    // (each entry's file is checked when it is used).
    if (fault) {
        // Moved away before the next flushCache, which would otherwise replace the damaged file
        // under the same name.
        const std::string aside = path + ".corrupt";
        const bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
        ZuiSys::error("%Wcache database corrupted - %s: %s%s, rebuilt\n", fault,
                      moved ? "set aside as " : "", moved ? aside.c_str() : "");
    }
    ZuiCache::t_free(data);
}
