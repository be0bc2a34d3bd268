// The storage of the growable arrays. A pointer array's storage is one block: two 32-bit
// words (capacity, count) followed by the 8-byte elements. Blocks of up to 32 elements come
// from ten size-class free lists (1, 2, 4, 8, ..., 32), each refilled from a slab of 128 blocks
// of the plain pool's memory that is never given back (ZuiMemPool::p_keep), cut in address
// order as blocks are asked for, all under one spin lock; larger blocks come from
// the temporary pool and are reallocated in place as they grow. Integer arrays live in the
// C allocator, sized exactly to their count. With ZU_POOL_PASSTHROUGH (the address-sanitizer
// build) every size-class block is its own malloc block so that overruns are seen.
#include "ZuiArray.h"

#include "ZuiLock.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <cassert>
#include <cstdlib>

namespace {

// The two words before the first element.
struct Header {
    uint32_t capacity;
    uint32_t count;
};
static_assert(sizeof(Header) == 8, "capacity and count are two 32-bit words");

// The shared empty records: capacity 0, count 0, and the place of a first element that is
// never written. They are constant, so a stray write through an empty array faults.
const struct {
    Header h;
    void* first;
} emptyPointers = {{0, 0}, nullptr};

const struct {
    Header h;
    uint32_t first;
} emptyValues = {{0, 0}, 0};

[[noreturn]] void allocationFailed() {
    ZuiSys::error("%Ememory allocation failed\n");
    ZuiSys::exit(1);
}

// Size classes: 1 and 2 elements, then multiples of 4 up to 32. Most arrays of plugs (their
// dependencies and dependents) hold one or two entries, which the small classes keep in 16
// or 24 bytes instead of 40.
const unsigned smallClasses = 2;
const unsigned classStep = 4;
const unsigned largestClass = 32;

size_t storageBytes(unsigned capacity) {
    return sizeof(Header) + sizeof(void*) * size_t(capacity);
}

Header* headerOf(void** data) {
    return reinterpret_cast<Header*>(data) - 1;
}
void** dataOf(void* block) {
    return reinterpret_cast<void**>(static_cast<Header*>(block) + 1);
}

#ifdef ZU_POOL_PASSTHROUGH

void* takeClassBlock(unsigned capacity) {
    void* block = malloc(storageBytes(capacity));
    if (!block) allocationFailed();
    return block;
}

void giveClassBlock(void* block, unsigned) {
    free(block);
}

#else

// The free list of a size class.
unsigned classIndex(unsigned capacity) {
    return capacity <= smallClasses ? capacity - 1 : capacity / classStep + smallClasses - 1;
}

const unsigned nClass = largestClass / classStep + smallClasses;
const unsigned slabBlocks = 128;

ZuiLockWord arrayLock;
// Per size class: the first free block given back, linked by its first word, and the part of
// the newest slab never handed out (its blocks are touched only when handed out).
void* freeLists[nClass];
char* fresh[nClass];
char* freshEnd[nClass];

void* takeClassBlock(unsigned capacity) {
    unsigned k = classIndex(capacity);
    size_t bytes = storageBytes(capacity);
    ZuiLockGuard g(arrayLock);
    if (void* block = freeLists[k]) {
        freeLists[k] = *static_cast<void**>(block);
        return block;
    }
    if (fresh[k] == freshEnd[k]) {
        fresh[k] = static_cast<char*>(ZuiMemPool::p_keep(bytes * slabBlocks));
        freshEnd[k] = fresh[k] + bytes * slabBlocks;
    }
    void* block = fresh[k];
    fresh[k] += bytes;
    return block;
}

void giveClassBlock(void* block, unsigned capacity) {
    unsigned k = classIndex(capacity);
    ZuiLockGuard g(arrayLock);
    *static_cast<void**>(block) = freeLists[k];
    freeLists[k] = block;
}

#endif

// New storage of the given capacity holding a count of n.
void** takeStorage(unsigned capacity, unsigned n) {
    void* block = capacity <= largestClass ? takeClassBlock(capacity)
                                           : ZuiMemPool::t_malloc(storageBytes(capacity));
    Header* h = static_cast<Header*>(block);
    h->capacity = capacity;
    h->count = n;
    return dataOf(block);
}

void giveStorage(void** data) {
    Header* h = headerOf(data);
    if (h->capacity <= largestClass)
        giveClassBlock(h, h->capacity);
    else
        ZuiMemPool::t_free(h);
}

} // namespace

