// The element allocator and the size-class allocator.
#include "FLmem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Adding 7 and clearing the low three bits rounds up: 13 becomes 20, then 16, while 0 and 8 stay
// as they are.
size_t round8(size_t n) {
    return (n + 7) & ~size_t(7);
}

const char* orUnknown(const char* name) {
    return name ? name : "unknown";
}

#ifdef ZU_POOL_PASSTHROUGH
// In the pass-through build an element is a malloc of its own behind a header that links
// it into the allocator's list of live elements, so reset can still free them all.
struct Live {
    Live* prev;
    Live* next;
};
#endif

} // namespace

// The page size is derived from the rounded element size, which relies on m_elementSize being
// declared before m_pageSize in the class.
FLmem::FLmem(unsigned elementSize, unsigned perPage)
    : m_pages(nullptr), m_free(nullptr), m_elementSize(unsigned(round8(elementSize))),
      m_pageSize(m_elementSize * (perPage ? perPage : 1)), m_external(0) {}

FLmem::~FLmem() {}

void* FLmem::alloc(size_t size) {
    size = round8(size);
    void* p = nullptr;
    lock();
    if (size != m_elementSize) {
        // A size of 0 asks for one byte, since malloc(0) may return null, which here means that
        // memory ran out.
        p = std::malloc(size ? size : 1);
        if (p) m_external += long(size);
    } else {
#ifdef ZU_POOL_PASSTHROUGH
        Live* l = static_cast<Live*>(std::malloc(sizeof(Live) + size));
        if (l) {
            l->prev = nullptr;
            l->next = static_cast<Live*>(m_pages);
            if (l->next) l->next->prev = l;
            m_pages = l;
            p = l + 1;
        }
#else
        if (!m_free) {
            // A page is a link word, then its elements chained in address order.
            char* page = static_cast<char*>(std::malloc(size_t(m_pageSize) + 8));
            if (page) {
                *reinterpret_cast<void**>(page) = m_pages;
                m_pages = page;
                char* first = page + 8;
                // With 24-byte elements, four to a page, malloc got 104 bytes: the link word at 0
                // and elements at 8, 32, 56 and 80, the last.
                char* last = first + m_pageSize - m_elementSize;
                for (char* e = first; e < last; e += m_elementSize)
                    *reinterpret_cast<void**>(e) = e + m_elementSize;
                *reinterpret_cast<void**>(last) = nullptr;
                m_free = first;
            }
        }
        if (m_free) {
            p = m_free;
            m_free = *static_cast<void**>(p);
        }
#endif
    }
    unlock();
    return p;
}

// The size must round to the same multiple of 8 as in alloc, as it alone decides whether p joins
// the free elements or goes back to malloc.
void FLmem::free(void* p, size_t size) {
    if (!p) return;
    size = round8(size);
    lock();
    if (size != m_elementSize) {
        std::free(p);
        m_external -= long(size);
    } else {
#ifdef ZU_POOL_PASSTHROUGH
        Live* l = static_cast<Live*>(p) - 1;
        if (l->prev)
            l->prev->next = l->next;
        else
            m_pages = l->next;
        if (l->next) l->next->prev = l->prev;
        std::free(l);
#else
        *static_cast<void**>(p) = m_free;
        // The next alloc hands this element out first; its first word now holds the link, so the
        // old contents are gone.
        m_free = p;
#endif
    }
    unlock();
}

void FLmem::reset() {
    lock();
#ifdef ZU_POOL_PASSTHROUGH
    for (Live* l = static_cast<Live*>(m_pages); l;) {
        Live* next = l->next;
        std::free(l);
        l = next;
    }
#else
    for (void* page = m_pages; page;) {
        void* next = *static_cast<void**>(page);
        std::free(page);
        page = next;
    }
#endif
    m_pages = nullptr;
    // The free elements lay in the pages just released, so keeping the list would make alloc hand
    // out dead memory. m_external keeps its value because those blocks live on.
    m_free = nullptr;
    unlock();
}

void FLmem::stats(int out[4]) {
    lock();
    long pages = 0;
#ifndef ZU_POOL_PASSTHROUGH
    for (void* page = m_pages; page; page = *static_cast<void**>(page)) pages++;
#endif
    out[0] = int(m_elementSize);
    out[1] = int(m_pageSize);
    // Each page costs 8 bytes more than m_pageSize for its link word. In the pass-through build
    // pages stays 0, and so does this figure.
    out[2] = int(pages * (long(m_pageSize) + 8));
    out[3] = int(m_external);
    unlock();
}

void FLmem::stats(const char* className) {
    int s[4];
    stats(s);
    std::fprintf(stderr,
                 "FLmem stats for class %s:\n    element size   : %d\n    page size      : %d\n"
                 "    allocated mem  : %d\n    external alloc : %d\n\n",
                 orUnknown(className), s[0], s[1], s[2], s[3]);
}

