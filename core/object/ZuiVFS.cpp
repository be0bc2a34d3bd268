// Virtual file systems: the process-wide list of file systems, the path cache, the open-file
// list of each file system, and the example file system.
//
// The path cache maps interned paths (compared by identity) to the file system that claimed
// them, in 1023 buckets. Every entry carries the value of a use counter from its last use;
// when the cache holds more than 1000 entries, the 500 most recently used stay and the
// others go before a new one is added.
//
// A look-up walks the list one file system at a time: under the list lock it takes the next
// one and counts itself among those asking it, then calls its matchPath with no lock held.
// Unregistering waits, with a lock that sleeps, until no look-up is asking the file system;
// a look-up that finds its file system unregistered when the call returns has lost its place
// in the list and starts again.
//
// Lock order: the list lock may be held while the cache lock is taken, never the reverse.
// A file system's own lock guards only its open-file list and is never held while another
// lock is taken.
#include "ZuiVFS.h"

#include "ZuiDir.h"
#include "ZuiFile.h"
#include "ZuiSys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

ZuiLockWord listLock;                   // guards the file-system list
std::atomic<ZuiVFS*> listHead{nullptr}; // read without the lock only to see whether it is empty
uint64_t registrations;                 // file systems registered so far (list lock)

// Where unregistering waits for the look-ups that are asking its file system.
std::mutex askingMutex;
std::condition_variable askingDone;

const unsigned nBucket = 1023;
const uint64_t cacheLimit = 1000; // more entries than this are trimmed ...
const uint64_t cacheKeep = 500;   // ... to this many

struct PathCacheEntry {
    ZuiName path;
    ZuiVFS* vfs;
    unsigned bucket;
    uint64_t stamp; // the use counter's value at the last use
    PathCacheEntry* next;
    PathCacheEntry* prev;
};

// Guarded by the cache lock.
ZuiLockWord cacheLock;
PathCacheEntry* buckets[nBucket];
uint64_t cacheCount;
uint64_t useCounter;

unsigned bucketOf(const ZuiName& path) {
    uintptr_t w = reinterpret_cast<uintptr_t>(path.text());
    return unsigned(((w >> 4) ^ (w >> 9)) % nBucket);
}

PathCacheEntry* lookup(const ZuiName& path) {
    for (PathCacheEntry* e = buckets[bucketOf(path)]; e; e = e->next)
        if (e->path == path) return e;
    return nullptr;
}

void unlink(PathCacheEntry* e) {
    if (e->prev)
        e->prev->next = e->next;
    else
        buckets[e->bucket] = e->next;
    if (e->next) e->next->prev = e->prev;
    delete e;
    cacheCount--;
}

// Keeps the cacheKeep most recently used entries.
void trim() {
    std::vector<PathCacheEntry*> all;
    all.reserve(size_t(cacheCount));
    for (PathCacheEntry* head : buckets)
        for (PathCacheEntry* e = head; e; e = e->next) all.push_back(e);
    std::sort(all.begin(), all.end(),
              [](const PathCacheEntry* a, const PathCacheEntry* b) { return a->stamp > b->stamp; });
    for (size_t i = size_t(cacheKeep); i < all.size(); i++) unlink(all[i]);
}

void add(const ZuiName& path, ZuiVFS* vfs) {
    if (cacheCount > cacheLimit) trim();
    unsigned b = bucketOf(path);
    PathCacheEntry* e = new PathCacheEntry{path, vfs, b, ++useCounter, buckets[b], nullptr};
    if (e->next) e->next->prev = e;
    buckets[b] = e;
    cacheCount++;
}

// Caches a path's answer and answers it; another thread may have cached the path meanwhile,
// and its answer stands.
ZuiVFS* cacheAnswer(const ZuiName& path, ZuiVFS* vfs) {
    ZuiLockGuard cache(cacheLock);
    if (PathCacheEntry* e = lookup(path)) {
        e->stamp = ++useCounter;
        return e->vfs;
    }
    add(path, vfs);
    return vfs;
}

} // namespace

// -----------------------------------------------------------------------------------------
// File systems

ZuiVFS::ZuiVFS()
    : m_prev(nullptr), m_next(nullptr), m_registered(false), m_asking(0), m_lock(0),
      m_files(nullptr) {}

void ZuiVFS::registerVFS() {
    ZuiLockGuard g(listLock);
    if (m_registered) return;
    m_registered = true;
    registrations++;
    m_next = listHead.load(std::memory_order_relaxed);
    if (m_next) m_next->m_prev = this;
    listHead.store(this, std::memory_order_release);
}

ZuiVFS::~ZuiVFS() {
    unregister();
}

