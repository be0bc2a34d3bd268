// A page pool for many small allocations that are given up together: allocation moves a
// position forward in the current page, reset makes every page reusable at once, collect
// frees the reused pages. One thread owns a pool; it takes no lock.
//
// Allocations are rounded up to a multiple of 8 bytes, so every allocation is aligned for a
// pointer or a double.
#pragma once

#include <cstddef>

class FLmpool {
public:
    // Pages of `pageSize` data bytes; an allocation larger than that gets a page of its own.
    explicit FLmpool(size_t pageSize);
    // reset, then collect.
    ~FLmpool();
    FLmpool(const FLmpool&) = delete;
    FLmpool& operator=(const FLmpool&) = delete;

    // n bytes, or null when memory runs out.
    void* alloc(size_t n);
    // n bytes, cleared.
    void* calloc(size_t n);
    // Undoes the latest allocation of n bytes, when it lies in the current page.
    void dealloc(size_t n);
    // Gives up every allocation; the pages are kept for reuse.
    void reset();
    // Frees the pages kept for reuse.
    void collect();
    // Prints the pages, the bytes taken, free and wasted, on the standard error stream.
    void stats(const char* className);

private:
    struct Page {
        Page* next;
        char* start; // first data byte
        char* end;   // one past the last data byte
        char* cur;   // next free byte
    };

    Page m_first;     // an empty page heading the chain
    Page* m_recycled; // pages given up by reset
    Page* m_current;
    [[maybe_unused]] size_t m_pageSize; // unused when every allocation is a page of its own
};