// The block header is 8 bytes so that the data after it stays aligned for any element.
FLamem::FLamem(unsigned elementSize, unsigned lists, unsigned granularity, unsigned perPage)
    : m_lists(new FLmem*[lists ? lists : 1]), m_elementSize(elementSize), m_nLists(lists),
      m_granularity(granularity ? granularity : 1), m_outside(0) {
    // Class i takes i * granularity + 1 to (i + 1) * granularity elements. blk_size rounds each
    // count up to a whole step, so a request for the class has exactly its element size and comes
    // from its pages.
    for (unsigned i = 0; i < m_nLists; i++)
        m_lists[i] = new FLmem(unsigned(blk_size((i + 1) * m_granularity)), perPage);
}

FLamem::~FLamem() {
    for (unsigned i = 0; i < m_nLists; i++) {
        // ~FLmem leaves the pages alone, so they must go first. Blocks longer than the largest
        // class are not released here.
        m_lists[i]->reset();
        delete m_lists[i];
    }
    delete[] m_lists;
}

// With 6-byte elements and a granularity of 4, 5 elements take 2 steps: 2 * 4 * 6 + 8 = 56 bytes.
size_t FLamem::blk_size(unsigned n) const {
    size_t steps = (size_t(n) + m_granularity - 1) / m_granularity;
    return steps * m_granularity * m_elementSize + 8;
}

unsigned FLamem::blk_len(const void* p) {
    return p ? unsigned(*reinterpret_cast<const uint64_t*>(static_cast<const char*>(p) - 8)) : 0;
}

void* FLamem::alloc(unsigned n) {
    // This also keeps n - 1 in sizeClass from wrapping round.
    if (n == 0) return nullptr;
    size_t size = blk_size(n);
    int c = sizeClass(n);
    char* block;
    if (unsigned(c) < m_nLists) {
        block = static_cast<char*>(m_lists[c]->alloc(size));
    } else {
        block = static_cast<char*>(std::malloc(size));
        if (block) m_outside += long(size);
    }
    if (!block) return nullptr;
    *reinterpret_cast<uint64_t*>(block) = n;
    return block + 8;
}

// Size and class are worked out again from the count in the header, so an overwritten header would
// send the block to the wrong place.
void FLamem::free(void* p) {
    if (!p) return;
    unsigned n = blk_len(p);
    char* block = static_cast<char*>(p) - 8;
    size_t size = blk_size(n);
    int c = sizeClass(n);
    if (unsigned(c) < m_nLists) {
        m_lists[c]->free(block, size);
    } else {
        std::free(block);
        m_outside -= long(size);
    }
}

void* FLamem::realloc(void* p, unsigned n) {
    if (!p) return alloc(n);
    if (n == 0) {
        free(p);
        return nullptr;
    }
    unsigned old = blk_len(p);
    // At a granularity of 4, going from 5 to 8 elements only changes the count, and the added
    // elements are not initialised. Going from 5 to 4 drops a step and moves the data.
    if (blk_size(n) == blk_size(old)) {
        *reinterpret_cast<uint64_t*>(static_cast<char*>(p) - 8) = n;
        return p;
    }
    void* q = alloc(n);
    // The old block keeps its count, so blk_len tells a caller whether the resize took place.
    if (!q) return p;
    std::memcpy(q, p, size_t(old < n ? old : n) * m_elementSize);
    free(p);
    return q;
}

void FLamem::stats(const char* className) {
    std::fprintf(
        stderr,
        "FLamem stats for class %s:\n    element size     : %d\n    granularity      : %d\n"
        "    allocation lists : %d\n    max fast array   : %d\n\n",
        orUnknown(className), int(m_elementSize), int(m_granularity), int(m_nLists),
        int(m_nLists * m_granularity));
    // The total starts with the blocks outside the classes, and the loop adds the pages of each
    // class.
    long total = m_outside.load(), external = 0;
    for (unsigned i = 0; i < m_nLists; i++) {
        int s[4];
        m_lists[i]->stats(s);
        std::fprintf(
            stderr,
            "    list %d (range %d-%d):\n    element size   : %d\n    page size      : %d\n"
            "    allocated mem  : %d\n    external alloc : %d\n\n",
            int(i), int(i * m_granularity + 1), int((i + 1) * m_granularity), s[0], s[1], s[2],
            s[3]);
        total += s[2];
        external += s[3];
    }
    std::fprintf(
        stderr,
        "    total memory     : %d\n    total external   : %d\n    total non fast   : %d\n\n",
        int(total), int(external), int(m_outside.load()));
}
