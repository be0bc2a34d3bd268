// libzuio's allocators for many small objects.
//
// FLmem hands out elements of one size from pages it never gives back until reset; requests
// of another size go to malloc. FLamem serves blocks of n elements from a few FLmem size
// classes (n up to lists x granularity), each block carrying its element count in an 8-byte
// header before the data; longer blocks come from malloc. The growable arrays of FLarray.h
// keep their data in FLamem blocks.
//
// With ZU_POOL_PASSTHROUGH (the sanitizer builds) every element and block is a malloc of
// its own, so the sanitizer sees overruns and leaks; reset still frees what it would free.
#pragma once

#include "FLsema.h"

#include <atomic>
#include <cstddef>

class FLmem : public FLsema {
public:
    // Elements of `elementSize` bytes (rounded up to a multiple of 8), `perPage` to a page.
    FLmem(unsigned elementSize, unsigned perPage);
    // Destroys the lock only: the pages stay until reset.
    ~FLmem();

    // An element when `size` rounded up to a multiple of 8 is the element size, else a
    // block from malloc; null when memory runs out.
    void* alloc(size_t size);
    // Gives back what alloc with the same size handed out.
    void free(void* p, size_t size);
    // Frees every page: the elements handed out become invalid. Blocks of other sizes stay.
    void reset();

    // Element size, page size, bytes taken for pages, bytes of other sizes.
    void stats(int out[4]);
    // Prints those four on the standard error stream under the class name.
    void stats(const char* className);

private:
    void* m_pages; // newest page first; each begins with the link to the one made before
    void* m_free;  // free elements, each linking to the next by its first word
    unsigned m_elementSize;
    unsigned m_pageSize;
    long m_external; // bytes of the blocks of other sizes
};

class FLamem {
public:
    // Blocks of elements of `elementSize` bytes; `lists` size classes of `granularity`
    // elements each step; `perPage` blocks to a page of each class.
    FLamem(unsigned elementSize, unsigned lists, unsigned granularity, unsigned perPage);
    ~FLamem();
    FLamem(const FLamem&) = delete;
    FLamem& operator=(const FLamem&) = delete;

    // The data of a block of n elements (count stored in its header); null for 0 or when
    // memory runs out.
    void* alloc(unsigned n);
    // Gives a block back; null is ignored.
    void free(void* p);
    // The block resized to n elements: the same block while its size class holds n, else a
    // new one with the common elements copied. n of 0 frees it and gives null; when memory
    // runs out, p is returned unchanged.
    void* realloc(void* p, unsigned n);
    // Bytes of a block of n elements, header included.
    size_t blk_size(unsigned n) const;
    // Element count of a block; 0 for null.
    static unsigned blk_len(const void* p);

    // Prints the statistics of every size class on the standard error stream.
    void stats(const char* className);

private:
    int sizeClass(unsigned n) const { return int((n - 1) / m_granularity); }

    FLmem** m_lists;
    unsigned m_elementSize;
    unsigned m_nLists;
    unsigned m_granularity;
    std::atomic<long> m_outside; // bytes of the blocks longer than the largest class
};