void ZuiVFS::unregister() {
    {
        ZuiLockGuard list(listLock);
        if (m_registered) {
            m_registered = false;
            if (m_prev)
                m_prev->m_next = m_next;
            else
                listHead.store(m_next, std::memory_order_release);
            if (m_next) m_next->m_prev = m_prev;
            m_prev = m_next = nullptr;
            // Under the list lock, so that no look-up caches this file system again.
            ZuiLockGuard cache(cacheLock);
            for (PathCacheEntry* head : buckets) {
                for (PathCacheEntry* e = head; e;) {
                    PathCacheEntry* next = e->next;
                    if (e->vfs == this) unlink(e);
                    e = next;
                }
            }
        }
    }
    {
        std::unique_lock<std::mutex> l(askingMutex);
        askingDone.wait(l, [this] { return m_asking.load(std::memory_order_acquire) == 0; });
    }
    // Called from a derived destructor, the derived class's own; from ours, ZuiVFS's.
    closeAllFiles();
}

void ZuiVFS::closeAllFiles() {
    // The list is taken over under the lock and the files deleted outside it, since their
    // destructors may do input and output.
    ZuiVFSFile* f;
    {
        ZuiLockGuard g(m_lock);
        f = m_files;
        m_files = nullptr;
        for (ZuiVFSFile* e = f; e; e = e->m_next) e->m_listed = false;
    }
    while (f) {
        ZuiVFSFile* next = f->m_next;
        if (ZuiFile* holder = f->m_holder) {
            holder->m_vfsFile = nullptr;
            holder->m_vfs = nullptr;
        }
        delete f;
        f = next;
    }
}

ZuiVFS* ZuiVFS::findVFS(const char* path) {
    if (!path || !*path) return nullptr;
    if (!listHead.load(std::memory_order_acquire)) return nullptr;
    ZuiName key(path);
    {
        ZuiLockGuard cache(cacheLock);
        if (PathCacheEntry* e = lookup(key)) {
            e->stamp = ++useCounter;
            return e->vfs;
        }
    }
    // List lock held: counts the caller among those asking v.
    auto hold = [](ZuiVFS* v) {
        if (v) v->m_asking.fetch_add(1, std::memory_order_relaxed);
        return v;
    };
    auto letGo = [](ZuiVFS* v) {
        if (v->m_asking.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> l(askingMutex);
            askingDone.notify_all();
        }
    };
    for (;;) {
        uint64_t seen;
        ZuiVFS* v;
        {
            ZuiLockGuard list(listLock);
            seen = registrations;
            v = hold(listHead.load(std::memory_order_relaxed));
        }
        ZuiVFS* answer = nullptr;
        bool lost = false;
        while (v) {
            const bool claims = v->matchPath(key) != 0;
            ZuiVFS* next = nullptr;
            {
                ZuiLockGuard list(listLock);
                if (!v->m_registered) {
                    lost = true;
                } else if (claims) {
                    // A file system registered meanwhile was not asked and may claim the
                    // path too: the answer stands for this look-up but is not cached.
                    answer = registrations == seen ? cacheAnswer(key, v) : v;
                } else {
                    next = hold(v->m_next);
                }
            }
            letGo(v);
            if (lost || answer) break;
            v = next;
        }
        if (!lost) return answer;
    }
}

uint64_t ZuiVFS::getCacheCount() {
    ZuiLockGuard cache(cacheLock);
    return cacheCount;
}

// -----------------------------------------------------------------------------------------
// Files

ZuiVFSFile::ZuiVFSFile(ZuiVFS* owner)
    : m_owner(owner), m_lastError(0), m_prev(nullptr), m_next(nullptr), m_listed(false),
      m_holder(nullptr) {
    if (!m_owner) return;
    ZuiLockGuard g(m_owner->m_lock);
    m_next = m_owner->m_files;
    if (m_next) m_next->m_prev = this;
    m_owner->m_files = this;
    m_listed = true;
}

