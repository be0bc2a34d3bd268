// The page pool. Pages are chained from the pool's own empty header page; reset moves the
// chain to the recycled list, from which later allocations take pages again in order.
//
// With ZU_POOL_PASSTHROUGH (the sanitizer builds) every allocation is a page of its own,
// with no room to spare, and reset frees them instead of recycling, so the sanitizer sees
// overruns and uses after a reset.
#include "FLmpool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const size_t kAlign = 8;
}

FLmpool::FLmpool(size_t pageSize)
    : m_first{}, m_recycled(nullptr), m_current(&m_first), m_pageSize(pageSize) {}

FLmpool::~FLmpool() {
    reset();
    collect();
}

void* FLmpool::alloc(size_t n) {
    n = (n + kAlign - 1) & ~(kAlign - 1);
#ifdef ZU_POOL_PASSTHROUGH
    Page* page = static_cast<Page*>(std::malloc(sizeof(Page) + (n ? n : 1)));
    if (!page) return nullptr;
    page->start = page->cur = reinterpret_cast<char*>(page + 1);
    page->end = page->start + n;
    page->next = nullptr;
    m_current->next = page;
    m_current = page;
#else
    while (size_t(m_current->end - m_current->cur) < n) {
        Page* page = m_recycled;
        if (page) {
            m_recycled = page->next;
        } else {
            size_t size = sizeof(Page) + m_pageSize + n;
            page = static_cast<Page*>(std::malloc(size));
            if (!page) return nullptr;
            page->end = reinterpret_cast<char*>(page) + size;
        }
        // A recycled page too small for n stays in the chain, unused.
        m_current->next = page;
        m_current = page;
        page->next = nullptr;
        page->start = page->cur = reinterpret_cast<char*>(page + 1);
    }
#endif
    void* p = m_current->cur;
    m_current->cur += n;
    return p;
}

void* FLmpool::calloc(size_t n) {
    void* p = alloc(n);
    if (p) std::memset(p, 0, n);
    return p;
}

void FLmpool::dealloc(size_t n) {
    if (n >= 4 && size_t(m_current->cur - m_current->start) >= n)
        m_current->cur -= n & ~(kAlign - 1);
}

void FLmpool::reset() {
#ifdef ZU_POOL_PASSTHROUGH
    for (Page* p = m_first.next; p;) {
        Page* next = p->next;
        std::free(p);
        p = next;
    }
#else
    m_current->next = m_recycled;
    m_recycled = m_first.next;
#endif
    m_first.next = nullptr;
    m_current = &m_first;
}

void FLmpool::collect() {
    for (Page* p = m_recycled; p;) {
        Page* next = p->next;
        std::free(p);
        p = next;
    }
    m_recycled = nullptr;
}

void FLmpool::stats(const char* className) {
    int pages = 0;
    long taken = 0, freeBytes = 0, wasted = 0;
    for (Page* p = &m_first; p; p = p->next) {
        if (p != &m_first) {
            pages++;
            taken += long(p->end - reinterpret_cast<char*>(p));
        }
        long left = long(p->end - p->cur);
        if (p->next)
            wasted += left;
        else
            freeBytes = left;
    }
    std::fprintf(stderr,
                 "FLmpool stats for class %s:\n    number of pages : %d\n    allocated mem   : %d\n"
                 "    free mem        : %d\n    wasted mem      : %d\n\n",
                 className ? className : "unknown", pages, int(taken), int(freeBytes), int(wasted));
}
