// Binary attachments in a 13-bucket table whose chains are doubly linked through back links
// (the address of the link that points at an entry), and raw buffers over the cache pool.
#include "ZuiBData.h"

#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

const ZuiName ZuiBData::imageName("NAM");
const ZuiName ZuiBData::formatName("FMT");
const ZuiName ZuiBData::codecName("CDC");

// One attachment in a bucket chain. The entry owns data, and the chain can be edited from the
// entry alone, without knowing its bucket.
struct ZuiBDataEntry {
    ZuiName name;
    ZuiId type;
    void* data; // a private copy, taken with the C allocator
    size_t size;
    ZuiBDataEntry* next;
    ZuiBDataEntry** back; // the link that points at this entry
};

struct ZuiBDataHash {
    static const unsigned nBucket = 13;
    ZuiBDataEntry* buckets[nBucket] = {};

    // Hashes the address of the name's text, not its characters, so find relies on equal names
    // sharing one text pointer. An address of 4096 gives 4096 >> 3 = 512, and 512 % 13 = bucket 5.
    static unsigned bucketOf(const ZuiName& name) {
        return unsigned((reinterpret_cast<uintptr_t>(name.text()) >> 3) % nBucket);
    }
    ZuiBDataEntry* find(const ZuiName& name) const {
        for (ZuiBDataEntry* e = buckets[bucketOf(name)]; e; e = e->next)
            if (e->name == name) return e;
        return nullptr;
    }
    // Since back addresses either the bucket head or the previous entry's next, one store detaches
    // an entry at any position. The follower's back must be redirected before e is deleted.
    static void unlink(ZuiBDataEntry* e) {
        *e->back = e->next;
        if (e->next) e->next->back = e->back;
        free(e->data);
        delete e;
    }
    ~ZuiBDataHash() {
        // The reference matters: unlink rewrites the bucket itself through back, which moves head
        // on until the chain is empty.
        for (ZuiBDataEntry*& head : buckets)
            while (head) unlink(head);
    }
};

ZuiBData::~ZuiBData() {
    removeAll();
}

// m_hash must be null first, because the assignment starts by deleting the table it finds.
ZuiBData::ZuiBData(const ZuiBData& other) : m_hash(nullptr) {
    *this = other;
}

void ZuiBData::removeAll() {
    delete m_hash;
    m_hash = nullptr;
}

ZuiBData& ZuiBData::operator=(const ZuiBData& other) {
    // Without this test, removeAll would destroy the source before it is copied.
    if (this == &other) return *this;
    removeAll();
    if (!other.m_hash) return *this;
    // set duplicates each block, so the two sets share no data. It inserts at the head, so chains
    // come out in reverse order.
    for (ZuiBDataEntry* head : other.m_hash->buckets)
        for (ZuiBDataEntry* e = head; e; e = e->next) set(e->name, e->type, e->data, e->size);
    return *this;
}

void ZuiBData::set(const ZuiName& name, ZuiId type, const void* data, size_t size) {
    // Removing from a set without a table must not create one.
    if (!m_hash && (!data || size == 0)) return;
    if (!m_hash) m_hash = new ZuiBDataHash;
    if (ZuiBDataEntry* old = m_hash->find(name)) ZuiBDataHash::unlink(old);
    if (!data || size == 0) return;

    void* copy = malloc(size);
    if (!copy) {
        ZuiSys::error("%Eno memory for an attachment of %g bytes\n", double(size));
        return;
    }
    memcpy(copy, data, size);
    ZuiBDataEntry*& head = m_hash->buckets[ZuiBDataHash::bucketOf(name)];
    ZuiBDataEntry* e = new ZuiBDataEntry{name, type, copy, size, head, &head};
    // Must run while head still names the old first entry, whose incoming link becomes e->next.
    if (head) head->back = &e->next;
    head = e;
}

// The pointer stays the set's property and dies when the name is set again or the set is cleared,
// assigned or destroyed.
const void* ZuiBData::get(const ZuiName& name, size_t* size) const {
    ZuiBDataEntry* e = m_hash ? m_hash->find(name) : nullptr;
    if (size) *size = e ? e->size : 0;
    return e ? e->data : nullptr;
}

ZuiId ZuiBData::getType(const ZuiName& name) const {
    ZuiBDataEntry* e = m_hash ? m_hash->find(name) : nullptr;
    return e ? e->type : 0;
}

bool ZuiBData::isEmpty() const {
    if (!m_hash) return true;
    // Removing the last attachment keeps the table, so a table alone does not prove there is
    // content.
    for (ZuiBDataEntry* head : m_hash->buckets)
        if (head) return false;
    return true;
}

// -----------------------------------------------------------------------------------------
// Raw buffers

void ZuiBuffer::allocate(size_t n) {
    // Asking for 100, 40, then 200 bytes gives capacities 100, 100 and 200.
    if (m_owned) {
        if (m_capacity < n) {
            m_data = ZuiMemPool::c_realloc(m_data, n);
            m_capacity = n;
        }
        return;
    }
    if (n == 0) {
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    m_data = ZuiMemPool::c_malloc(n);
    m_capacity = n;
    m_owned = 1;
}

void ZuiBuffer::allocate(size_t width, size_t height, size_t channels, size_t bytes) {
    size_t n;
    // Each partial product is checked, so with a 64-bit size_t 2^40 x 2^40 is reported even if
    // channels is 0.
    if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, channels, &n) ||
        __builtin_mul_overflow(n, bytes, &n)) {
        ZuiSys::error("%Ebuffer of %g x %g x %g x %g bytes is too large\n", double(width),
                      double(height), double(channels), double(bytes));
        return;
    }
    allocate(n);
}

void ZuiBuffer::deallocate() {
    // Makes a repeated call harmless, such as the destructor's after an explicit one.
    if (!m_owned) return;
    ZuiMemPool::c_free(m_data);
    m_data = nullptr;
    m_owned = 0;
}