ZuiVFSFile::~ZuiVFSFile() {
    if (!m_owner) return;
    ZuiLockGuard g(m_owner->m_lock);
    if (!m_listed) return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_owner->m_files = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

// -----------------------------------------------------------------------------------------
// The example file system

namespace {

// The address of a file as hexadecimal digits, at pointer width.
std::string address(const void* p) {
    char buf[32];
    snprintf(buf, sizeof buf, "%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return buf;
}

// The first bytes of a buffer as text: up to and including its first zero byte, at most 51
// bytes, and never more than the n bytes the call moved.
std::string dataText(const void* buf, size_t n) {
    const char* s = static_cast<const char*>(buf);
    size_t len = 0;
    while (len < n && len < 51 && s && s[len]) len++;
    return std::string(s ? s : "", len);
}

std::string number(long long v) {
    return std::to_string(v);
}

} // namespace

ZuxSampleVFS::ZuxSampleVFS(const char* name, const char* patterns, const char* rootName)
    : m_name(name), m_patterns(patterns), m_root(rootName) {
    registerVFS();
}

ZuxSampleVFS::~ZuxSampleVFS() {
    unregister();
}

int ZuxSampleVFS::matchPath(const ZuiName& path) {
    return ZuiGlobbing::matches(path.text(), m_patterns.text());
}

ZuiVFSFile* ZuxSampleVFS::open(const ZuiName& path, const char* mode, int* error) {
    const char* opened = path.text();
    if (!m_root.isNull()) {
        // The text of the pattern list, when it occurs in the path, begins the path opened.
        if (const char* at = strstr(path.text(), m_patterns.text())) opened = at;
    }
    ZuiFile* plain = new ZuiFile;
    plain->vfsControl(0);
    int rc = plain->open(opened, mode);
    if (error) *error = rc;
    if (rc < 0) {
        delete plain;
        plain = nullptr;
    }
    ZuiSys::error("%IVFS %s::open(\"%s\",\"%s\")= %d\n", m_name.text(), path.text(),
                  mode ? mode : "", rc);
    return plain ? new ZuxSampleVFSFile(this, path, plain) : nullptr;
}

ZuxSampleVFSFile::ZuxSampleVFSFile(ZuxSampleVFS* owner, const ZuiName& path, ZuiFile* file)
    : ZuiVFSFile(owner), m_path(path), m_file(file) {}

ZuiName ZuxSampleVFSFile::vfsName() const {
    return static_cast<ZuxSampleVFS*>(getVFS())->getName();
}

ZuxSampleVFSFile::~ZuxSampleVFSFile() {
    errno = 0;
    delete m_file; // closes it
    setLastError(errno);
    ZuiSys::error("%IVFS %s::close(\"%s\" - 0x%s), error= %d\n", vfsName().text(), m_path.text(),
                  address(this).c_str(), getLastError());
}

size_t ZuxSampleVFSFile::read(void* buf, size_t n) {
    errno = 0;
    size_t r = m_file->read(buf, n);
    setLastError(errno);
    ZuiSys::error("%IVFS %s::read(\"%s\" - 0x%s,\"%s\",%s)= %s, error= %d\n", vfsName().text(),
                  m_path.text(), address(this).c_str(), dataText(buf, r).c_str(),
                  number((long long)n).c_str(), number((long long)r).c_str(), getLastError());
    return r;
}

size_t ZuxSampleVFSFile::write(const void* buf, size_t n) {
    errno = 0;
    size_t r = m_file->write(buf, n);
    setLastError(errno);
    ZuiSys::error("%IVFS %s::write(\"%s\" - 0x%s,%s,%s)= %s, error= %d\n", vfsName().text(),
                  m_path.text(), address(this).c_str(), dataText(buf, n).c_str(),
                  number((long long)n).c_str(), number((long long)r).c_str(), getLastError());
    return r;
}

int ZuxSampleVFSFile::seek(long offset, int whence) {
    errno = 0;
    int r = m_file->seek(offset, whence);
    setLastError(errno);
    ZuiSys::error("%IVFS %s::seek(\"%s\" - 0x%s,%s,%d)= %d, error= %d\n", vfsName().text(),
                  m_path.text(), address(this).c_str(), number(offset).c_str(), whence, r,
                  getLastError());
    return r;
}

long ZuxSampleVFSFile::tell() {
    long r = m_file->tell();
    ZuiSys::error("%IVFS %s::tell(\"%s\" - 0x%s)= %s, error= %d\n", vfsName().text(), m_path.text(),
                  address(this).c_str(), number(r).c_str(), getLastError());
    return r;
}

int ZuxSampleVFSFile::flush() {
    int r = m_file->flush();
    ZuiSys::error("%IVFS %s::flush(\"%s\" - 0x%s)= %d, error= %d\n", vfsName().text(),
                  m_path.text(), address(this).c_str(), r, getLastError());
    return r;
}

int ZuxSampleVFSFile::vprintf(const char* fmt, va_list args) {
    int r = m_file->vprintf(fmt, args);
    ZuiSys::error("%IVFS %s::vprintf(\"%s\" - 0x%s,\"%s\",...)= %d, error= %d\n", vfsName().text(),
                  m_path.text(), address(this).c_str(), fmt ? fmt : "", r, getLastError());
    return r;
}
