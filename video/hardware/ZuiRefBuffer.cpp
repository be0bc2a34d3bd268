// Frame memory: shared aligned blocks, the pool of fixed-size blocks and the memory manager
// that owns it.
//
// With ZU_POOL_PASSTHROUGH (the sanitizer and fuzz builds) a pool block given back is freed
// at once and allocated afresh when it is handed out again, so the sanitizer sees a use of a
// block after its buffer went; the pool still allocates every block when it is made, so it
// fails (and succeeds) as it does in the ordinary build.
#include "ZuiRefBuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The largest amount by which a bucket's block may exceed the size asked for.
const int kBucketSlack = 99999;

// 128 MiB: the floor of the memory manager's reserve.
const int64_t kMinReserve = 134217728;

} // namespace

ZuiRefBuffer::ZuiRefBuffer(int size, bool useNew) : ZuiRefBuffer(size, 0, false, useNew) {}

// The block starts with one reference, no memory and an aligned size equal to the size. Each early
// return below leaves it so, which gives a handle whose getBuffer is null but which can still be
// copied and dropped.
ZuiRefBuffer::ZuiRefBuffer(int size, int alignment, bool roundSize, bool useNew)
    : m_block(new Block{1, useNew, nullptr, nullptr, size, size, alignment, {0}}) {
    if (size <= 0) return; // no memory for no bytes
    const size_t align = alignment > 0 ? size_t(alignment) : 0;
    size_t aligned = size_t(size);
    // Rounds up to the next multiple: size 100 with alignment 64 gives (100 + 63) / 64 * 64 = 128.
    if (align && roundSize) aligned = (aligned + align - 1) / align * align;
    if (aligned > size_t(INT_MAX)) return;
    // Room for shifting the start as well as for the rounded length. Size 100, alignment 64 and
    // rounding ask for 100 + 128 = 228 bytes; the start moves by at most 63, and 63 + 128 = 191
    // fits. This padded figure, not the plain size, is what the pool matches against its buckets.
    const size_t bytes = size_t(size) + (align ? (roundSize ? 2 * align : align) : 0);
    if (bytes > size_t(INT_MAX)) return;
    void* raw = useNew ? static_cast<void*>(new (std::nothrow) char[bytes])
                       : ZuiVHMemMgr::getInstance()->alloc(int(bytes));
    if (!raw) return;
    uintptr_t p = reinterpret_cast<uintptr_t>(raw);
    // Division rather than a bit mask, so the alignment need not be a power of two.
    if (align) p = (p + align - 1) / align * align;
    // raw is kept beside data because the memory must be given back by the address it was obtained
    // under, which the alignment may have moved past.
    m_block->raw = raw;
    m_block->data = reinterpret_cast<void*>(p);
    m_block->alignedSize = int(aligned);
}

ZuiRefBuffer::ZuiRefBuffer(const ZuiRefBuffer& other) : m_block(other.m_block) {
    ZuiLockGuard hold(m_block->lock);
    m_block->refCount++;
}

ZuiRefBuffer::~ZuiRefBuffer() {
    int left;
    {
        ZuiLockGuard hold(m_block->lock);
        // The count is taken out under the lock, so just one handle sees 0. The guard must end
        // before the block is deleted, since the lock lives inside the block.
        left = --m_block->refCount;
    }
    if (left > 0) return;
    if (m_block->raw) {
        if (m_block->useNew)
            delete[] static_cast<char*>(m_block->raw);
        else
            ZuiVHMemMgr::getInstance()->free(m_block->raw);
    }
    m_block->raw = m_block->data = nullptr;
    delete m_block;
}

int ZuiRefBuffer::referenceCount() const {
    ZuiLockGuard hold(m_block->lock);
    return m_block->refCount;
}