void** const ZuiVArray::null = const_cast<void**>(&emptyPointers.first);
uint32_t* const ZuiVIArray::null = const_cast<uint32_t*>(&emptyValues.first);

// ---------------------------------------------------------------------------------------
// Pointer arrays

unsigned ZuiVArray::capacityFor(unsigned n) {
    if (n <= smallClasses) return n;
    if (n <= classStep) return classStep;
    if (n <= largestClass) return (n + classStep - 1) & ~(classStep - 1);
    if (n < 1024) {
        unsigned c = 64;
        while (c <= n) c <<= 1;
        return c;
    }
    if (n > 0xFFFFFC00u) allocationFailed(); // no 32-bit capacity holds it
    return (n + 1023) & ~1023u;
}

ZuiVArray::ZuiVArray(unsigned n) : m_data(null) {
    resize(n);
}

ZuiVArray::ZuiVArray(const ZuiVArray& o) : m_data(null) {
    copy(o);
}

ZuiVArray& ZuiVArray::operator=(const ZuiVArray& o) {
    copy(o);
    return *this;
}

void ZuiVArray::clear() {
    resize(0);
}

void ZuiVArray::resize(unsigned n) {
    if (isNull()) {
        if (n) m_data = takeStorage(capacityFor(n), n);
        return;
    }
    Header* h = headerOf(m_data);
    if (n == 0) {
        giveStorage(m_data);
        m_data = null;
    } else if (n <= h->capacity) {
        h->count = n;
    } else {
        unsigned c = capacityFor(n);
        if (c > largestClass && h->capacity > largestClass) {
            h = static_cast<Header*>(ZuiMemPool::t_realloc(h, storageBytes(c)));
            h->capacity = c;
            h->count = n;
            m_data = dataOf(h);
        } else {
            void** data = takeStorage(c, n);
            std::memcpy(data, m_data, sizeof(void*) * size_t(h->count));
            giveStorage(m_data);
            m_data = data;
        }
    }
}

void ZuiVArray::qresize(unsigned n) {
    if (!isNull() && n && getCapacity() >= n)
        headerOf(m_data)->count = n;
    else
        resize(n);
}

void ZuiVArray::swap(int i, int j) {
    void* t = m_data[i];
    m_data[i] = m_data[j];
    m_data[j] = t;
}

void ZuiVArray::copy(const ZuiVArray& o) {
    if (&o == this) return;
    unsigned n = o.getCount();
    resize(n);
    if (n) std::memcpy(m_data, o.m_data, sizeof(void*) * size_t(n));
}

void ZuiVArray::append(void* v) {
    unsigned n = getCount();
    qresize(n + 1);
    m_data[n] = v;
}

int ZuiVArray::index(const void* v) const {
    for (int i = int(getCount()) - 1; i >= 0; i--)
        if (m_data[i] == v) return i;
    return -1;
}

void ZuiVArray::insert(void* v, int i) {
    unsigned n = getCount();
    assert(i >= 0 && unsigned(i) <= n);
    resize(n + 1);
    std::memmove(m_data + i + 1, m_data + i, sizeof(void*) * size_t(n - i));
    m_data[i] = v;
}

void ZuiVArray::removeByIndex(unsigned i) {
    unsigned n = getCount();
    assert(i < n);
    std::memmove(m_data + i, m_data + i + 1, sizeof(void*) * size_t(n - i - 1));
    resize(n - 1);
}

