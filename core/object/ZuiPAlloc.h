// Pools of fixed-size blocks for the most numerous small objects (plugs, value holders,
// expression nodes, scopes, symbols, ...). A pool hands out blocks of one size from chunks
// taken from the plain memory pool and never given back; a request of another size (an
// object of a derived class) goes to the temporary memory pool instead. All pools share one
// spin lock, the pool lock.
#pragma once

#include <cstddef>

struct ZuiPAlloc {
    void* freeList;   // head of the free list
    size_t blockSize; // a multiple of 8
    size_t chunkSize; // a multiple of the block size
    unsigned nAlloc;  // blocks handed out and not returned
    int zeroFill;     // clear every block handed out
    unsigned nChunk;  // chunks taken so far
    char* fresh;      // the newest chunk's first block never handed out
    char* freshEnd;   // the end of the newest chunk
};

// A pool of `blocks` blocks per chunk for objects of `objectSize` bytes.
#define ZUI_PALLOC_INIT(objectSize, blocks, zero)                                                  \
    {                                                                                              \
        nullptr, ((objectSize) + 7) & ~size_t(7), (((objectSize) + 7) & ~size_t(7)) * (blocks), 0, \
            (zero), 0, nullptr, nullptr                                                            \
    }

// A block when `size` rounded up to a multiple of 8 is the pool's block size, else a block
// of the temporary pool; with the pool's zero-fill flag the first `size` bytes are cleared.
void* pa_allocate(ZuiPAlloc* pool, size_t size);
// Gives back what pa_allocate with the same size handed out.
void pa_deallocate(ZuiPAlloc* pool, void* p, size_t size);
// The pool's count of blocks handed out, read under the pool lock.
unsigned pa_count(const ZuiPAlloc* pool);
// A debug message with the label and the count of blocks still handed out.
void pa_stat(const ZuiPAlloc* pool, const char* label);

// Declares, inside a class, the allocation through its pool and the pool's statistics.
// What follows it in the class is public.
#define ZUI_DECLARE_POOL                                                                           \
public:                                                                                            \
    static void* operator new(size_t size) {                                                       \
        return pa_allocate(&s_pool, size);                                                         \
    }                                                                                              \
    static void operator delete(void* p, size_t size) {                                            \
        pa_deallocate(&s_pool, p, size);                                                           \
    }                                                                                              \
    static unsigned nAlloc() {                                                                     \
        return pa_count(&s_pool);                                                                  \
    }                                                                                              \
    static void stat(const char* label) {                                                          \
        pa_stat(&s_pool, label);                                                                   \
    }                                                                                              \
    static ZuiPAlloc s_pool;

// Defines the pool of a class in one source file: ZUI_DEFINE_POOL(ZuiExpr, 64, 0);
#define ZUI_DEFINE_POOL(Class, blocks, zero)                                                       \
    ZuiPAlloc Class::s_pool = ZUI_PALLOC_INIT(sizeof(Class), blocks, zero)
