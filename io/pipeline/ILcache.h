// A random-access byte store of a fixed size, for converters that must hold a whole image
// they cannot stream line by line. It lives in memory while the memory held by all stores
// stays under a limit (half the machine's memory by default), otherwise in an unlinked
// temporary file extended to its full size up front. Sizes and offsets are 64-bit; the
// totals are kept under one process-wide lock, so stores may be made and destroyed in any
// thread (one store belongs to one user).
#pragma once

#include <cstdint>

class ILcache {
public:
    explicit ILcache(int64_t size);
    // Closes the file or frees the memory and takes the size off its total.
    virtual ~ILcache();
    ILcache(const ILcache&) = delete;
    ILcache& operator=(const ILcache&) = delete;

    // Copy n bytes between buf and the store at the offset: 0, or -1 when the transfer
    // reaches outside the store, the store has no room or the file transfer fails. A null
    // buffer or n = 0 does nothing and gives 0.
    virtual int read(void* buf, int64_t n, int64_t offset);
    virtual int write(const void* buf, int64_t n, int64_t offset);

    // The limit on the memory of all stores; computed on first use with
    // setcachefraction(0.5) unless set before.
    static int64_t getcachesize();
    static void setcachesize(int64_t size);
    // The limit becomes the memory size read from a meminfo file (the "Mem:" line in bytes,
    // else the "MemTotal:" line in kB, else 16777216) times f.
    static void setcachefraction(float f, const char* meminfo = "/proc/meminfo");
    // The bytes held in memory and in files by all stores.
    static int64_t memorytotal();
    static int64_t filetotal();

    ILcache* next;
    ILcache* pred;
    int fd;
    char* memory;
    int64_t size;

private:
    // Checks a transfer against the store: 1 to do it, 0 for nothing to do, -1 refused.
    int check(const void* buf, int64_t n, int64_t offset) const;
};