ZuiRefBuffer* ZuiRefBuffer::copy(bool useNew) const {
    const Block& b = *m_block;
    // The rounding flag is not stored but recovered from the sizes. A size that was already a
    // multiple is copied without rounding and still gets the same aligned size.
    ZuiRefBuffer* c = new ZuiRefBuffer(b.size, b.alignment, b.alignedSize != b.size, useNew);
    if (!c->getBuffer()) {
        delete c;
        return nullptr;
    }
    // Copies the size asked for, not the aligned size; the padding after it is left unset.
    if (b.data) std::memcpy(c->getBuffer(), b.data, size_t(b.size));
    return c;
}

ZuiRefBuffer* ZuiRefBuffer::clone() const {
    return new ZuiRefBuffer(*this);
}

ZuiVHMemPool::ZuiVHMemPool(const ZuiPArray<BufferRequest>& requests) {
    for (const BufferRequest* r : requests) {
        const int count = r->count > 0 ? r->count : 0;
        // The extra slot keeps the array non-empty for a count of 0. nSlots starts at 0 and grows
        // only once a slot is filled, so clear() after a failure halfway touches no unset slot.
        Bucket* b = new Bucket{count, r->size, new (std::nothrow) Slot[size_t(count) + 1], 0};
        m_buckets.append(b);
        if (!b->slots) {
            clear();
            return;
        }
        for (int i = 0; i < count; i++) {
            void* m = r->size > 0 ? std::malloc(size_t(r->size)) : nullptr;
            if (!m) {
                clear();
                return;
            }
            b->slots[b->nSlots++] = {m, false};
        }
    }
    m_initialized = true;
}

ZuiVHMemPool::~ZuiVHMemPool() {
    clear();
}

void* ZuiVHMemPool::alloc(int size) {
    ZuiLockGuard hold(m_lock);
    Bucket* fit = nullptr;
    // An exact size wins over an earlier larger bucket. With buckets of 1000 and 900 bytes, a
    // request for 900 takes the second, while one for 800 finds no exact match and takes the
    // first, 200 bytes over.
    for (Bucket* b : m_buckets)
        if (b->size == size) {
            fit = b;
            break;
        }
    if (!fit) {
        for (Bucket* b : m_buckets)
            if (b->size > size && (long long)b->size - size <= kBucketSlack) {
                fit = b;
                break;
            }
    }
    if (!fit) return nullptr;
    // Only the chosen bucket is searched; when it is full the request fails, even if another
    // bucket would fit.
    for (int i = 0; i < fit->nSlots; i++) {
        Slot& s = fit->slots[i];
        if (s.inUse) continue;
#ifdef ZU_POOL_PASSTHROUGH
        // The slot lost its memory when it was last given back. If the new allocation fails, the
        // slot stays free and can be tried again.
        if (!s.memory) s.memory = std::malloc(size_t(fit->size));
        if (!s.memory) return nullptr;
#endif
        s.inUse = true;
        return s.memory;
    }
    return nullptr;
}

bool ZuiVHMemPool::free(void* p) {
    if (!p) return false;
    ZuiLockGuard hold(m_lock);
    for (Bucket* b : m_buckets)
        for (int i = 0; i < b->nSlots; i++) {
            Slot& s = b->slots[i];
            // A block already given back does not match, so giving it back twice changes nothing
            // and answers false.
            if (s.memory != p || !s.inUse) continue;
            s.inUse = false;
#ifdef ZU_POOL_PASSTHROUGH
            std::free(s.memory);
            s.memory = nullptr;
#endif
            return true;
        }
    return false;
}

void ZuiVHMemPool::clear(std::vector<void*>* inUse) {
    ZuiLockGuard hold(m_lock);
    for (Bucket* b : m_buckets) {
        for (int i = 0; i < b->nSlots; i++) {
            Slot& s = b->slots[i];
            // Only a caller that passes a list keeps the blocks in use; without one they are freed
            // with the rest.
            if (s.inUse && inUse && s.memory)
                inUse->push_back(s.memory);
            else
                std::free(s.memory);
        }
        delete[] b->slots;
        delete b;
    }
    m_buckets.clear();
    m_initialized = false;
}

