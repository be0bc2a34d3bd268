// The memory manager of pixel and table data. Three counted pools share one block format:
// the cache pool (c_), held under a memory limit; the plain pool (p_) for long-lived tables;
// and the temporary pool (t_) for short-lived working memory. None of them ever returns
// null: an allocation failure reports and ends the program.
#pragma once

#include "ZuiThread.h"

#include <cstddef>

class ZuiCache {
public:
    // Every block is one malloc block of the request rounded up to a multiple of 8 plus an
    // 8-byte header holding the block's total size, so frees need only the pointer.
    static const size_t headerSize = 8;

    static void* c_malloc(size_t n);
    static void* c_calloc(size_t count, size_t size);
    static void* c_realloc(void* block, size_t n);
    static void c_free(void* block);

    static void* p_malloc(size_t n);
    static void* p_calloc(size_t count, size_t size);
    static void* p_realloc(void* block, size_t n);
    static void p_free(void* block);

    static void* t_malloc(size_t n);
    static void* t_calloc(size_t count, size_t size);
    static void* t_realloc(void* block, size_t n);
    static void t_free(void* block);

    // The total size of a block, header included, as the pools count it.
    static size_t blockSize(const void* block);
    // The block size that a request of n bytes makes.
    static size_t blockSizeFor(size_t n) { return ((n + 7) & ~size_t(7)) + headerSize; }

    // Pool totals in bytes.
    static size_t cacheInUse();
    static size_t cachePeak();
    static size_t plainInUse();
    static size_t tempInUse();

    // The cache pool's limit in bytes (64 MiB until the cache.cacheMemory setting sets it).
    static size_t getMemoryLimit();
    static void setMemoryLimit(size_t bytes);

    // The preferred size in bytes of one image request's buffer: 65536 per worker thread.
    static size_t getBestBufferSize() { return size_t(65536) * ZuiThread::m_nproc(); }

    // Prints the memory statistics as info messages.
    static void stat();
};