void ZuiVArray::remove(const void* v) {
    int i = index(v);
    if (i >= 0) removeByIndex(unsigned(i));
}

void ZuiVArray::qremove(const void* v) {
    int i = index(v);
    if (i < 0) return;
    unsigned last = getCount() - 1;
    m_data[i] = m_data[last];
    qresize(last);
}

void ZuiVArray::merge(const ZuiVArray& o) {
    // Every entry of an array is found in itself, so merging an array into itself adds
    // nothing and never reads storage that append has moved.
    for (unsigned i = 0, n = o.getCount(); i < n; i++)
        if (index(o.m_data[i]) < 0) append(o.m_data[i]);
}

// ---------------------------------------------------------------------------------------
// Integer arrays

namespace {

Header* headerOf(uint32_t* data) {
    return reinterpret_cast<Header*>(data) - 1;
}

} // namespace

ZuiVIArray::ZuiVIArray(unsigned n) : m_data(null) {
    resize(n);
}

ZuiVIArray::ZuiVIArray(const ZuiVIArray& o) : m_data(null) {
    copy(o);
}

ZuiVIArray& ZuiVIArray::operator=(const ZuiVIArray& o) {
    copy(o);
    return *this;
}

void ZuiVIArray::clear() {
    resize(0);
}

void ZuiVIArray::resize(unsigned n) {
    if (isNull() && n == 0) return;
    if (n == 0) {
        free(headerOf(m_data));
        m_data = null;
        return;
    }
    size_t bytes = sizeof(Header) + sizeof(uint32_t) * size_t(n);
    void* block = isNull() ? malloc(bytes) : realloc(headerOf(m_data), bytes);
    if (!block) allocationFailed();
    Header* h = static_cast<Header*>(block);
    h->capacity = n;
    h->count = n;
    m_data = reinterpret_cast<uint32_t*>(h + 1);
}

void ZuiVIArray::qresize(unsigned n) {
    if (!isNull() && n && getCapacity() >= n)
        headerOf(m_data)->count = n;
    else
        resize(n);
}

void ZuiVIArray::swap(int i, int j) {
    uint32_t t = m_data[i];
    m_data[i] = m_data[j];
    m_data[j] = t;
}

void ZuiVIArray::copy(const ZuiVIArray& o) {
    if (&o == this) return;
    unsigned n = o.getCount();
    resize(n);
    if (n) std::memcpy(m_data, o.m_data, sizeof(uint32_t) * size_t(n));
}

void ZuiVIArray::append(uint32_t v) {
    unsigned n = getCount();
    qresize(n + 1);
    m_data[n] = v;
}

int ZuiVIArray::index(uint32_t v) const {
    for (int i = int(getCount()) - 1; i >= 0; i--)
        if (m_data[i] == v) return i;
    return -1;
}

void ZuiVIArray::insert(uint32_t v, int i) {
    unsigned n = getCount();
    assert(i >= 0 && unsigned(i) <= n);
    resize(n + 1);
    std::memmove(m_data + i + 1, m_data + i, sizeof(uint32_t) * size_t(n - i));
    m_data[i] = v;
}

void ZuiVIArray::removeByIndex(unsigned i) {
    unsigned n = getCount();
    assert(i < n);
    std::memmove(m_data + i, m_data + i + 1, sizeof(uint32_t) * size_t(n - i - 1));
    resize(n - 1);
}

void ZuiVIArray::remove(uint32_t v) {
    int i = index(v);
    if (i >= 0) removeByIndex(unsigned(i));
}

void ZuiVIArray::qremove(uint32_t v) {
    int i = index(v);
    if (i < 0) return;
    unsigned last = getCount() - 1;
    m_data[i] = m_data[last];
    qresize(last);
}

void ZuiVIArray::merge(const ZuiVIArray& o) {
    for (unsigned i = 0, n = o.getCount(); i < n; i++)
        if (index(o.m_data[i]) < 0) append(o.m_data[i]);
}