ZuiVHMemMgr* ZuiVHMemMgr::getInstance() {
    // The instance is never deleted, so buffers dropped during program exit can still give their
    // blocks back through it.
    static ZuiVHMemMgr* instance = new ZuiVHMemMgr;
    return instance;
}

ZuiVHMemMgr::ZuiVHMemMgr() {
    // A fifth of the physical memory: 16,000,000,000 bytes would give 3,200,000,000. A total of 0
    // gives a share of 0, and the floor applies.
    const int64_t share = getTotalPhysicalMem() / 100 * 20;
    m_reserve = share > kMinReserve ? share : kMinReserve;
}

ZuiVHMemMgr::~ZuiVHMemMgr() {
    freePool();
}

bool ZuiVHMemMgr::initializePool(const ZuiPArray<ZuiVHMemPool::BufferRequest>& requests) {
    // The old pool goes first, so its idle blocks are released before the new ones are allocated,
    // and a failure below leaves no pool.
    freePool();
    ZuiVHMemPool* pool = new ZuiVHMemPool(requests);
    if (!pool->isInitialized()) {
        delete pool;
        return false;
    }
    m_pool = pool;
    return true;
}

void ZuiVHMemMgr::freePool() {
    if (!m_pool) return;
    {
        // A buffer may still hold a block of this pool: its memory outlives the pool, and
        // no later pool can hand out the same address while that buffer lives.
        std::lock_guard<std::mutex> hold(m_orphanLock);
        // Emptying the pool here leaves no buckets for its destructor, which clears without a
        // list. The pool's lock is taken inside the orphan lock; free() takes the two one after
        // the other, never nested, so they cannot deadlock.
        m_pool->clear(&m_orphans);
    }
    delete m_pool;
    m_pool = nullptr;
}

void* ZuiVHMemMgr::alloc(int size) {
    return m_pool ? m_pool->alloc(size) : nullptr;
}

void ZuiVHMemMgr::free(void* p) {
    // The current pool is asked first; its false means the block may be an orphan of an earlier
    // pool. A pointer known to neither is ignored.
    if (!p || (m_pool && m_pool->free(p))) return;
    std::lock_guard<std::mutex> hold(m_orphanLock);
    for (size_t i = 0; i < m_orphans.size(); i++)
        if (m_orphans[i] == p) {
            std::free(p);
            // The last entry fills the gap, as the order of the orphans does not matter.
            m_orphans[i] = m_orphans.back();
            m_orphans.pop_back();
            return;
        }
}

ZuiRefBuffer* ZuiVHMemMgr::allocateBuffer(int size, int alignment, bool roundSize) {
    if (!m_pool) return nullptr;
    ZuiRefBuffer* b = new ZuiRefBuffer(size, alignment, roundSize, false);
    if (!b->getBuffer()) {
        delete b;
        return nullptr;
    }
    return b;
}

int ZuiVHMemMgr::allocateBuffers(int size, int alignment, bool roundSize, int count,
                                 ZuiPArray<ZuiRefBuffer>* out) {
    int made = 0;
    while (made < count) {
        ZuiRefBuffer* b = allocateBuffer(size, alignment, roundSize);
        // Buffers made before the failure stay in out, and a count of 0 or less makes none.
        if (!b) break;
        out->append(b);
        made++;
    }
    return made;
}

int64_t ZuiVHMemMgr::getFreePhysicalMem() {
    return 0;
}

int64_t ZuiVHMemMgr::getTotalPhysicalMem() {
    return 0;
}

int64_t ZuiVHMemMgr::getMemMgrAvailMem() const {
    // Negative when less than the reserve is free: with 0 free and the 128 MiB floor it is
    // -134217728.
    return getFreePhysicalMem() - m_reserve;
}

bool ZuiVHMemMgr::isMemoryLow() const {
    return getFreePhysicalMem() < m_reserve;
}
